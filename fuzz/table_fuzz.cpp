/*
 * Turns fuzzer bytes into one call of a table reader and checks whatever comes back. The first two
 * bytes are decoded into read options and the rest becomes the input file's content. A table that
 * the reader returns goes through structural checks first, then column checks, label encoding and
 * three ways of scaling, in that order because later checks index by sizes the earlier ones
 * establish. A DataError or UsageError counts as a valid outcome, provided its message passes the
 * check for a clear refusal.
 */
#include "table_fuzz.h"

#include <model/errors.h>
#include <model/scaling.h>
#include <readers/table_scaling.h>

#include <algorithm>
#include <cmath>

#include "fuzz_support.h"

namespace fuzz {

namespace {

// A LIBSVM table spans every index up to the highest; under the tool's limit a few bytes
// could take a gigabyte and seconds, so the runs use a smaller one.
constexpr std::size_t kMostValues = std::size_t{1} << 20;

// The columns of a model's training data, as its model file holds them: every column or,
// when chosen, the even ones, with the label last (CSV) and header names when named.
artmap_model::Columns trainedColumns(artmap_model::Columns::Source source, int features, bool chosen, bool named) {
    artmap_model::Columns columns;
    columns.source = source;
    // An unknown source carries no column list, so the result keeps its defaults even when the
    // feature count is above zero.
    if (source == artmap_model::Columns::Source::Unknown) return columns;
    const bool csv = source == artmap_model::Columns::Source::Csv;
    for (int i = 1; i <= features; ++i) {
        columns.features.push_back(chosen ? 2 * i : i);
        if (named && csv) columns.names.push_back("f" + std::to_string(i));
    }
    // Three chosen CSV features give columns 2, 4 and 6, a count of 2 * 3 + 1 = 7 and the label in
    // column 7; unchosen, they give 1, 2 and 3 with the label in 4.
    columns.count = (chosen ? 2 * features : features) + (csv ? 1 : 0);
    if (csv) {
        columns.label = columns.count;
        if (named) columns.labelName = "label";
    }
    return columns;
}

// Every pair of bytes decodes to valid options, since each mask keeps its index inside a
// four-entry table. For example, 0xB0 and 0x51 give automatic headers, three features, chosen
// columns, a comma delimiter, a CSV source and header names.
artmap_readers::ReadOptions optionsOf(std::uint8_t first, std::uint8_t second) {
    static const artmap_readers::HeaderMode headers[] = {artmap_readers::HeaderMode::Auto, artmap_readers::HeaderMode::Present,
                                              artmap_readers::HeaderMode::Absent, artmap_readers::HeaderMode::Auto};
    static const char* const labels[] = {"", "1", "2", "label"};
    static const char delimiters[] = {0, ',', ';', '\t'};
    static const artmap_readers::ColumnChoice choices[] = {{}, {{"1-2"}, {}}, {{}, {"1"}}, {{"b", "x"}, {}}};
    static const artmap_model::Columns::Source sources[] = {artmap_model::Columns::Source::Unknown, artmap_model::Columns::Source::Csv,
                                                   artmap_model::Columns::Source::Libsvm, artmap_model::Columns::Source::Unknown};
    artmap_readers::ReadOptions options;
    options.header = headers[first & 3];
    options.labelColumn = labels[(first >> 2) & 3];
    options.features = (first >> 4) & 7;
    options.delimiter = delimiters[second & 3];
    // Zero features means training data, which takes a column choice; otherwise the file is read
    // for a model, which brings its own trained columns. The two are never set together.
    if (options.features == 0) {
        options.choice = choices[(second >> 2) & 3];
    } else {
        options.trained =
            trainedColumns(sources[(second >> 4) & 3], options.features, (first & 0x80) != 0, (second & 0x40) != 0);
        options.model = "m.model";
    }
    if (second & 0x80) {
        options.decimal = ',';
        options.dropMissing = true;
        options.zeroBased = artmap_readers::ZeroBased::Yes;
        if (options.delimiter == ',') options.delimiter = ';';  // the tool refuses ',' for both
    }
    options.mostValues = kMostValues;
    return options;
}

void requireInUnitRange(const std::vector<float>& values, const char* what) {
    for (const float value : values)
        if (!(value >= 0.0f && value <= 1.0f)) require(false, what, std::to_string(value));
}

// Where the features came from: as many as the table has, ascending within the file's
// columns, never the label's, with a name for each or none.
void checkColumns(const artmap_readers::Table& table) {
    const artmap_model::Columns& columns = table.columns;
    const std::vector<int>& features = columns.features;
    require(features.size() == static_cast<std::size_t>(table.features), "a column per feature");
    // is_sorted accepts equal neighbours, so adjacent_find is needed to rule out repeats; together
    // they demand strictly ascending columns.
    require(std::is_sorted(features.begin(), features.end()) &&
                std::adjacent_find(features.begin(), features.end()) == features.end(),
            "feature columns ascending");
    // With the order proven, the two ends bound every column between them. front() and back() need
    // a non-empty list, which holds because checkTable has already required at least one feature.
    require(features.front() >= 1 && features.back() <= columns.count, "feature columns within the file's");
    require(std::find(features.begin(), features.end(), columns.label) == features.end(),
            "the label column holds no feature");
    require(columns.names.empty() || columns.names.size() == features.size(), "a name for every feature, or none");
    require(!columns.describe(0).empty() && !columns.describe(features.size() - 1).empty(), "features described");
}

void checkTable(const artmap_readers::Table& table, const artmap_readers::ReadOptions& options) {
    const std::size_t rows = table.rows();
    require(rows > 0 && table.features > 0, "an accepted table holds rows of features");
    if (options.features > 0) require(table.features == options.features, "the table has the features asked for");
    require(table.values.size() == rows * static_cast<std::size_t>(table.features), "one value per feature and row");
    require(!table.labelled() || table.labels.size() == rows, "one label per row, or none");
    // The strict comparison also means that no two rows may share a line.
    for (std::size_t r = 1; r < rows; ++r) require(table.lines[r] > table.lines[r - 1], "rows in file order");
    for (const double value : table.values) require(std::isfinite(value), "values are finite");
    for (const std::string& label : table.labels) require(!label.empty(), "labels are not empty");
    checkColumns(table);
    // The results are dropped: the calls exercise the lookups at the highest row and feature
    // index.
    table.placeOf(rows - 1, table.features - 1);
    if (table.labelled()) table.placeOfLabel(rows - 1);

    const std::vector<std::string> names = artmap_readers::sortedLabels(table);
    // Comparing neighbours is enough to find duplicates, because equal labels stand side by side
    // in a sorted list.
    for (std::size_t k = 1; k < names.size(); ++k) require(names[k - 1] != names[k], "each label sorted once");
    // The names come from this same table, so every label must be found. The sign is tested before
    // the cast, which would turn -1 into a huge index.
    for (const int k : artmap_readers::encodeKnownLabels(table, names))
        require(k >= 0 && static_cast<std::size_t>(k) < names.size(), "labels encode to known classes");

    using artmap_model::Scaling;
    requireInUnitRange(artmap_readers::scaleTable(artmap_readers::fitScaler(table, Scaling::minMax), table), "min-max scaled values lie in [0, 1]");
    requireInUnitRange(artmap_readers::scaleTable(artmap_readers::fitScaler(table, Scaling::quantile), table), "quantile scaled values lie in [0, 1]");
    // Without scaling the values stay as read, so a table with values outside [0, 1] may be
    // refused here; if it is accepted, the range must hold.
    try {
        requireInUnitRange(artmap_readers::scaleTable(artmap_model::Scaler::none(table.features), table), "unscaled values accepted lie in [0, 1]");
    } catch (const artmap_model::DataError& refusal) {
        requireClearRefusal(refusal.what(), table.path);
    }
}

}  // namespace

int fuzzTable(TableReader reader, const std::uint8_t* data, std::size_t size) {
    static InputFile file;
    // Two bytes are needed for the options; an input of exactly two tests an empty file.
    if (size < 2) return 0;
    const artmap_readers::ReadOptions options = optionsOf(data[0], data[1]);
    file.fill(data + 2, size - 2);
    try {
        // Only the two refusal types are caught below, so any other exception leaves this
        // function.
        checkTable(reader(file.path(), options), options);
    } catch (const artmap_model::DataError& refusal) {
        requireClearRefusal(refusal.what(), file.path());
    } catch (const artmap_model::UsageError& refusal) {
        requireClearRefusal(refusal.what(), file.path(), false);
    }
    return 0;
}

}  // namespace fuzz
