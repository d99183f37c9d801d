// Labelled rows of features read from a CSV or LIBSVM file.
#ifndef ARTMAP_CLI_DATASET_H
#define ARTMAP_CLI_DATASET_H

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace cli {

enum class FileFormat { Auto, Csv, Libsvm };  // Auto: LIBSVM for the endings .libsvm, .svm, .svmlight
enum class HeaderMode { Auto, Present, Absent };

struct ReadOptions {
    FileFormat format = FileFormat::Auto;
    HeaderMode header = HeaderMode::Auto;  // Auto: the first row is a header when none of its feature cells is a number
    std::string labelColumn;               // a header name or a column number counted from 1; empty: the last column
    int features = 0;  // 0: learn the count from the file; otherwise the file must hold exactly this many features
                       // (a CSV file then may leave out the label column)
};

// The rows of one file. Values are as written in the file, not yet scaled.
struct Table {
    std::string path;
    int features = 0;
    bool sparse = false;              // read from the LIBSVM format
    std::vector<float> values;        // feature i of row r at r * features + i
    std::vector<std::string> labels;  // the label of each row; empty when the file has no label column
    std::vector<long> lines;          // the file line of each row
    std::vector<int> featureColumns;  // CSV: the column (from 1) that holds feature i
    std::vector<std::string> featureNames;  // CSV with a header row: the header of feature i; empty otherwise
    int labelColumn = 0;              // CSV: the label's column (from 1); LIBSVM: 1, the first item

    std::size_t rows() const { return lines.size(); }
    bool labelled() const { return !labels.empty(); }
    const float* row(std::size_t r) const { return values.data() + r * static_cast<std::size_t>(features); }
    // "path:line: column N" (CSV) or "path:line: feature N" (LIBSVM) for feature i of row r.
    std::string placeOf(std::size_t r, int i) const;
    // "path:line: column N" for the label of row r.
    std::string placeOfLabel(std::size_t r) const;
};

// Reads a whole file; throws DataError naming the file, line and column of the first fault.
Table readTable(const std::string& path, const ReadOptions& options);
Table readCsv(const std::string& path, const ReadOptions& options);
Table readLibsvm(const std::string& path, const ReadOptions& options);

// The distinct labels of the rows in class order: ascending as numbers when every label is a
// number ("2" before "10"), otherwise ascending by their bytes.
std::vector<std::string> sortedLabels(const Table& table);
// Distinct labels put in that order.
std::vector<std::string> sortLabels(std::vector<std::string> names);

constexpr int kUnseenLabel = -1;  // the class of a row whose label is not among a model's

// Rows per label, for the labels a model has no class for.
using UnseenLabels = std::map<std::string, long>;

// Class indices of the rows' labels among known names. A label not among them is a DataError,
// or, when unseen is given, gets kUnseenLabel and is counted there.
std::vector<int> encodeKnownLabels(const Table& table, const std::vector<std::string>& names,
                                   UnseenLabels* unseen = nullptr);

}  // namespace cli

#endif
