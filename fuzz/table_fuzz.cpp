#include "table_fuzz.h"

#include <cmath>

#include "errors.h"
#include "fuzz_support.h"
#include "scaling.h"

namespace fuzz {

namespace {

constexpr std::size_t kMostScaledValues = std::size_t{1} << 24;

cli::ReadOptions optionsOf(std::uint8_t byte) {
    static const cli::HeaderMode headers[] = {cli::HeaderMode::Auto, cli::HeaderMode::Present,
                                              cli::HeaderMode::Absent, cli::HeaderMode::Auto};
    static const char* const labels[] = {"", "1", "2", "label"};
    cli::ReadOptions options;
    options.header = headers[byte & 3];
    options.labelColumn = labels[(byte >> 2) & 3];
    options.features = (byte >> 4) & 7;
    return options;
}

void requireInUnitRange(const std::vector<float>& values, const char* what) {
    for (const float value : values)
        if (!(value >= 0.0f && value <= 1.0f)) require(false, what, std::to_string(value));
}

void checkTable(const cli::Table& table, const cli::ReadOptions& options) {
    const std::size_t rows = table.rows();
    require(rows > 0 && table.features > 0, "an accepted table holds rows of features");
    if (options.features > 0) require(table.features == options.features, "the table has the features asked for");
    require(table.values.size() == rows * static_cast<std::size_t>(table.features), "one value per feature and row");
    require(!table.labelled() || table.labels.size() == rows, "one label per row, or none");
    for (std::size_t r = 1; r < rows; ++r) require(table.lines[r] > table.lines[r - 1], "rows in file order");
    for (const float value : table.values) require(std::isfinite(value), "values are finite");
    for (const std::string& label : table.labels) require(!label.empty(), "labels are not empty");
    if (!table.sparse)
        require(table.featureColumns.size() == static_cast<std::size_t>(table.features), "a column per feature");
    table.placeOf(rows - 1, table.features - 1);
    if (table.labelled()) table.placeOfLabel(rows - 1);

    const std::vector<std::string> names = cli::sortedLabels(table);
    for (std::size_t k = 1; k < names.size(); ++k) require(names[k - 1] != names[k], "each label sorted once");
    for (const int k : cli::encodeKnownLabels(table, names))
        require(k >= 0 && static_cast<std::size_t>(k) < names.size(), "labels encode to known classes");

    // Scaling copies the table twice over; a table the reader accepts may hold a gigabyte.
    if (table.values.size() > kMostScaledValues) return;
    requireInUnitRange(cli::Scaler::fit(table).apply(table), "min-max scaled values lie in [0, 1]");
    try {
        requireInUnitRange(cli::Scaler::none(table.features).apply(table), "unscaled values accepted lie in [0, 1]");
    } catch (const cli::DataError& refusal) {
        requireClearRefusal(refusal.what(), table.path);
    }
}

}  // namespace

int fuzzTable(TableReader reader, const std::uint8_t* data, std::size_t size) {
    static InputFile file;
    if (size == 0) return 0;
    const cli::ReadOptions options = optionsOf(data[0]);
    file.fill(data + 1, size - 1);
    try {
        checkTable(reader(file.path(), options), options);
    } catch (const cli::DataError& refusal) {
        requireClearRefusal(refusal.what(), file.path());
    } catch (const cli::UsageError& refusal) {
        requireClearRefusal(refusal.what(), file.path(), false);
    }
    return 0;
}

}  // namespace fuzz
