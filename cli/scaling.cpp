/*
 * Learns the smallest and largest value of each feature and maps tables linearly from those ranges
 * into [0, 1]. A Scaler comes from one of three factories, and enabled_ then decides what apply
 * does: scale and clip through scaleRows, or copy the values while checking that they are in range
 * already.
 */
#include "scaling.h"

#include <algorithm>

#include "errors.h"
#include "numbers.h"

namespace cli {

// The ranges are filled in even though nothing is scaled with them, because features() takes its
// answer from the size of min_.
Scaler Scaler::none(int features) {
    Scaler scaler;
    scaler.min_.assign(static_cast<std::size_t>(features), 0.0f);
    scaler.max_.assign(static_cast<std::size_t>(features), 1.0f);
    return scaler;
}

Scaler Scaler::minMax(std::vector<float> min, std::vector<float> max) {
    Scaler scaler;
    scaler.enabled_ = true;
    scaler.min_ = std::move(min);
    scaler.max_ = std::move(max);
    return scaler;
}

Scaler Scaler::fit(const Table& table, const std::vector<std::size_t>& rows) {
    std::vector<std::size_t> all;
    if (rows.empty()) {
        all.resize(table.rows());
        for (std::size_t r = 0; r < all.size(); ++r) all[r] = r;
    }
    const std::vector<std::size_t>& used = rows.empty() ? all : rows;
    const auto features = static_cast<std::size_t>(table.features);
    std::vector<float> min(features, 0.0f);
    std::vector<float> max(features, 0.0f);
    // The first row used sets both bounds, so the initial zeros never widen a range. They remain
    // only when there are no rows at all.
    for (std::size_t n = 0; n < used.size(); ++n) {
        const float* row = table.row(used[n]);
        for (std::size_t i = 0; i < features; ++i) {
            min[i] = n == 0 ? row[i] : std::min(min[i], row[i]);
            max[i] = n == 0 ? row[i] : std::max(max[i], row[i]);
        }
    }
    return minMax(std::move(min), std::move(max));
}

std::vector<float> Scaler::apply(const Table& table) const {
    std::vector<float> scaled(table.values.size());
    if (enabled_) {
        scaleRows(table.values.data(), table.rows(), scaled.data());
        return scaled;
    }
    const auto features = static_cast<std::size_t>(table.features);
    for (std::size_t r = 0; r < table.rows(); ++r) {
        const float* row = table.row(r);
        for (std::size_t i = 0; i < features; ++i) {
            const float value = row[i];
            if (value < 0.0f || value > 1.0f)
                throw DataError(table.placeOf(r, static_cast<int>(i)) + ": value " + formatFloat(value) +
                                " outside [0, 1] (scaling is off)");
            scaled[r * features + i] = value;
        }
    }
    return scaled;
}

void Scaler::scaleRows(const float* values, std::size_t rows, float* out) const {
    const std::size_t features = min_.size();
    // A constant feature has no range: its values keep their distance from the minimum.
    std::vector<double> low(features), range(features);
    for (std::size_t i = 0; i < features; ++i) {
        low[i] = min_[i];
        // For a feature that was 5 in every training row, 5 becomes 0, 5.25 becomes 0.25 and 7 is
        // clipped to 1. The subtraction is done in double because the difference of two large
        // floats can overflow a float.
        range[i] = max_[i] > min_[i] ? double(max_[i]) - double(min_[i]) : 1.0;
    }
    // k runs over all values while i cycles through the features, going back to 0 at the start of
    // each row.
    for (std::size_t k = 0, i = 0; k < rows * features; ++k, i = i + 1 == features ? 0 : i + 1) {
        // With a range of 2 to 6, 3 becomes 0.25, and 8 becomes 1.5, which is clipped to 1.
        const double unit = (double(values[k]) - low[i]) / range[i];
        out[k] = static_cast<float>(std::clamp(unit, 0.0, 1.0));
    }
}

}  // namespace cli
