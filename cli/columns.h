// Which columns of a data file hold a model's features and label: chosen by the user for
// training, remembered by the model, and found again in the data it predicts.
#ifndef ARTMAP_CLI_COLUMNS_H
#define ARTMAP_CLI_COLUMNS_H

#include <string>
#include <vector>

namespace cli {

// Where the features and the label of a table came from in its file. A model keeps the
// columns of its training data.
struct Columns {
    enum class Source { Unknown, Csv, Libsvm };  // Unknown: a model file written before columns were kept
    Source source = Source::Unknown;
    int count = 0;                   // CSV: the columns, label included; LIBSVM: the highest feature index
    int label = 0;                   // CSV: the label's column, from 1; 0 for data without labels
    std::string labelName;           // CSV: the label column's header name; empty without a header
    std::vector<int> features;       // the column (CSV) or index (LIBSVM) of each feature, from 1, ascending
    std::vector<std::string> names;  // the header name of each feature; empty without a header

    // True when the features are a choice: some column other than the label holds none of them.
    bool chosen() const;
    // "petal_width" or "column 4" (CSV), "feature index 4" (LIBSVM), for feature i.
    std::string describe(std::size_t i) const;
};

// The columns chosen for training: --features keeps those named, --ignore leaves those out
// (at most one of the two is given). Each item is a header name, a number from 1, or a
// range of numbers "N-M".
struct ColumnChoice {
    std::vector<std::string> features;
    std::vector<std::string> ignore;

    bool empty() const { return features.empty() && ignore.empty(); }
    bool usesNames() const;  // some item is a header name
};

// The usage problem with one item of a column list ("0", "5-2"), or empty when it is fine.
std::string columnItemFault(const std::string& item);

// Whether text is a column number: digits only.
bool isColumnNumber(const std::string& text);

// The feature columns, from 1 and ascending, that choice keeps among count columns: the label
// column (0: none) never, names looked up in header (empty when the file has none). A DataError
// starting with place for an item the file does not have, an item that is the label column (a
// range passes over it), or no column left; a UsageError for names without a header.
std::vector<int> chooseColumns(const ColumnChoice& choice, int count, int label, const std::vector<std::string>& header,
                               const std::string& place, const char* unit);

// Names for a message, at most a few of them: "a, b, c" or "a, b, c, ... (40 in all)".
std::string listed(const std::vector<std::string>& names);

}  // namespace cli

#endif
