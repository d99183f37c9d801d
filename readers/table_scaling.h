// A table's rows and the model's scaling: the ranges fitted from the rows, and the rows scaled.
#ifndef ARTMAP_READERS_TABLE_SCALING_H
#define ARTMAP_READERS_TABLE_SCALING_H

#include <model/scaling.h>

#include <cstddef>
#include <vector>

#include "dataset.h"

namespace artmap_readers {

// The scaling of that kind fitted to the given rows of the table (all rows when rows is empty).
artmap_model::Scaler fitScaler(const Table& table, artmap_model::Scaling kind,
                               const std::vector<std::size_t>& rows = {});

// The table's features scaled, row by row in the table's layout. Values outside the training
// range are clipped into [0, 1]; with scaling off a value outside [0, 1] is a DataError naming
// its place.
std::vector<float> scaleTable(const artmap_model::Scaler& scaler, const Table& table);

}  // namespace artmap_readers

#endif
