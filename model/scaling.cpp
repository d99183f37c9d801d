#include "scaling.h"

#include <algorithm>

namespace artmap_model {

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

void Scaler::scaleRows(const float* values, std::size_t rows, float* out) const {
    const std::size_t features = min_.size();
    // A constant feature has no range: its values keep their distance from the minimum.
    std::vector<double> low(features), range(features);
    for (std::size_t i = 0; i < features; ++i) {
        low[i] = min_[i];
        range[i] = max_[i] > min_[i] ? double(max_[i]) - double(min_[i]) : 1.0;
    }
    for (std::size_t k = 0, i = 0; k < rows * features; ++k, i = i + 1 == features ? 0 : i + 1) {
        const double unit = (double(values[k]) - low[i]) / range[i];
        out[k] = static_cast<float>(std::clamp(unit, 0.0, 1.0));
    }
}

}  // namespace artmap_model
