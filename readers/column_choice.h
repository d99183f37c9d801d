// The feature columns a user chooses for training (--features, --ignore), found in a file's
// columns.
#ifndef ARTMAP_READERS_COLUMN_CHOICE_H
#define ARTMAP_READERS_COLUMN_CHOICE_H

#include <string>
#include <vector>

namespace artmap_readers {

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

// " (did you mean \"NAME\"?)" for the name among names nearest to wanted: the same but for
// letter case, or else within two edits (one for names of up to four letters); empty when none is.
std::string nearNameHint(const std::string& wanted, const std::vector<std::string>& names);

// Names for a message, at most a few of them: "a, b, c" or "a, b, c, ... (40 in all)".
std::string listed(const std::vector<std::string>& names);

}  // namespace artmap_readers

#endif
