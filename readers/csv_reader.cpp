// CSV files: one row per line, cells separated by commas, semicolons or tabs, an optional
// header row.
#include <model/errors.h>
#include <model/numbers.h>

#include <string>
#include <string_view>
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
// ';'); ',' when none occurs.
char detectDelimiter(const std::string& line) {
    const char candidates[] = {'\t', ';', ','};
    std::size_t counts[3] = {0, 0, 0};
    bool inQuotes = false;
    for (const char ch : line) {
        if (ch == '"') inQuotes = !inQuotes;
        for (int n = 0; n < 3 && !inQuotes; ++n) counts[n] += ch == candidates[n];
    }
    int best = 2;
    for (int n = 1; n >= 0; --n)
        if (counts[n] > 0 && counts[n] >= counts[best]) best = n;
    return candidates[best];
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
    const char delimiter = options.delimiter != 0 ? options.delimiter : detectDelimiter(line);
    FirstRow first{splitLine(line, delimiter, name, firstLine), at(name, firstLine), ""};
    if (first.cells.size() == 1 && looksLikeLibsvm(first.cells[0]))
        first.hint = " (for LIBSVM data use --format-in libsvm)";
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

    auto addRow = [&](const std::vector<std::string>& cells) {
        if (static_cast<int>(cells.size()) != columns)
            throw DataError(at(name, lineNumber) + std::to_string(cells.size()) + " columns, expected " +
                            std::to_string(columns) + " as in line " + std::to_string(firstLine));
        auto fault = [&](int c, const std::string& what) {
            return DataError(at(name, lineNumber) + "column " + std::to_string(c + 1) + ": " + what);
        };
        if (layout.label >= 0) {
            const std::string& label = cells[static_cast<std::size_t>(layout.label)];
            if (label.empty()) throw fault(layout.label, "empty label");
            table.labels.push_back(label);
        }
        for (const int c : layout.features) {
            const std::string& cell = cells[static_cast<std::size_t>(c)];
            const ValueReading number = parseValue(cell);
            if (!number.value) throw fault(c, cell.empty() ? "empty cell" : number.fault(shown(cell)));
            table.values.push_back(*number.value);
        }
        table.lines.push_back(lineNumber);
    };

    if (!layout.header) addRow(first.cells);
    while (nextLine()) addRow(splitLine(line, delimiter, name, lineNumber));
    if (table.rows() == 0) throw DataError(name + ": no data rows after the header");
    return table;
}

}  // namespace artmap_readers
