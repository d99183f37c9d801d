// Labelled rows of features read from a CSV or LIBSVM file.
#ifndef ARTMAP_READERS_DATASET_H
#define ARTMAP_READERS_DATASET_H

#include <model/columns.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "column_choice.h"

namespace artmap_readers {

// Auto: LIBSVM for the endings .libsvm, .svm, .svmlight (before a .gz ending), CSV otherwise.
enum class FileFormat { Auto, Csv, Libsvm };
enum class HeaderMode { Auto, Present, Absent };
// LIBSVM: whether feature indices count from 0; Auto: they do when some index is 0.
enum class ZeroBased { Auto, Yes, No };

struct ReadOptions {
    FileFormat format = FileFormat::Auto;
    // Auto: the first row is a header when none of its feature cells is a number, when its cells
    // are the column numbers 0 to n-1, or when each of its cells that is not a number sits above
    // a number in the second row.
    HeaderMode header = HeaderMode::Auto;
    char delimiter = 0;                    // CSV: the cell separator; 0 to detect it (tab, ';' or ',')
    char decimal = '.';                    // CSV: the decimal mark of the numbers, '.' or ','
    bool dropMissing = false;              // CSV: leave out rows with a missing value instead of refusing them
    ZeroBased zeroBased = ZeroBased::Auto;
    std::string labelColumn;               // a header name or a column number counted from 1; empty: the last column
                                           // (or, for a model's data, the label column of its training data)
    ColumnChoice choice;                   // training: the feature columns kept or left out
    // For data that a model predicts: its feature count, the columns of its training data and
    // its file name (for messages). features 0 means training data, which learns its columns.
    int features = 0;
    artmap_model::Columns trained;
    std::string model;
    // LIBSVM: the most values the rows may span, counting the features they leave out (1 GiB of
    // floats); a file that spans more is a DataError.
    std::size_t mostValues = std::size_t{1} << 28;
};

// The rows of one file. Values are as written in the file (the nearest doubles), not yet scaled.
struct Table {
    std::string path;  // the file's name in messages: its path, or "<stdin>"
    int features = 0;
    std::vector<double> values;       // feature i of row r at r * features + i
    std::vector<std::string> labels;  // the label of each row; empty when the file has no label column
    std::vector<long> lines;          // the file line of each row
    artmap_model::Columns columns;    // where the features and the label are in the file
    // What reading decided that the user should hear of, each "warning: ..." or "note: ...":
    // how the header was recognised, rows left out, duplicate names, merged label spellings.
    std::vector<std::string> notes;
    std::vector<std::string> ignored;  // CSV: the header names of the columns a model's data holds beside its own

    std::size_t rows() const { return lines.size(); }
    bool labelled() const { return !labels.empty(); }
    const double* row(std::size_t r) const { return values.data() + r * static_cast<std::size_t>(features); }
    // "path:line: column N" (CSV) or "path:line: feature N" (LIBSVM) for feature i of row r.
    std::string placeOf(std::size_t r, int i) const;
    // "path:line: column N" (CSV) or "path:line: item 1" (LIBSVM) for the label of row r.
    std::string placeOfLabel(std::size_t r) const;
};

// Reads a whole file, "-" standard input, either possibly gzip-compressed; throws DataError
// naming the file, line and column of the first fault.
Table readTable(const std::string& path, const ReadOptions& options);
Table readCsv(const std::string& path, const ReadOptions& options);
Table readLibsvm(const std::string& path, const ReadOptions& options);

// Whether a cell stands for a missing value: empty, or NA, N/A, NaN, nan or ?.
bool isMissing(const std::string& cell);

// The distinct labels of the rows in class order (artmap_model::sortLabels): ascending as numbers when every label is a
// number ("2" before "10"), otherwise ascending by their bytes.
std::vector<std::string> sortedLabels(const Table& table);

constexpr int kUnseenLabel = -1;  // the class of a row whose label is not among a model's

// Rows per label, for the labels a model has no class for.
using UnseenLabels = std::map<std::string, long>;

// Class indices of the rows' labels among known names; when every name is a number, a label
// that is the same number written otherwise ("1.0" for "1") is that name's class. A label not
// among them is a DataError, or, when unseen is given, gets kUnseenLabel and is counted there.
std::vector<int> encodeKnownLabels(const Table& table, const std::vector<std::string>& names,
                                   UnseenLabels* unseen = nullptr);

}  // namespace artmap_readers

#endif
