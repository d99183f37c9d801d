// CSV files: one row per line, cells separated by commas, semicolons or tabs, an optional
// header row.
#include <model/errors.h>
#include <model/numbers.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "csv_columns.h"
#include "dataset.h"
#include "text_input.h"

namespace artmap_readers {

using namespace artmap_model;

namespace {

// Some editors begin a UTF-8 file with this mark.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A cell's text for a message, cut short when long.
std::string shown(const std::string& cell) { return cell.size() <= 40 ? cell : cell.substr(0, 40) + "..."; }

// Splits one line at the delimiter. A cell that starts with a double quote runs to the closing
// quote and may hold delimiters, with "" standing for one quote; other cells are trimmed.
std::vector<std::string> splitLine(const std::string& line, char delimiter, const std::string& path, long lineNumber) {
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
                cell += '"';
                ++i;
            } else {
                inQuotes = false;
            }
        } else if (ch == '"' && !quoted && trim(cell).empty()) {
            inQuotes = quoted = true;
            cell.clear();
        } else if (ch == delimiter) {
            finish();
        } else if (!quoted || (ch != ' ' && ch != '\t' && ch != '\r')) {
            cell += ch;
        }
    }
    if (inQuotes)
        throw DataError(at(path, lineNumber) + "column " + std::to_string(cells.size() + 1) +
                        ": quoted cell not closed");
    finish();
    return cells;
}

// A whole line of "label index:value ..." items, read as one CSV cell.
bool looksLikeLibsvm(const std::string& cell) {
    const auto blank = cell.find_first_of(" \t");
    return blank != std::string::npos && cell.find(':', blank) != std::string::npos;
}

// The separator of a file that begins with line: tab, ';' or ',', whichever occurs most often
// outside quotes (a tie goes to the one named first, since ',' may be a decimal mark beside
// ';'); ',' when none occurs. A ',' decimal mark leaves tab and ';', ';' when neither occurs.
char detectDelimiter(const std::string& line, char decimal) {
    const char candidates[] = {'\t', ';', ','};
    std::size_t counts[3] = {0, 0, 0};
    bool inQuotes = false;
    for (const char ch : line) {
        if (ch == '"') inQuotes = !inQuotes;
        for (int n = 0; n < 3 && !inQuotes; ++n) counts[n] += ch == candidates[n] && ch != decimal;
    }
    int best = decimal == ',' ? 1 : 2;
    for (int n = best - 1; n >= 0; --n)
        if (counts[n] > 0 && counts[n] >= counts[best]) best = n;
    return candidates[best];
}

// For a first line that the detected separator leaves whole: what was guessed, and what else
// may separate its cells.
std::string delimiterHint(const std::string& line, char guessed) {
    const std::string others = " |:/^~#!";
    char likely = 0;
    std::size_t most = 0;
    for (const char ch : others)
        if (const auto count = static_cast<std::size_t>(std::count(line.begin(), line.end(), ch)); count > most) {
            most = count;
            likely = ch;
        }
    const std::string example = likely ? ", such as --delimiter '" + std::string(1, likely) + "'" : "";
    return " (the separator guessed from line 1 is '" + std::string(1, guessed) +
           "', which separates nothing there; set it with --delimiter" + example + ")";
}

// Whether a line ends with the delimiter, blanks aside: an empty last cell that is no column.
bool endsWithDelimiter(const std::string& line, char delimiter) {
    const std::string_view text = trim(line);
    return !text.empty() && text.back() == delimiter;
}

// Header names written more than once, for a warning: "\"x\" (columns 1 and 2), ...", each
// name with its first two columns.
std::string repeatedNames(const std::vector<std::string>& cells) {
    std::unordered_map<std::string, std::size_t> firstColumn;  // each name's first column, from 0
    std::vector<std::string> repeats;
    std::unordered_set<std::string> reported;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if (cells[c].empty()) continue;
        const auto [first, isNew] = firstColumn.emplace(cells[c], c);
        if (!isNew && reported.insert(cells[c]).second)
            repeats.push_back("\"" + cells[c] + "\" (columns " + std::to_string(first->second + 1) + " and " +
                              std::to_string(c + 1) + ")");
    }
    return listed(repeats);
}

}  // namespace

Table readCsv(const std::string& path, const ReadOptions& options) {
    TextInput in(path);
    Table table;
    table.path = in.name();
    const std::string& name = table.path;

    std::string line;
    long lineNumber = 0;
    auto nextLine = [&] {
        while (in.nextLine(line)) {
            ++lineNumber;
            if (lineNumber == 1 && line.rfind(kByteOrderMark, 0) == 0) line.erase(0, kByteOrderMark.size());
            if (!trim(line).empty()) return true;
        }
        return false;
    };

    if (!nextLine()) throw DataError(name + ": empty file");
    const long firstLine = lineNumber;
    const char delimiter = options.delimiter != 0 ? options.delimiter : detectDelimiter(line, options.decimal);
    // A delimiter at the end of the first line ends every line without starting a column.
    const bool trailing = endsWithDelimiter(line, delimiter);
    auto cellsOf = [&](const std::string& text, long number) {
        std::vector<std::string> cells = splitLine(text, delimiter, name, number);
        if (trailing && endsWithDelimiter(text, delimiter)) cells.pop_back();
        return cells;
    };
    FirstRow first{cellsOf(line, firstLine), at(name, firstLine), "", {}, options.decimal};
    if (first.cells.size() == 1 && looksLikeLibsvm(first.cells[0]))
        first.hint = " (for LIBSVM data use --format-in libsvm)";
    else if (first.cells.size() == 1 && options.delimiter == 0)
        first.hint = delimiterHint(line, delimiter);
    // The second row, read ahead so that a header of numbers can be told from data.
    const bool second = nextLine();
    if (second) try {
            first.below = cellsOf(line, lineNumber);
        } catch (const DataError&) {
            // A fault in the second row is reported when the row is read.
        }
    const CsvLayout layout = csvLayout(first, options);
    const int columns = static_cast<int>(first.cells.size());

    table.features = static_cast<int>(layout.features.size());
    Columns& kept = table.columns;
    kept.source = Columns::Source::Csv;
    kept.count = columns;
    kept.label = layout.label + 1;
    if (layout.header && layout.label >= 0) kept.labelName = first.cells[static_cast<std::size_t>(layout.label)];
    for (const int c : layout.features) {
        kept.features.push_back(c + 1);
        if (layout.header) kept.names.push_back(first.cells[static_cast<std::size_t>(c)]);
    }
    if (!layout.headerNote.empty()) table.notes.push_back(layout.headerNote);
    if (layout.header)
        if (const std::string repeats = repeatedNames(first.cells); !repeats.empty())
            table.notes.push_back("warning: " + first.place + "the header repeats column names: " + repeats +
                                  "; a model finds its columns by name, so give each its own");
    for (const int c : layout.ignored) table.ignored.push_back(first.cells[static_cast<std::size_t>(c)]);

    long dropped = 0;
    std::string firstDropped;  // "line N, column M" of the first missing value left out
    const std::string dropHint = "; --missing drop leaves out rows with missing values";
    auto addRow = [&](const std::vector<std::string>& cells, long number) {
        if (static_cast<int>(cells.size()) != columns)
            throw DataError(at(name, number) + std::to_string(cells.size()) + " columns, expected " +
                            std::to_string(columns) + " as in line " + std::to_string(firstLine));
        auto placeOf = [&](int c) { return at(name, number) + "column " + std::to_string(c + 1); };
        // A missing value: the row is left out, or refused.
        auto missing = [&](int c, const std::string& what) {
            if (!options.dropMissing) throw DataError(placeOf(c) + ": " + what + dropHint);
            if (dropped++ == 0) firstDropped = "line " + std::to_string(number) + ", column " + std::to_string(c + 1);
            table.values.resize(table.rows() * layout.features.size());
        };
        if (layout.label >= 0 && cells[static_cast<std::size_t>(layout.label)].empty())
            return missing(layout.label, "empty label");
        for (const int c : layout.features) {
            const std::string& cell = cells[static_cast<std::size_t>(c)];
            if (isMissing(cell)) return missing(c, cell.empty() ? "empty cell" : "missing value (" + cell + ")");
            const ValueReading value = readNumber(cell, options.decimal);
            if (!value.value) {
                const bool decimalComma = options.decimal == '.' && readNumber(cell, ',').value;
                throw DataError(placeOf(c) + ": " + value.fault(shown(cell)) +
                                (decimalComma ? "; for decimal commas use --decimal ," : ""));
            }
            table.values.push_back(*value.value);
        }
        if (layout.label >= 0) table.labels.push_back(cells[static_cast<std::size_t>(layout.label)]);
        table.lines.push_back(number);
    };

    if (!layout.header) addRow(first.cells, firstLine);
    if (second) {
        addRow(cellsOf(line, lineNumber), lineNumber);
        while (nextLine()) addRow(cellsOf(line, lineNumber), lineNumber);
    }
    if (dropped > 0 && table.rows() == 0)
        throw DataError(name + ": every row has a missing value (the first at " + firstDropped +
                        "), so --missing drop leaves none");
    if (table.rows() == 0) throw DataError(name + ": no data rows after the header");
    if (dropped > 0)
        table.notes.push_back("warning: " + name + ": " + std::to_string(dropped) +
                              (dropped == 1 ? " row" : " rows") + " with a missing value left out (--missing drop), " +
                              "the first at " + firstDropped);
    return table;
}

}  // namespace artmap_readers
