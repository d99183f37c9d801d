// Which columns of its training data held a model's features and label: remembered by the
// model, so that the data it predicts is read by the same columns.
#ifndef ARTMAP_MODEL_COLUMNS_H
#define ARTMAP_MODEL_COLUMNS_H

#include <cstddef>
#include <string>
#include <vector>

namespace artmap_model {

// Where the features and the label of a table came from in its file. A model keeps the
// columns of its training data.
struct Columns {
    enum class Source { Unknown, Csv, Libsvm };  // Unknown: a model file written before columns were kept
    Source source = Source::Unknown;
    int count = 0;                   // CSV: the columns, label included; LIBSVM: the highest feature index
    int label = 0;                   // CSV: the label's column, from 1; 0 for data without labels
    std::string labelName;           // CSV: the label column's header name; empty without a header
    std::vector<int> features;       // the column (CSV) or index (LIBSVM) of each feature, from 1, ascending in a
                                     // model (a model's data may hold its features in another order)
    std::vector<std::string> names;  // the header name of each feature; empty without a header

    // True when the features are a choice: some column other than the label holds none of them.
    bool chosen() const;
    // "petal_width" or "column 4" (CSV), "feature index 4" (LIBSVM), for feature i.
    std::string describe(std::size_t i) const;
};

}  // namespace artmap_model

#endif
