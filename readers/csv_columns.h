// Which cells of a CSV file's rows hold the label and the features, decided from its first row.
#ifndef ARTMAP_READERS_CSV_COLUMNS_H
#define ARTMAP_READERS_CSV_COLUMNS_H

#include <model/numbers.h>

#include <string>
#include <vector>

#include "dataset.h"

namespace artmap_readers {

// The first row of a CSV file, split into cells, with what messages about it need.
struct FirstRow {
    std::vector<std::string> cells;
    std::string place;  // "path:line: "
    std::string hint;   // added to a complaint about the column count; may be empty
    std::vector<std::string> below;  // the cells of the second row; empty when there is none
    char decimal = '.';              // the decimal mark of the numbers
};

struct CsvLayout {
    bool header = false;        // the first row names the columns
    std::string headerNote;     // "note: ..." when a rule that looks past the names found the header
    int label = -1;             // the label's cell, from 0; -1 for data without labels
    std::vector<int> features;  // the cell of each feature, from 0: ascending for training data, else the model's order
    std::vector<int> ignored;   // the cells of a model's data that hold neither its features nor the label, from 0
};

// The number in a cell, whose decimal mark is decimal ('.' or ','); with ',' a '.' makes it
// no number.
artmap_model::ValueReading readNumber(const std::string& cell, char decimal);

// Training data (options.features 0): the label column and the feature columns that
// options choose. Data that a model predicts: the model's feature columns, found by their
// header names in any order when both the model and the file have names (the other columns
// but the label's are ignored), by the column count otherwise.
// A DataError starting with the place for a file that does not fit; a UsageError for
// options that cannot apply to it.
CsvLayout csvLayout(const FirstRow& first, const ReadOptions& options);

}  // namespace artmap_readers

#endif
