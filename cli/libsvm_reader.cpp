// LIBSVM sparse files: "label index:value ..." per line, indices from 1 and increasing,
// features left out being 0.
#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "dataset.h"
#include "errors.h"
#include "files.h"
#include "numbers.h"

namespace cli {

namespace {

// The items are views into line, so they are valid only until the caller changes it. A carriage
// return counts as a blank, which lets files with CRLF line ends read like others; a blank line
// gives no items.
std::vector<std::string_view> splitBlanks(std::string_view line) {
    std::vector<std::string_view> items;
    std::size_t start = line.find_first_not_of(" \t\r");
    while (start != std::string_view::npos) {
        const std::size_t end = line.find_first_of(" \t\r", start);
        // A last item with no blank after it has end == npos, and substr then takes the rest of
        // the line.
        items.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        start = end == std::string_view::npos ? end : line.find_first_not_of(" \t\r", end);
    }
    return items;
}

// The most values a table may hold once its rows are filled in with the features they leave
// out (1 GiB of floats): beyond it, a short file with one large feature index would take all
// the memory there is.
constexpr std::size_t kMostValues = std::size_t{1} << 28;

// One value as listed in the file, held back until the number of features, and with it the place
// in the table, is known.
struct Entry {
    std::size_t row;
    int feature;  // from 0
    float value;
};

}  // namespace

// Works in two stages: the lines are checked and their values gathered as entries, then a table of
// zeros is laid out and the entries are put in it. The width may depend on the last line, so
// nothing can be placed earlier.
Table readLibsvm(const std::string& path, const ReadOptions& options) {
    std::ifstream in = openInput(path);
    Table table;
    table.path = path;
    table.sparse = true;
    table.labelColumn = 1;

    std::vector<Entry> entries;
    int highestIndex = 0;
    std::string highestPlace;  // the item that holds the highest index
    std::string line;
    long lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        const std::vector<std::string_view> items = splitBlanks(line);
        // Skipped after the line is counted, so the numbers in messages and in table.lines stay
        // those of the file.
        if (items.empty()) continue;
        const std::string place = at(path, lineNumber) + "item ";
        if (items[0].find(':') != std::string_view::npos)
            throw DataError(place + "1: a label must come before the features (" + std::string(items[0]) + ")");
        // Starts at 0 on each row, so the first index may be 1.
        long previous = 0;
        for (std::size_t item = 1; item < items.size(); ++item) {
            const std::string_view text = items[item];
            const std::string here = place + std::to_string(item + 1) + ": ";
            const std::size_t colon = text.find(':');
            if (colon == std::string_view::npos)
                throw DataError(here + "expected index:value (" + std::string(text) + ")");
            // The INT_MAX limit is what makes the later casts of the index to int lossless.
            const auto index = parseInteger(text.substr(0, colon), 1, INT_MAX);
            if (!index)
                throw DataError(here + "feature index is not a whole number from 1 (" + std::string(text) + ")");
            // Equal indices are refused too, so each cell of the table is written at most once.
            if (*index <= previous)
                throw DataError(here + "feature indices must increase (" + std::to_string(*index) + " after " +
                                std::to_string(previous) + ")");
            if (options.features > 0 && *index > options.features)
                throw DataError(here + "feature index " + std::to_string(*index) + " is beyond the model's " +
                                std::to_string(options.features) + " features");
            const FloatReading number = parseFloat(text.substr(colon + 1));
            if (!number.value) throw DataError(here + number.fault(text.substr(colon + 1)));
            previous = *index;
            // The row joins table.lines only after its items are read, so rows() is still this
            // row's own index here.
            entries.push_back({table.rows(), static_cast<int>(*index) - 1, *number.value});
        }
        // As indices increase, the row's last item holds its highest: "1 2:0.5 7:1" has three
        // items, and index 7 is in item 3.
        if (previous > highestIndex) {
            highestIndex = static_cast<int>(previous);
            highestPlace = place + std::to_string(items.size());
        }
        table.labels.emplace_back(items[0]);
        table.lines.push_back(lineNumber);
    }
    // getline stops alike at the end of the file and on a fault; only bad() tells a broken read
    // from a finished one.
    if (in.bad()) throw DataError(path + ": read error");
    if (table.rows() == 0) throw DataError(path + ": empty file");
    // A width set by the caller stands even when the rows use fewer features; those missing stay
    // 0.
    table.features = options.features > 0 ? options.features : highestIndex;
    if (table.features == 0) throw DataError(path + ": no row holds a feature");
    // Dividing avoids an overflow that rows * features could have, and the check above rules out a
    // zero divisor. With 1000000 features, 268 rows pass and 269 are refused.
    if (table.rows() > kMostValues / static_cast<std::size_t>(table.features)) {
        // Named at the highest index, unless the model fixed the width.
        const std::string where =
            options.features > 0 ? path : highestPlace + ": feature index " + std::to_string(highestIndex);
        throw DataError(where + ": " + std::to_string(table.rows()) + " rows of " + std::to_string(table.features) +
                        " features are more than the " + std::to_string(kMostValues) + " values the tool holds");
    }

    table.values.assign(table.rows() * static_cast<std::size_t>(table.features), 0.0f);
    // With 3 features, "2:0.5" on the second row has row 1 and feature 1, and lands at 1 * 3 + 1 =
    // 4.
    for (const Entry& entry : entries)
        table.values[entry.row * static_cast<std::size_t>(table.features) + static_cast<std::size_t>(entry.feature)] =
            entry.value;
    return table;
}

}  // namespace cli
