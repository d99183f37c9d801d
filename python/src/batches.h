// Batches of rows for the networks of artmap._core: the network's own trainBatch and
// testBatch, and the module's calls that run several voters at once.
#ifndef ARTMAP_PYTHON_BATCHES_H
#define ARTMAP_PYTHON_BATCHES_H

#include <model/scaling.h>

#include "network.h"

namespace artmap_python {

using DoubleRows = py::array_t<double, py::array::c_style | py::array::forcecast>;

// A quantile scaling as Python holds it: K x M float64, feature i's quantiles ascending down
// column i; a ValueError for any other shape or for quantiles that decrease.
artmap_model::Scaler quantileScaler(const DoubleRows& quantiles);
DoubleRows quantileArray(const artmap_model::Scaler& scaler);

// Trains on rows of X with their class labels y, in the order given (None: 0 to n - 1; an
// order may repeat or leave out rows), continuing the network's draws.
void trainBatch(Network& self, const FloatRows& X, const py::object& y, const py::object& order);

// Tests every row of X: (outputs (rows, L) float32, getMaxOutputIndex() codes (rows) int32:
// a class, or -1 for a tie, -2 when all outputs are 0).
py::tuple testBatch(Network& self, const FloatRows& X);

// Defines train_networks, test_networks, scale_rows, quantile_rows and fit_quantiles.
void bindBatches(py::module_& m);

}  // namespace artmap_python

#endif
