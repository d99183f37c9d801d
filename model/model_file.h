// The model file: a versioned header, then each network's weight file as the
// library writes it.
//
//   artmap-model 3
//   features 4            number of features
//   classes 3             number of classes, then one "label" line per class in class order
//   label setosa          (backslash, newline and carriage return written as \\ \n \r)
//   model fuzzy           network model and parameters, set through setParam when read
//   rhobar 0
//   rhobartest 0
//   alpha 0.01
//   beta 1
//   eps -0.001
//   p 1
//   scaling min-max       or "quantile" or "none"; min-max is followed by the ranges of the
//   min 4.3 2 1 0.1       training data, each value the shortest text of its double (of its float
//   max 7.9 4.4 6.9 2.5   in files of format version 2 and before, which are read as floats);
//                         quantile by "quantiles K" and one "quantile" line of K ascending values
//                         per feature, in feature order
//   voters 1              number of networks
//   columns 5             the columns of the CSV training data, label included ("indices N" for
//                         LIBSVM data: its highest feature index); this line, labelcolumn and the
//                         feature lines are missing from files of format version 1
//   labelcolumn 5 species the label's column and, when known (after a header row), its name (CSV data only)
//   feature 1 sepal_length  one line per feature in feature order: its column (or index) in the
//   ...                   training data and, when known, its name (escaped as labels are); all of
//                         them have names or none
//   draws 12              one line per network, in network order: the tie-breaking draws its
//                         training has made, which resumed training continues (missing from
//                         older files: none made)
//   weights               then, for each network, "weights" and its weight file
//   ...
#ifndef ARTMAP_MODEL_MODEL_FILE_H
#define ARTMAP_MODEL_MODEL_FILE_H

#include <string>
#include <vector>

#include "classifier.h"
#include "columns.h"
#include "scaling.h"

namespace artmap_model {

constexpr int kModelFormatVersion = 3;

struct Model {
    std::vector<std::string> labels;  // class k's label at k
    Scaler scaler;
    Classifier classifier;
    Columns columns;                          // where the training data held the features and the label
    int formatVersion = kModelFormatVersion;  // of the file it was read from
};

// Writes the model to path through a temporary file in the same folder.
void saveModel(const std::string& path, const Model& model);

// Reads a model file; throws DataError naming the line of the first fault (unknown or
// missing keys, a newer version, bad values, truncated or malformed weights).
Model loadModel(const std::string& path);

}  // namespace artmap_model

#endif
