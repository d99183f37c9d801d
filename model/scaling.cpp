/*
 * Fits a scaling to the training rows, feature by feature, and applies it to turn raw values into
 * floats in [0, 1]. Scaler::fit picks the rows, works out ranges or quantiles and hands them to
 * the factory of that kind, which fills min_ and max_ whatever the kind. scaleRows later reads
 * only this stored state, so new data goes through the mapping learnt in training. The length of
 * min_ serves as the feature count throughout.
 */
#include "scaling.h"

#include <algorithm>
#include <cstdint>

namespace artmap_model {

namespace {

// The values of feature i in the rows used, one after another.
std::vector<double> column(const double* values, std::size_t width, std::size_t i,
                           const std::vector<std::size_t>& rows, std::size_t count) {
    // An empty rows list means the first count rows of values in their own order, the convention
    // that fit uses as well.
    std::vector<double> cells(count);
    for (std::size_t n = 0; n < count; ++n) cells[n] = values[(rows.empty() ? n : rows[n]) * width + i];
    return cells;
}

// K quantiles of ascending values: place k (n - 1) / (K - 1) as a whole part and a remainder
// over K - 1, so that the places are exact; between two values, their linear interpolation.
std::vector<double> quantilesOf(const std::vector<double>& sorted, std::size_t K) {
    // Needs at least one value and K of at least 2, since steps is a divisor. With n = 4 and K =
    // 3, k = 1 gives place 3, so below is 1 and rest is 1: the quantile lies halfway between
    // sorted[1] and sorted[2].
    const auto n = static_cast<std::uint64_t>(sorted.size());
    const std::uint64_t steps = K - 1;
    std::vector<double> quantiles(K);
    for (std::uint64_t k = 0; k < K; ++k) {
        const std::uint64_t place = k * (n - 1);
        const std::uint64_t below = place / steps;
        const std::uint64_t rest = place % steps;
        const double low = sorted[below];
        // The last quantile has place steps * (n - 1), which leaves no remainder, so it ends here
        // and sorted[below + 1] is never read past the end.
        if (rest == 0) {
            quantiles[k] = low;
            continue;
        }
        const double high = sorted[below + 1];
        // Rounding may carry the sum past high; the quantiles stay between their values.
        quantiles[k] = std::clamp(low + double(rest) / double(steps) * (high - low), low, high);
    }
    return quantiles;
}

}  // namespace

const char* scalingName(Scaling scaling) {
    switch (scaling) {
        case Scaling::none: return "none";
        case Scaling::minMax: return "minmax";
        case Scaling::quantile: return "quantile";
    }
    return "";
}

bool parseScaling(const std::string& name, Scaling& scaling) {
    // Comparing against scalingName keeps one spelling for both directions. When no name matches,
    // scaling keeps the value it had.
    for (const Scaling kind : {Scaling::none, Scaling::minMax, Scaling::quantile}) {
        if (name != scalingName(kind)) continue;
        scaling = kind;
        return true;
    }
    return false;
}

Scaler Scaler::none(int features) {
    Scaler scaler;
    scaler.min_.assign(static_cast<std::size_t>(features), 0.0);
    scaler.max_.assign(static_cast<std::size_t>(features), 1.0);
    return scaler;
}

Scaler Scaler::minMax(std::vector<double> min, std::vector<double> max) {
    Scaler scaler;
    scaler.kind_ = Scaling::minMax;
    scaler.min_ = std::move(min);
    scaler.max_ = std::move(max);
    return scaler;
}

Scaler Scaler::quantile(std::vector<std::vector<double>> quantiles) {
    Scaler scaler;
    scaler.kind_ = Scaling::quantile;
    // The ends are read before quantiles is moved from below. Each feature needs at least one
    // quantile for front and back to exist.
    for (const std::vector<double>& feature : quantiles) {
        scaler.min_.push_back(feature.front());
        scaler.max_.push_back(feature.back());
    }
    scaler.quantiles_ = std::move(quantiles);
    return scaler;
}

Scaler Scaler::fit(Scaling kind, const double* values, int features, const std::vector<std::size_t>& rows,
                   std::size_t allRows, int quantiles) {
    const auto width = static_cast<std::size_t>(features);
    const std::size_t count = rows.empty() ? allRows : rows.size();
    if (kind == Scaling::none) return none(features);
    if (kind == Scaling::minMax) {
        std::vector<double> min(width, 0.0);
        std::vector<double> max(width, 0.0);
        for (std::size_t n = 0; n < count; ++n) {
            const double* row = values + (rows.empty() ? n : rows[n]) * width;
            for (std::size_t i = 0; i < width; ++i) {
                // The first row sets both ends, so the initial 0.0 never mixes with data: values 5
                // and 7 give the range 5 to 7, not 0 to 7.
                min[i] = n == 0 ? row[i] : std::min(min[i], row[i]);
                max[i] = n == 0 ? row[i] : std::max(max[i], row[i]);
            }
        }
        return minMax(std::move(min), std::move(max));
    }
    // More quantiles than rows would add no information, and fewer than 2 would leave quantilesOf
    // no step to divide by. With the limit at 1000, 300 rows keep 300 quantiles, which are the
    // sorted values themselves, and a single row keeps its value twice.
    const std::size_t K = std::min(static_cast<std::size_t>(quantiles), std::max<std::size_t>(count, 2));
    std::vector<std::vector<double>> kept(width);
    for (std::size_t i = 0; i < width; ++i) {
        std::vector<double> sorted = column(values, width, i, rows, count);
        std::sort(sorted.begin(), sorted.end());
        kept[i] = quantilesOf(sorted, K);
    }
    return quantile(std::move(kept));
}

// Finds the run [first, after) of quantiles equal to value. For quantiles 0, 1, 1, 3 there are 3
// steps: value 1 has first 1 and after 3, so it takes (1 + 2) / 2 / 3 = 0.5; value 2 lies halfway
// between places 2 and 3 and gets 2.5 / 3, about 0.83.
double Scaler::quantilePlace(std::size_t feature, double value) const {
    const std::vector<double>& q = quantiles_[feature];
    const auto first = static_cast<std::size_t>(std::lower_bound(q.begin(), q.end(), value) - q.begin());
    const auto after = static_cast<std::size_t>(std::upper_bound(q.begin() + first, q.end(), value) - q.begin());
    const auto steps = double(q.size() - 1);
    if (after == 0) return 0.0;         // below the first quantile
    if (first == q.size()) return 1.0;  // above the last
    if (first < after) return (double(first) + double(after - 1)) / 2.0 / steps;
    // Here value lies strictly between two neighbouring quantiles: first is at least 1, and the
    // divisor is above zero.
    const std::size_t below = first - 1;
    return (double(below) + (value - q[below]) / (q[first] - q[below])) / steps;
}

template <typename Value>
void Scaler::scaleRows(const Value* values, std::size_t rows, float* out) const {
    const std::size_t features = min_.size();
    if (kind_ == Scaling::quantile) {
        for (std::size_t k = 0, i = 0; k < rows * features; ++k, i = i + 1 == features ? 0 : i + 1)
            out[k] = static_cast<float>(std::clamp(quantilePlace(i, double(values[k])), 0.0, 1.0));
        return;
    }
    // A constant feature has no range: its values keep their distance from the minimum.
    std::vector<double> range(features);
    // The 1.0 also avoids dividing zero by zero when a value equals the minimum of a constant
    // feature.
    for (std::size_t i = 0; i < features; ++i) range[i] = max_[i] > min_[i] ? max_[i] - min_[i] : 1.0;
    for (std::size_t k = 0, i = 0; k < rows * features; ++k, i = i + 1 == features ? 0 : i + 1) {
        const double unit = (double(values[k]) - min_[i]) / range[i];
        out[k] = static_cast<float>(std::clamp(unit, 0.0, 1.0));
    }
}

// The template's body is in this source file, so the header's extern declarations rely on these
// two instantiations; another value type needs its own pair.
template void Scaler::scaleRows<float>(const float*, std::size_t, float*) const;
template void Scaler::scaleRows<double>(const double*, std::size_t, float*) const;

}  // namespace artmap_model
