#include "csv_columns.h"

#include <model/errors.h>
#include <model/numbers.h>

#include <algorithm>

namespace artmap_readers {

using namespace artmap_model;

namespace {

bool holdsNumber(const std::string& cell, char decimal) {
    const ValueReading number = readNumber(cell, decimal);
    return number.value || number.outOfRange;
}

// A header name for a message, quoted.
std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// Why the first row is a header though some of its cells hold numbers, or empty when it is not:
// its cells are the column numbers 0 to n-1 (as data frames number unnamed columns), or each of
// the cells among used that is not a number, and not a missing value, sits above a number in
// the second row.
std::string headerOfNumbers(const FirstRow& first, const std::vector<int>& used) {
    const std::vector<std::string>& cells = first.cells;
    bool counting = cells.size() > 1;
    for (std::size_t c = 0; c < cells.size() && counting; ++c) counting = cells[c] == std::to_string(c);
    if (counting) return "its cells are the column numbers 0 to " + std::to_string(cells.size() - 1);
    if (first.below.size() != cells.size()) return "";
    std::vector<std::string> words;
    for (const int c : used) {
        const std::string& cell = cells[static_cast<std::size_t>(c)];
        if (holdsNumber(cell, first.decimal)) continue;
        if (isMissing(cell) || !holdsNumber(first.below[static_cast<std::size_t>(c)], first.decimal)) return "";
        words.push_back(quoted(cell));
    }
    if (words.empty()) return "";
    const bool one = words.size() == 1;
    return listed(words) + (one ? " is not a number while the next row holds one below it"
                                : " are not numbers while the next row holds numbers below them");
}

// The layout's header decided by the rules that look past names, with the note that says so.
void decideByNumbers(CsvLayout& layout, const FirstRow& first, const std::vector<int>& used) {
    const std::string reason = headerOfNumbers(first, used);
    layout.header = !reason.empty();
    if (layout.header) layout.headerNote = "note: " + first.place + "read as a header: " + reason +
                                           " (--no-header reads it as data)";
}

bool labelByName(const ReadOptions& options) {
    return !options.labelColumn.empty() && !isColumnNumber(options.labelColumn);
}

// The cell (from 0) of the label column that --label names; the last column without --label.
int labelIndex(const ReadOptions& options, const FirstRow& first, bool header) {
    const int columns = static_cast<int>(first.cells.size());
    const std::string& wanted = options.labelColumn;
    if (wanted.empty()) return columns - 1;
    if (isColumnNumber(wanted)) {
        const auto number = parseInteger(wanted, 1, columns);
        if (!number)
            throw DataError(first.place + "--label " + wanted + ": the file has " + std::to_string(columns) +
                            " columns");
        return static_cast<int>(*number) - 1;
    }
    if (!header) throw UsageError("--label " + wanted + " names a column, which needs a header row");
    const auto found = std::find(first.cells.begin(), first.cells.end(), wanted);
    if (found == first.cells.end())
        throw DataError(first.place + "no column named \"" + wanted + "\" in the header row" +
                        nearNameHint(wanted, first.cells));
    return static_cast<int>(found - first.cells.begin());
}

// The cells 0 to columns - 1 without the label's.
std::vector<int> allBut(int columns, int label) {
    std::vector<int> cells;
    for (int c = 0; c < columns; ++c)
        if (c != label) cells.push_back(c);
    return cells;
}

CsvLayout trainingLayout(const FirstRow& first, const ReadOptions& options) {
    const int columns = static_cast<int>(first.cells.size());
    if (columns < 2)
        throw DataError(first.place + "1 column; training data needs features and a label column" + first.hint);
    const bool names = labelByName(options) || options.choice.usesNames();
    const bool mayHaveHeader = options.header != HeaderMode::Absent;
    CsvLayout layout;
    layout.label = labelIndex(options, first, mayHaveHeader);
    if (options.choice.empty()) {
        layout.features = allBut(columns, layout.label);
    } else {
        const std::vector<std::string> header = mayHaveHeader ? first.cells : std::vector<std::string>();
        for (const int column : chooseColumns(options.choice, columns, layout.label + 1, header, first.place, "column"))
            layout.features.push_back(column - 1);
    }
    // Without a header option, names in the options mean a header; otherwise the first row is
    // one when none of the cells that must hold numbers does, or by the rules on numbers.
    layout.header = options.header != HeaderMode::Auto
                        ? options.header == HeaderMode::Present
                        : names || std::none_of(layout.features.begin(), layout.features.end(), [&](int c) {
                              return holdsNumber(first.cells[static_cast<std::size_t>(c)], first.decimal);
                          });
    if (options.header == HeaderMode::Auto && !layout.header) {
        std::vector<int> used = layout.features;
        used.push_back(layout.label);
        decideByNumbers(layout, first, used);
    }
    return layout;
}

// The model's feature columns found in the header by name, in any order, each once among the
// columns other than the label's; the columns that are neither are ignored.
CsvLayout layoutByName(const FirstRow& first, const ReadOptions& options) {
    const Columns& trained = options.trained;
    const std::vector<std::string>& cells = first.cells;
    const std::string& model = options.model;
    CsvLayout layout;
    if (!options.labelColumn.empty()) {
        layout.label = labelIndex(options, first, true);
    } else {
        const auto found = std::find(cells.begin(), cells.end(), trained.labelName);
        layout.label = trained.labelName.empty() || found == cells.end() ? -1 : static_cast<int>(found - cells.begin());
    }
    const std::vector<int> others = allBut(static_cast<int>(cells.size()), layout.label);
    const std::vector<std::string>& names = trained.names;
    std::vector<bool> used(cells.size(), false);
    for (const std::string& name : names) {
        std::vector<int> found;
        for (const int c : others)
            if (cells[static_cast<std::size_t>(c)] == name) found.push_back(c);
        if (found.empty())
            throw DataError(first.place + "no column named " + quoted(name) + " in the header row, a feature column of " +
                            model + " (its features: " + listed(names) + ")");
        if (found.size() > 1)
            throw DataError(first.place + "the header row names column " + quoted(name) + " twice (columns " +
                            std::to_string(found[0] + 1) + " and " + std::to_string(found[1] + 1) +
                            "), a feature column of " + model);
        layout.features.push_back(found[0]);
        used[static_cast<std::size_t>(found[0])] = true;
    }
    for (const int c : others)
        if (!used[static_cast<std::size_t>(c)]) layout.ignored.push_back(c);
    return layout;
}

// The model's feature columns found by the column count: all of them are features; or the
// layout of the model's training data; or the features and a label column (--label, or the
// last).
CsvLayout layoutByCount(const FirstRow& first, const ReadOptions& options, bool header) {
    const Columns& trained = options.trained;
    const int columns = static_cast<int>(first.cells.size());
    const int features = options.features;
    CsvLayout layout;
    if (columns == features) {
        layout.features = allBut(columns, -1);
    } else if (trained.source == Columns::Source::Csv && columns == trained.count) {
        layout.label = options.labelColumn.empty() ? trained.label - 1 : labelIndex(options, first, header);
        for (const int column : trained.features) layout.features.push_back(column - 1);
        if (std::find(layout.features.begin(), layout.features.end(), layout.label) != layout.features.end())
            throw DataError(first.place + "--label " + options.labelColumn + ": column " +
                            std::to_string(layout.label + 1) + " holds a feature of " + options.model);
    } else if (columns == features + 1) {
        layout.label = labelIndex(options, first, header);
        layout.features = allBut(columns, layout.label);
    } else {
        const std::string count = std::to_string(features);
        const std::string labelled = std::to_string(features + 1) + " with the label";
        const std::string allowed =
            trained.source == Columns::Source::Csv && trained.chosen()
                ? count + " columns, " + labelled + ", or " + std::to_string(trained.count) + " as in its training data"
                : count + " columns, or " + labelled;
        throw DataError(first.place + std::to_string(columns) + " columns, but the model has " + count + " features (" +
                        allowed + ")" + first.hint);
    }
    return layout;
}

}  // namespace

ValueReading readNumber(const std::string& cell, char decimal) {
    if (decimal == '.') return parseValue(cell);
    if (cell.find('.') != std::string::npos) return {};
    std::string pointed = cell;
    std::replace(pointed.begin(), pointed.end(), decimal, '.');
    return parseValue(pointed);
}

CsvLayout csvLayout(const FirstRow& first, const ReadOptions& options) {
    if (options.features == 0) return trainingLayout(first, options);
    CsvLayout decided;
    decided.header = options.header != HeaderMode::Auto
                         ? options.header == HeaderMode::Present
                         : std::none_of(first.cells.begin(), first.cells.end(),
                                        [&](const std::string& cell) { return holdsNumber(cell, first.decimal); });
    if (options.header == HeaderMode::Auto && !decided.header)
        decideByNumbers(decided, first, allBut(static_cast<int>(first.cells.size()), -1));
    CsvLayout layout = decided.header && !options.trained.names.empty() ? layoutByName(first, options)
                                                                        : layoutByCount(first, options, decided.header);
    layout.header = decided.header;
    layout.headerNote = decided.headerNote;
    return layout;
}

}  // namespace artmap_readers
