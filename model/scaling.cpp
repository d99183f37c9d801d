#include "scaling.h"

#include <algorithm>

namespace artmap_model {

Scaler Scaler::none(int features) {
    Scaler scaler;
    scaler.min_.assign(static_cast<std::size_t>(features), 0.0);
    scaler.max_.assign(static_cast<std::size_t>(features), 1.0);
    return scaler;
}

Scaler Scaler::minMax(std::vector<double> min, std::vector<double> max) {
    Scaler scaler;
    scaler.enabled_ = true;
    scaler.min_ = std::move(min);
    scaler.max_ = std::move(max);
    return scaler;
}

Scaler Scaler::fitMinMax(const double* values, int features, const std::vector<std::size_t>& rows,
                         std::size_t allRows) {
    const auto width = static_cast<std::size_t>(features);
    const std::size_t count = rows.empty() ? allRows : rows.size();
    std::vector<double> min(width, 0.0);
    std::vector<double> max(width, 0.0);
    for (std::size_t n = 0; n < count; ++n) {
        const double* row = values + (rows.empty() ? n : rows[n]) * width;
        for (std::size_t i = 0; i < width; ++i) {
            min[i] = n == 0 ? row[i] : std::min(min[i], row[i]);
            max[i] = n == 0 ? row[i] : std::max(max[i], row[i]);
        }
    }
    return minMax(std::move(min), std::move(max));
}

template <typename Value>
void Scaler::scaleRows(const Value* values, std::size_t rows, float* out) const {
    const std::size_t features = min_.size();
    // A constant feature has no range: its values keep their distance from the minimum.
    std::vector<double> range(features);
    for (std::size_t i = 0; i < features; ++i) range[i] = max_[i] > min_[i] ? max_[i] - min_[i] : 1.0;
    for (std::size_t k = 0, i = 0; k < rows * features; ++k, i = i + 1 == features ? 0 : i + 1) {
        const double unit = (double(values[k]) - min_[i]) / range[i];
        out[k] = static_cast<float>(std::clamp(unit, 0.0, 1.0));
    }
}

template void Scaler::scaleRows<float>(const float*, std::size_t, float*) const;
template void Scaler::scaleRows<double>(const double*, std::size_t, float*) const;

}  // namespace artmap_model
