/*
 * Turns the items of a --features or --ignore list into ascending column numbers from 1, and words
 * the messages for items that do not fit. columnItemFault judges an item by its form alone, while
 * chooseColumns needs the column count and header of a real file. chooseColumns resolves each item
 * to columns, marks those in a table of flags, then collects the columns whose flag suits the list
 * in use. A name must match a header cell exactly; when none does, the error may suggest the
 * closest name by edit distance.
 */
#include "column_choice.h"

#include <model/errors.h>
#include <model/numbers.h>

#include <algorithm>
#include <cctype>

namespace artmap_readers {

using artmap_model::DataError;
using artmap_model::UsageError;
using artmap_model::parseInteger;

namespace {

// "N-M" with two column numbers.
bool isRange(const std::string& text) {
    // Only the first dash splits the text, so "1-2-3" and "-3" are no ranges and count as header
    // names.
    const std::size_t dash = text.find('-');
    return dash != std::string::npos && isColumnNumber(text.substr(0, dash)) && isColumnNumber(text.substr(dash + 1));
}

// The first and last column of a number or a range.
std::pair<long, long> bounds(const std::string& item) {
    const std::size_t dash = item.find('-');
    // Digits too large for parseInteger's limit become 1 << 30 instead of failing, so the
    // comparison with the column count still refuses them.
    const auto number = [](const std::string& digits) { return parseInteger(digits, 0, 1L << 30).value_or(1L << 30); };
    if (dash == std::string::npos) return {number(item), number(item)};
    return {number(item.substr(0, dash)), number(item.substr(dash + 1))};
}

// The columns, from 1, that one item of a list names.
std::vector<int> columnsOf(const std::string& item, int count, const std::vector<std::string>& header,
                           const std::string& option, const std::string& place, const std::string& extent) {
    // Digits win over names: a header cell "12" can be chosen only by its position.
    if (isColumnNumber(item) || isRange(item)) {
        const auto [first, last] = bounds(item);
        // Checked before the loop, so that a huge range is refused before it fills memory and no
        // column exceeds count. A backwards range such as 5-2 would give an empty list here;
        // columnItemFault is what words that fault.
        if (last > count) throw DataError(place + option + " " + item + ": " + extent);
        std::vector<int> columns;
        for (long c = first; c <= last; ++c) columns.push_back(static_cast<int>(c));
        return columns;
    }
    if (header.empty()) throw UsageError(option + " " + item + " names a column, which needs a header row");
    std::vector<int> found;
    for (std::size_t c = 0; c < header.size(); ++c)
        if (header[c] == item) found.push_back(static_cast<int>(c) + 1);
    if (found.empty())
        throw DataError(place + "no column named \"" + item + "\" in the header row (" + option + ")" +
                        nearNameHint(item, header));
    if (found.size() > 1)
        throw DataError(place + "the header row names column \"" + item + "\" twice (columns " +
                        std::to_string(found[0]) + " and " + std::to_string(found[1]) + ")");
    return found;
}

}  // namespace

bool ColumnChoice::usesNames() const {
    for (const auto* items : {&features, &ignore})
        for (const std::string& item : *items)
            if (!isColumnNumber(item) && !isRange(item)) return true;
    return false;
}

bool isColumnNumber(const std::string& text) {
    // The search finds nothing in an empty text either, hence the separate test.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

std::string columnItemFault(const std::string& item) {
    if (item.empty()) return "Empty item in a column list";
    if (!isColumnNumber(item) && !isRange(item)) return "";
    const auto [first, last] = bounds(item);
    if (first == 0) return "Value " + item + " not a column number from 1";
    if (last < first) return "Range " + item + " runs backwards";
    return "";
}

std::vector<int> chooseColumns(const ColumnChoice& choice, int count, int label, const std::vector<std::string>& header,
                               const std::string& place, const char* unit) {
    const bool keep = !choice.features.empty();
    const std::vector<std::string>& items = keep ? choice.features : choice.ignore;
    const std::string option = keep ? "--features" : "--ignore";
    const std::string extent = "the file has " + std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
    // One flag more than count, so that columns index it directly from 1; an item given twice just
    // sets its flag again.
    std::vector<bool> named(static_cast<std::size_t>(count) + 1, false);
    for (const std::string& item : items)
        for (const int column : columnsOf(item, count, header, option, place, extent)) {
            // With the label in column 4, "2-5" marks 2, 3 and 5, while "4" alone is an error.
            if (column == label && isRange(item)) continue;  // a range may span the label column
            if (column == label)
                throw DataError(place + option + " " + item + ": column " + std::to_string(label) +
                                " is the label column");
            named[static_cast<std::size_t>(column)] = true;
        }
    std::vector<int> kept;
    // Of 5 columns with the label last, --features 1-2 keeps 1 and 2, and --ignore 1-2 keeps 3 and
    // 4. With both lists empty nothing is marked and all but the label stay.
    for (int c = 1; c <= count; ++c)
        if (c != label && named[static_cast<std::size_t>(c)] == keep) kept.push_back(c);
    if (kept.empty()) throw DataError(place + option + " leaves no features");
    return kept;
}

namespace {

std::string lowerCase(std::string text) {
    // tolower is undefined for negative values, which bytes above 127 have where char is signed.
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// The fewest single-byte insertions, deletions and substitutions that turn a into b.
std::size_t editDistance(const std::string& a, const std::string& b) {
    // Two rows of the distance table suffice: previous[j] is the distance from the first i - 1
    // bytes of a to the first j of b. Swapped letters cost 2, as in "lenght" and "length".
    std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] != b[j - 1])});
        std::swap(previous, current);
    }
    // The last swap left the finished row in previous; for an empty a it is still the starting
    // row, b.size().
    return previous[b.size()];
}

}  // namespace

std::string nearNameHint(const std::string& wanted, const std::vector<std::string>& names) {
    const std::string lower = lowerCase(wanted);
    const std::string* nearest = nullptr;
    std::size_t best = wanted.size() <= 4 ? 2 : 3;  // one more than the edits allowed
    for (const std::string& name : names) {
        // An empty header cell is one edit from any one-letter name and would be suggested for it.
        if (name.empty()) continue;
        const std::size_t distance = editDistance(lower, lowerCase(name));
        // Strictly less, so the first of equally near names wins.
        if (distance < best) {
            best = distance;
            nearest = &name;
        }
    }
    return nearest ? " (did you mean \"" + *nearest + "\"?)" : "";
}

std::string listed(const std::vector<std::string>& names) {
    constexpr std::size_t kShown = 8;
    std::string text;
    for (std::size_t n = 0; n < names.size() && n < kShown; ++n) text += (n ? ", " : "") + names[n];
    // The total includes the names shown: nine names give eight and "(9 in all)".
    if (names.size() > kShown) text += ", ... (" + std::to_string(names.size()) + " in all)";
    return text;
}

}  // namespace artmap_readers
