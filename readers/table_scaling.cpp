#include "table_scaling.h"

#include <model/errors.h>
#include <model/numbers.h>

#include <algorithm>

namespace artmap_readers {

artmap_model::Scaler fitScaler(const Table& table, const std::vector<std::size_t>& rows) {
    std::vector<std::size_t> all;
    if (rows.empty()) {
        all.resize(table.rows());
        for (std::size_t r = 0; r < all.size(); ++r) all[r] = r;
    }
    const std::vector<std::size_t>& used = rows.empty() ? all : rows;
    const auto features = static_cast<std::size_t>(table.features);
    std::vector<float> min(features, 0.0f);
    std::vector<float> max(features, 0.0f);
    for (std::size_t n = 0; n < used.size(); ++n) {
        const float* row = table.row(used[n]);
        for (std::size_t i = 0; i < features; ++i) {
            min[i] = n == 0 ? row[i] : std::min(min[i], row[i]);
            max[i] = n == 0 ? row[i] : std::max(max[i], row[i]);
        }
    }
    return artmap_model::Scaler::minMax(std::move(min), std::move(max));
}

std::vector<float> scaleTable(const artmap_model::Scaler& scaler, const Table& table) {
    std::vector<float> scaled(table.values.size());
    if (scaler.enabled()) {
        scaler.scaleRows(table.values.data(), table.rows(), scaled.data());
        return scaled;
    }
    const auto features = static_cast<std::size_t>(table.features);
    for (std::size_t r = 0; r < table.rows(); ++r) {
        const float* row = table.row(r);
        for (std::size_t i = 0; i < features; ++i) {
            const float value = row[i];
            if (value < 0.0f || value > 1.0f)
                throw artmap_model::DataError(table.placeOf(r, static_cast<int>(i)) + ": value " +
                                              artmap_model::formatFloat(value) + " outside [0, 1] (scaling is off)");
            scaled[r * features + i] = value;
        }
    }
    return scaled;
}

}  // namespace artmap_readers
