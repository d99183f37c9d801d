// LIBSVM sparse files: "label index:value ..." per line, indices from 1 (or from 0, as some
// writers number them) and increasing, features left out being 0. A "#" starts a comment that runs to the end of the line, and
// "qid:N" items (query ids of ranking data) are skipped.
#include <model/errors.h>
#include <model/numbers.h>

#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "dataset.h"
#include "text_input.h"

namespace artmap_readers {

using namespace artmap_model;

namespace {

std::vector<std::string_view> splitBlanks(std::string_view line) {
    std::vector<std::string_view> items;
    std::size_t start = line.find_first_not_of(" \t\r");
    while (start != std::string_view::npos) {
        const std::size_t end = line.find_first_of(" \t\r", start);
        items.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        start = end == std::string_view::npos ? end : line.find_first_not_of(" \t\r", end);
    }
    return items;
}

struct Entry {
    std::size_t row;
    int index;  // as written: from 1, or from 0 in a zero-based file
    double value;
};

// The feature indices 1 to count.
std::vector<int> upTo(int count) {
    std::vector<int> indices;
    for (int i = 1; i <= count; ++i) indices.push_back(i);
    return indices;
}

}  // namespace

Table readLibsvm(const std::string& path, const ReadOptions& options) {
    if (options.choice.usesNames())
        throw UsageError("LIBSVM data has no column names: --features and --ignore take feature indices");
    TextInput in(path);
    Table table;
    table.path = in.name();
    const std::string& name = table.path;
    Columns& kept = table.columns;
    kept.source = Columns::Source::Libsvm;

    // Data that a model predicts may hold the indices of its training data, or of its features.
    const Columns& trained = options.trained;
    const bool trainedLayout = options.features > 0 && trained.source == Columns::Source::Libsvm;
    const int highestAllowed = options.features == 0 ? INT_MAX : trainedLayout ? trained.count : options.features;
    const std::string beyond =
        trainedLayout && trained.chosen()
            ? " is beyond the highest index of the model's training data, " + std::to_string(trained.count)
            : " is beyond the model's " + std::to_string(options.features) + " features";

    std::vector<Entry> entries;
    int highestIndex = -1;
    std::string highestPlace;  // the item that holds the highest index
    std::string zeroPlace;     // the first item with index 0
    std::string line;
    long lineNumber = 0;
    while (in.nextLine(line)) {
        ++lineNumber;
        const std::vector<std::string_view> items = splitBlanks(std::string_view(line).substr(0, line.find('#')));
        if (items.empty()) continue;
        const std::string place = at(name, lineNumber) + "item ";
        if (items[0].find(':') != std::string_view::npos)
            throw DataError(place + "1: a label must come before the features (" + std::string(items[0]) + ")");
        long previous = -1;
        for (std::size_t item = 1; item < items.size(); ++item) {
            const std::string_view text = items[item];
            if (text.rfind("qid:", 0) == 0) continue;
            const std::string here = place + std::to_string(item + 1) + ": ";
            const std::size_t colon = text.find(':');
            if (colon == std::string_view::npos)
                throw DataError(here + "expected index:value (" + std::string(text) + ")");
            const auto index = parseInteger(text.substr(0, colon), 0, INT_MAX);
            if (!index || (*index == 0 && options.zeroBased == ZeroBased::No))
                throw DataError(here + "feature index is not a whole number from " +
                                (options.zeroBased == ZeroBased::Yes ? "0" : "1") + " (" + std::string(text) + ")" +
                                (index ? "; for indices from 0 use --zero-based yes" : ""));
            if (*index <= previous)
                throw DataError(here + "feature indices must increase (" + std::to_string(*index) + " after " +
                                std::to_string(previous) + ")");
            const ValueReading number = parseValue(text.substr(colon + 1));
            if (!number.value) throw DataError(here + number.fault(text.substr(colon + 1)));
            previous = *index;
            entries.push_back({table.rows(), static_cast<int>(*index), *number.value});
            if (previous == 0 && zeroPlace.empty()) zeroPlace = place + std::to_string(item + 1);
            if (previous > highestIndex) {
                highestIndex = static_cast<int>(previous);
                highestPlace = place + std::to_string(item + 1);
            }
        }
        table.labels.emplace_back(items[0]);
        table.lines.push_back(lineNumber);
    }
    if (table.rows() == 0) throw DataError(name + ": empty file");
    // A zero-based file's index i is feature i + 1, as the tool numbers features from 1.
    const bool zeroBased =
        options.zeroBased == ZeroBased::Yes || (options.zeroBased == ZeroBased::Auto && !zeroPlace.empty());
    const int shift = zeroBased ? 1 : 0;
    if (zeroBased) {
        if (highestIndex == INT_MAX)
            throw DataError(highestPlace + ": feature index " + std::to_string(highestIndex) + " is too large");
        for (Entry& entry : entries) ++entry.index;
        if (highestIndex >= 0) ++highestIndex;
        if (options.zeroBased == ZeroBased::Auto)
            table.notes.push_back("note: " + zeroPlace + ": feature index 0, so the indices count from 0 " +
                                  "(--zero-based no refuses it); the tool numbers the features from 1");
    }
    if (highestIndex > highestAllowed)
        throw DataError(highestPlace + ": feature index " + std::to_string(highestIndex - shift) + beyond);

    // Every index up to the widest the rows may have takes memory, as a slot of the table or
    // as a column to choose from: a short file with one large index must not take it all.
    const bool learned = options.features == 0;
    const int span = trainedLayout ? trained.count : learned ? highestIndex : options.features;
    if (span > 0 && table.rows() > options.mostValues / static_cast<std::size_t>(span)) {
        const std::string where =
            learned ? highestPlace + ": feature index " + std::to_string(highestIndex - shift) : name;
        throw DataError(where + ": " + std::to_string(table.rows()) + " rows of " + std::to_string(span) +
                        " features are more than the " + std::to_string(options.mostValues) + " values the tool holds");
    }

    if (trainedLayout) {
        kept.count = trained.count;
        kept.features = trained.features;
    } else if (options.features > 0) {
        kept.count = options.features;
        kept.features = upTo(options.features);
    } else {
        if (highestIndex <= 0) throw DataError(name + ": no row holds a feature");
        kept.count = highestIndex;
        kept.features = options.choice.empty()
                            ? upTo(highestIndex)
                            : chooseColumns(options.choice, highestIndex, 0, {}, name + ": ", "feature");
    }
    table.features = static_cast<int>(kept.features.size());
    std::vector<int> slotOf(static_cast<std::size_t>(kept.count) + 1, -1);  // each index's feature, or -1
    for (std::size_t i = 0; i < kept.features.size(); ++i)
        slotOf[static_cast<std::size_t>(kept.features[i])] = static_cast<int>(i);

    const auto width = static_cast<std::size_t>(table.features);
    table.values.assign(table.rows() * width, 0.0);
    for (const Entry& entry : entries)
        if (const int slot = slotOf[static_cast<std::size_t>(entry.index)]; slot >= 0)
            table.values[entry.row * width + static_cast<std::size_t>(slot)] = entry.value;
    return table;
}

}  // namespace artmap_readers
