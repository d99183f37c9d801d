// CSV files: one row per line, cells separated by commas, an optional header row.
#include <string>
#include <string_view>
#include <vector>

#include "dataset.h"
#include "errors.h"
#include "files.h"
#include "numbers.h"

namespace cli {

namespace {

// Some editors begin a UTF-8 file with this mark.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A cell's text for a message, cut short when long.
std::string shown(const std::string& cell) { return cell.size() <= 40 ? cell : cell.substr(0, 40) + "..."; }

// Splits one line at commas. A cell that starts with a double quote runs to the closing
// quote and may hold commas, with "" standing for one quote; other cells are trimmed.
std::vector<std::string> splitLine(const std::string& line, const std::string& path, long lineNumber) {
    // Two flags track a cell: inQuotes holds between the opening and closing quote, while quoted
    // stays set until the cell is finished, so that finish knows not to trim it.
    std::vector<std::string> cells;
    std::string cell;
    bool inQuotes = false;
    bool quoted = false;
    auto finish = [&] {
        cells.push_back(quoted ? cell : std::string(trim(cell)));
        cell.clear();
        quoted = false;
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (inQuotes) {
            if (ch != '"') {
                cell += ch;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                // The second quote of the pair is skipped, so it cannot be taken for the closing
                // one: "a""b" reads as a"b.
                cell += '"';
                ++i;
            } else {
                inQuotes = false;
            }
        } else if (ch == '"' && !quoted && trim(cell).empty()) {
            // A quote opens a quoted cell only when nothing but blanks came before it, and those
            // blanks are dropped. Elsewhere, as in 5" pipe, it is an ordinary character.
            inQuotes = quoted = true;
            cell.clear();
        } else if (ch == ',') {
            finish();
        } else if (!quoted || (ch != ' ' && ch != '\t' && ch != '\r')) {
            // After a closing quote, blanks are dropped, as is the carriage return that a CRLF
            // file leaves at the end of the line.
            cell += ch;
        }
    }
    // Lines are split one at a time, so a quoted cell cannot run on to the next line. The open
    // cell is not yet in cells, hence the + 1.
    if (inQuotes)
        throw DataError(at(path, lineNumber) + "column " + std::to_string(cells.size() + 1) +
                        ": quoted cell not closed");
    // No comma follows the last cell, so it is finished here; "a," gives two cells, the second
    // empty.
    finish();
    return cells;
}

// A whole line of "label index:value ..." items, read as one CSV cell.
bool looksLikeLibsvm(const std::string& cell) {
    // For example "1 3:0.5", which has no comma and so arrives as a single cell. The result only
    // adds a hint to error messages.
    const auto blank = cell.find_first_of(" \t");
    return blank != std::string::npos && cell.find(':', blank) != std::string::npos;
}

// Digits alone are taken as a position counted from 1, so a column headed 2020 cannot be chosen by
// that name.
bool isColumnNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool labelByName(const ReadOptions& options) {
    return !options.labelColumn.empty() && !isColumnNumber(options.labelColumn);
}

// The label's column (from 0) in a first row of the given cells, or -1 for a file without labels.
int labelIndex(const ReadOptions& options, const std::vector<std::string>& first, bool labelled,
               const std::string& path, long firstLine) {
    const int columns = static_cast<int>(first.size());
    const std::string& wanted = options.labelColumn;
    if (!labelled) return -1;
    // Without a chosen column the label is the last one.
    if (wanted.empty()) return columns - 1;
    if (isColumnNumber(wanted)) {
        const auto number = parseInteger(wanted, 1, columns);
        if (!number)
            throw DataError(at(path, firstLine) + "--label " + wanted + ": the file has " + std::to_string(columns) +
                            " columns");
        return static_cast<int>(*number) - 1;
    }
    // Where several header cells have the same name, the first is taken.
    for (int c = 0; c < columns; ++c)
        if (first[static_cast<std::size_t>(c)] == wanted) return c;
    throw DataError(at(path, firstLine) + "no column named \"" + wanted + "\" in the header row");
}

// With no header option, the first row is a header when none of its feature cells is a number.
bool firstRowIsHeader(const ReadOptions& options, const std::vector<std::string>& first, int label) {
    if (options.header != HeaderMode::Auto) return options.header == HeaderMode::Present;
    // labelIndex found the wanted name among these cells, which makes the row a header even if
    // other cells are numbers.
    if (labelByName(options) && label >= 0) return true;
    for (std::size_t c = 0; c < first.size(); ++c)
        if (static_cast<int>(c) != label) {
            // A number too large or small for a float still marks the row as data, so that addRow
            // reports it instead of the row passing as a header.
            const FloatReading number = parseFloat(first[c]);
            if (number.value || number.outOfRange) return false;
        }
    return true;
}

}  // namespace

// The first non-blank line settles the column count, whether there are labels, and where the label
// is; every later row must have the same number of cells. Values are appended row by row to one
// flat vector, table.features of them for each row.
Table readCsv(const std::string& path, const ReadOptions& options) {
    std::ifstream in = openInput(path);
    Table table;
    table.path = path;

    std::string line;
    long lineNumber = 0;
    // Blank lines are skipped but counted, so the numbers in messages and in table.lines match the
    // file. The byte order mark goes first, as it would otherwise stick to the first cell and
    // spoil its number, name or opening quote.
    auto nextLine = [&] {
        while (std::getline(in, line)) {
            ++lineNumber;
            if (lineNumber == 1 && line.rfind(kByteOrderMark, 0) == 0) line.erase(0, kByteOrderMark.size());
            if (!trim(line).empty()) return true;
        }
        // getline stops alike at the end of the file and on a failed read; only bad() tells them
        // apart.
        if (in.bad()) throw DataError(path + ": read error");
        return false;
    };

    if (!nextLine()) throw DataError(path + ": empty file");
    const long firstLine = lineNumber;
    const std::vector<std::string> first = splitLine(line, path, firstLine);
    const int columns = static_cast<int>(first.size());
    const std::string hint =
        columns == 1 && looksLikeLibsvm(first[0]) ? " (for LIBSVM data use --format-in libsvm)" : "";
    bool labelled = true;
    // A positive feature count comes from a model. With 4 features, 4 columns mean rows without
    // labels, 5 mean rows with them, and anything else is refused.
    if (options.features > 0) {
        if (columns == options.features) {
            labelled = false;
        } else if (columns != options.features + 1) {
            const std::string features = std::to_string(options.features);
            throw DataError(at(path, firstLine) + std::to_string(columns) + " columns, but the model has " + features +
                            " features (" + features + " columns, or " + std::to_string(options.features + 1) +
                            " with the label)" + hint);
        }
    } else if (columns < 2) {
        throw DataError(at(path, firstLine) + "1 column; training data needs features and a label column" + hint);
    }
    // Checked before labelIndex, which would look for the name among the cells of a data row.
    if (labelled && labelByName(options) && options.header == HeaderMode::Absent)
        throw UsageError("--label " + options.labelColumn + " names a column, which needs a header row");
    const int label = labelIndex(options, first, labelled, path, firstLine);

    // Column numbers in the table count from 1, with labelColumn 0 for no label. With 4 columns
    // and label index 1, labelColumn is 2 and featureColumns are 1, 3 and 4.
    table.features = labelled ? columns - 1 : columns;
    table.labelColumn = label + 1;
    for (int c = 0; c < columns; ++c)
        if (c != label) table.featureColumns.push_back(c + 1);

    auto addRow = [&](const std::vector<std::string>& cells) {
        if (static_cast<int>(cells.size()) != columns)
            throw DataError(at(path, lineNumber) + std::to_string(cells.size()) + " columns, expected " +
                            std::to_string(columns) + " as in line " + std::to_string(firstLine));
        for (int c = 0; c < columns; ++c) {
            const std::string& cell = cells[static_cast<std::size_t>(c)];
            auto fault = [&](const std::string& what) {
                return DataError(at(path, lineNumber) + "column " + std::to_string(c + 1) + ": " + what);
            };
            if (c == label) {
                if (cell.empty()) throw fault("empty label");
                table.labels.push_back(cell);
            } else if (const FloatReading number = parseFloat(cell); number.value) {
                table.values.push_back(*number.value);
            } else {
                throw fault(cell.empty() ? "empty cell" : number.fault(shown(cell)));
            }
        }
        table.lines.push_back(lineNumber);
    };

    // The first row is added before nextLine runs again, because addRow takes its line number from
    // the shared lineNumber.
    if (!firstRowIsHeader(options, first, label))
        addRow(first);
    else
        for (const int column : table.featureColumns)
            table.featureNames.push_back(first[static_cast<std::size_t>(column - 1)]);
    while (nextLine()) addRow(splitLine(line, path, lineNumber));
    // Reached only when the first row was taken as a header, since otherwise that row is itself
    // data.
    if (table.rows() == 0) throw DataError(path + ": no data rows after the header");
    return table;
}

}  // namespace cli
