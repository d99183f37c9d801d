/*
 * Fits a scaler to a table's values and turns those values into floats in the same row-by-row
 * layout. An enabled scaler does the conversion itself; otherwise each value is only checked
 * against [0, 1] and narrowed.
 */
#include "table_scaling.h"

#include <model/errors.h>
#include <model/numbers.h>

namespace artmap_readers {

artmap_model::Scaler fitScaler(const Table& table, artmap_model::Scaling kind, const std::vector<std::size_t>& rows) {
    return artmap_model::Scaler::fit(kind, table.values.data(), table.features, rows, table.rows());
}

std::vector<float> scaleTable(const artmap_model::Scaler& scaler, const Table& table) {
    std::vector<float> scaled(table.values.size());
    if (scaler.enabled()) {
        scaler.scaleRows(table.values.data(), table.rows(), scaled.data());
        return scaled;
    }
    const auto features = static_cast<std::size_t>(table.features);
    for (std::size_t r = 0; r < table.rows(); ++r) {
        const double* row = table.row(r);
        for (std::size_t i = 0; i < features; ++i) {
            // Checked as the network takes it: a float.
            const auto value = static_cast<float>(row[i]);
            // The check follows the rounding to float, so 1.00000001 becomes 1 and is accepted.
            // The message shows the double that was read.
            if (value < 0.0f || value > 1.0f)
                throw artmap_model::DataError(table.placeOf(r, static_cast<int>(i)) + ": value " +
                                              artmap_model::formatDouble(row[i]) + " outside [0, 1] (scaling is off)");
            scaled[r * features + i] = value;
        }
    }
    return scaled;
}

}  // namespace artmap_readers
