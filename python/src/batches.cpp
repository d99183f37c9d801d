// Training on and testing the rows of a NumPy array, for one network or for several voters
// at once, with the GIL released and every argument checked before anything changes; the rows
// reach the networks through the model layer's train and answer loops.
#include "batches.h"

#include <model/answers.h>
#include <model/scaling.h>
#include <model/task_pool.h>
#include <model/training.h>

#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace artmap_python {

namespace {

using Int64Vector = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;

std::size_t checkRows(const FloatRows& X, int M) {
    if (X.ndim() != 2) {
        throw py::value_error("X must be a 2-D array (rows x " + std::to_string(M) + " features), got " +
                              std::to_string(X.ndim()) + " dimension(s)");
    }
    if (X.shape(1) != M) {
        throw py::value_error("X has " + std::to_string(X.shape(1)) + " features per row, the network expects " +
                              std::to_string(M));
    }
    if (X.shape(0) > std::numeric_limits<int>::max())
        throw py::value_error("X has more rows than one batch takes (" + std::to_string(X.shape(0)) + ")");
    return static_cast<std::size_t>(X.shape(0));
}

// Refuses NaN and infinity, which would end up in the committed nodes' thresholds.
void checkFinite(const float* values, std::size_t rows, int M) {
    for (std::size_t r = 0; r < rows; ++r) {
        for (int i = 0; i < M; ++i) {
            if (!std::isfinite(values[r * M + i])) {
                throw py::value_error("X holds a non-finite value at row " + std::to_string(r) + ", feature " +
                                      std::to_string(i));
            }
        }
    }
}

constexpr py::ssize_t anyLength = -1;

// A 1-D array of integers of the given length (any sequence NumPy takes), as int64.
Int64Vector integerVector(const py::object& given, py::ssize_t length, const std::string& name) {
    const py::array values = py::array::ensure(given);
    if (!values) throw py::type_error(name + " must be an array of integers");
    const char kind = values.dtype().kind();
    if (values.size() > 0 && kind != 'i' && kind != 'u') {
        throw py::type_error(name + " must hold integers, got dtype " + py::str(values.dtype()).cast<std::string>());
    }
    if (values.ndim() != 1 || (length != anyLength && values.shape(0) != length)) {
        const std::string entries = length == anyLength ? "" : " of " + std::to_string(length) + " entries";
        throw py::value_error(name + " must be a 1-D array" + entries + ", got shape " +
                              py::str(values.attr("shape")).cast<std::string>());
    }
    return Int64Vector::ensure(values);
}

void checkRange(const Int64Vector& values, std::int64_t limit, const std::string& name, const char* what) {
    const std::int64_t* data = values.data();
    for (py::ssize_t r = 0; r < values.shape(0); ++r) {
        if (data[r] < 0 || data[r] >= limit) {
            throw py::value_error(name + "[" + std::to_string(r) + "] = " + std::to_string(data[r]) + " is not a " +
                                  what + " in [0, " + std::to_string(limit) + ")");
        }
    }
}

// The networks of one call: at least one, all of the same dimensions.
void checkNetworks(const std::vector<Network*>& networks) {
    if (networks.empty()) throw py::value_error("networks must hold at least one network");
    for (const Network* network : networks) {
        if (network->M != networks[0]->M || network->L != networks[0]->L)
            throw py::value_error("the networks must have the same dimensions");
    }
}

// Trains each network on the rows of X in its own order (orders[v]; None: 0 to n - 1), on at
// most threads threads. Each network continues its own tie-breaking draws and keeps them, as
// the tool's training does, so that training in several calls equals one call on all the rows
// in order. Every argument is checked before any network trains.
void trainNetworks(const std::vector<Network*>& networks, const FloatRows& X, const py::object& y,
                   const std::vector<py::object>& orders, int threads, int maxNodes) {
    if (maxNodes < 0) throw py::value_error("max_nodes must be 0 (no cap) or a number of nodes");
    checkNetworks(networks);
    if (orders.size() != networks.size())
        throw py::value_error("orders must hold one entry (an order or None) per network");
    const int M = networks[0]->M;
    const std::size_t rows = checkRows(X, M);
    const Int64Vector labels = integerVector(y, static_cast<py::ssize_t>(rows), "y");
    checkRange(labels, networks[0]->L, "y", "class");
    std::vector<std::vector<std::size_t>> sequences(orders.size());
    for (std::size_t v = 0; v < orders.size(); ++v) {
        if (orders[v].is_none()) {
            sequences[v] = artmap_model::allRows(rows);
            continue;
        }
        const std::string name = networks.size() == 1 ? "order" : "orders[" + std::to_string(v) + "]";
        const Int64Vector order = integerVector(orders[v], anyLength, name);
        checkRange(order, static_cast<std::int64_t>(rows), name, "row index");
        sequences[v].assign(order.data(), order.data() + order.shape(0));
    }
    const float* values = X.data();
    const std::vector<int> classes(labels.data(), labels.data() + rows);

    py::gil_scoped_release nogil;
    checkFinite(values, rows, M);
    artmap_model::runTasks(networks.size(), std::max(threads, 1), [&](std::size_t v) {
        Network& network = *networks[v];
        std::lock_guard<std::mutex> guard(network.lock);
        artmap_model::ProgressSink silent;
        try {
            network.draws = artmap_model::trainSequence(network.net, values, classes.data(), sequences[v],
                                                        network.draws, silent, maxNodes);
        } catch (artmap_model::NodeSlotsExhausted& stop) {
            stop.voter = static_cast<int>(v);
            throw;
        }
    });
}

// Tests every row of X on each network, on at most threads threads: (outputs (networks, rows,
// L) float32, getMaxOutputIndex() codes (networks, rows) int32).
py::tuple testNetworks(const std::vector<Network*>& networks, const FloatRows& X, int threads) {
    checkNetworks(networks);
    const int M = networks[0]->M;
    const int L = networks[0]->L;
    const std::size_t rows = checkRows(X, M);
    const auto voters = static_cast<py::ssize_t>(networks.size());
    const auto n = static_cast<py::ssize_t>(rows);
    py::array_t<float> outputs({voters, n, static_cast<py::ssize_t>(L)});
    py::array_t<int> codes({voters, n});
    const float* values = X.data();
    float* out = outputs.mutable_data();
    int* best = codes.mutable_data();
    {
        py::gil_scoped_release nogil;
        checkFinite(values, rows, M);
        // Voters side by side, and the threads left over split each voter's rows.
        const int workers = std::max(1, std::min(threads, static_cast<int>(voters)));
        const int rowThreads = std::max(1, threads / workers);
        artmap_model::runTasks(static_cast<std::size_t>(voters), workers, [&](std::size_t v) {
            std::lock_guard<std::mutex> guard(networks[v]->lock);
            artmap_model::answerRows(networks[v]->net, values, rows, out + v * rows * L, best + v * rows,
                                     rowThreads);
        });
    }
    return py::make_tuple(outputs, codes);
}

using DoubleVector = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Refuses values that no float holds, as the tool's readers do: the network takes floats, and
// min-max ranges beyond them would overflow.
void checkFloatRange(const double* values, std::size_t count, std::size_t features) {
    for (std::size_t k = 0; k < count; ++k) {
        if (!(std::fabs(values[k]) <= std::numeric_limits<float>::max())) {
            throw py::value_error("X holds a value beyond the float range at row " + std::to_string(k / features) +
                                  ", feature " + std::to_string(k % features));
        }
    }
}

template <typename Value>
using ValueRows = py::array_t<Value, py::array::c_style | py::array::forcecast>;

// X (n x M, float32 or float64 as given) scaled in double and clipped into [0, 1], as the tool
// scales its data: one pass in C++ with the GIL released.
template <typename Value>
FloatRows scaledRows(const ValueRows<Value>& X, const artmap_model::Scaler& scaler) {
    const auto features = static_cast<std::size_t>(X.shape(1));
    FloatRows scaled({X.shape(0), X.shape(1)});
    const Value* values = X.data();
    float* out = scaled.mutable_data();
    const auto rows = static_cast<std::size_t>(X.shape(0));
    py::gil_scoped_release nogil;
    if constexpr (std::is_same_v<Value, double>) checkFloatRange(values, rows * features, features);
    scaler.scaleRows(values, rows, out);
    return scaled;
}

// The row indices voter v trains on, every pass after another, as the tool's training orders
// them: shuffled before each pass with seed + v when shuffle is set; otherwise in order for the
// first voter and shuffled with seed v for the others.
py::array_t<std::int64_t> voterOrder(std::size_t rows, int voter, int epochs, bool shuffle, std::uint32_t seed) {
    if (voter < 0 || epochs < 1) throw py::value_error("voter must be at least 0 and epochs at least 1");
    artmap_model::TrainPlan plan;
    plan.epochs = epochs;
    plan.shuffle = shuffle;
    plan.seed = seed;
    const std::vector<std::size_t> sequence = artmap_model::voterSequence(plan, voter, artmap_model::allRows(rows));
    py::array_t<std::int64_t> order(static_cast<py::ssize_t>(sequence.size()));
    std::copy(sequence.begin(), sequence.end(), order.mutable_data());
    return order;
}

void checkScaling(const py::array& X, const py::array& parameter, py::ssize_t length, const char* what) {
    if (X.ndim() != 2 || parameter.ndim() != length || parameter.shape(length - 1) != X.shape(1))
        throw py::value_error(std::string("needs X of n x M values and ") + what);
}

// Min-max with the ranges [low, high] of each feature.
template <typename Value>
FloatRows minMaxRows(const ValueRows<Value>& X, const DoubleVector& low, const DoubleVector& high) {
    checkScaling(X, low, 1, "ranges of M values");
    checkScaling(X, high, 1, "ranges of M values");
    const auto features = static_cast<std::size_t>(X.shape(1));
    return scaledRows(X, artmap_model::Scaler::minMax(std::vector<double>(low.data(), low.data() + features),
                                                      std::vector<double>(high.data(), high.data() + features)));
}

}  // namespace

artmap_model::Scaler quantileScaler(const DoubleRows& quantiles) {
    if (quantiles.ndim() != 2 || quantiles.shape(0) < 2)
        throw py::value_error("quantiles must be a 2-D array of at least 2 quantiles per feature");
    const auto K = static_cast<std::size_t>(quantiles.shape(0));
    const auto features = static_cast<std::size_t>(quantiles.shape(1));
    std::vector<std::vector<double>> columns(features, std::vector<double>(K));
    for (std::size_t k = 0; k < K; ++k)
        for (std::size_t i = 0; i < features; ++i) columns[i][k] = quantiles.data()[k * features + i];
    for (const std::vector<double>& column : columns)
        if (!std::is_sorted(column.begin(), column.end()))
            throw py::value_error("quantiles must not decrease down each feature's column");
    return artmap_model::Scaler::quantile(std::move(columns));
}

DoubleRows quantileArray(const artmap_model::Scaler& scaler) {
    const std::vector<std::vector<double>>& columns = scaler.quantiles();
    const auto K = static_cast<py::ssize_t>(columns.front().size());
    const auto features = static_cast<py::ssize_t>(columns.size());
    DoubleRows kept({K, features});
    for (py::ssize_t i = 0; i < features; ++i)
        for (py::ssize_t k = 0; k < K; ++k) kept.mutable_data()[k * features + i] = columns[i][k];
    return kept;
}

namespace {

template <typename Value>
FloatRows quantileRows(const ValueRows<Value>& X, const DoubleRows& quantiles) {
    checkScaling(X, quantiles, 2, "quantiles of K x M values");
    return scaledRows(X, quantileScaler(quantiles));
}

// The quantiles of each feature of X (n x M) as the tool's quantile scaling keeps them:
// K x M, K = min(n_quantiles, max(n, 2)).
DoubleRows fitQuantiles(const DoubleRows& X, int quantiles) {
    if (X.ndim() != 2) throw py::value_error("fit_quantiles needs X of n x M values");
    if (quantiles < 2) throw py::value_error("n_quantiles must be at least 2");
    const auto rows = static_cast<std::size_t>(X.shape(0));
    const auto features = static_cast<std::size_t>(X.shape(1));
    if (rows == 0) throw py::value_error("fit_quantiles needs at least one row");
    artmap_model::Scaler scaler;
    {
        py::gil_scoped_release nogil;
        checkFloatRange(X.data(), rows * features, features);
        scaler = artmap_model::Scaler::fit(artmap_model::Scaling::quantile, X.data(), static_cast<int>(features), {},
                                           rows, quantiles);
    }
    return quantileArray(scaler);
}

}  // namespace

void trainBatch(Network& self, const FloatRows& X, const py::object& y, const py::object& order) {
    // The network's own slots: it commits at most N - 1 nodes, as the library's trainBatch.
    trainNetworks({&self}, X, y, {order}, 1, self.net.getN() - 1);
}

py::tuple testBatch(Network& self, const FloatRows& X) {
    const py::tuple both = testNetworks({&self}, X, 1);
    // The one network's results, without the leading axis of networks.
    return py::make_tuple(both[0][py::int_(0)], both[1][py::int_(0)]);
}

void bindBatches(py::module_& m) {
    m.def("train_networks", &trainNetworks, py::arg("networks"), py::arg("X"), py::arg("y"), py::arg("orders"),
          py::arg("threads") = 1, py::arg("max_nodes") = 0,
          "Trains each network on the rows of X (n x M) with class labels y in [0, L), in its own order of row "
          "indices (orders[v], or None for 0 to n - 1), on at most `threads` threads; each continues its own "
          "tie-breaking draws (getDraws), so that later calls continue the training sequence. Each network gets "
          "the node slots its rows may need, or with max_nodes > 0 room for that many nodes; a row that needs a "
          "node past them raises NodeCapError (its row, network and nodes as attributes), the rows before it trained.");
    m.def("voter_order", &voterOrder, py::arg("rows"), py::arg("voter"), py::arg("epochs"), py::arg("shuffle"),
          py::arg("seed"),
          "The row indices (int64) that voter `voter` trains on over `epochs` passes of `rows` rows, as "
          "'artmap train' orders them: with shuffle, each pass shuffled with seed + voter (--shuffle SEED); "
          "without, the first voter in row order and voter v shuffled with seed v.");
    // float32 rows are taken as they are; every other dtype as float64.
    const char* scaleHelp =
        "X (n x M) min-max scaled in float64 with the ranges [data_min, data_max] of each feature (a constant "
        "feature keeps its distance from the minimum) and clipped into [0, 1], float32, as the tool scales.";
    m.def("scale_rows", &minMaxRows<float>, py::arg("X").noconvert(), py::arg("data_min"), py::arg("data_max"),
          scaleHelp);
    m.def("scale_rows", &minMaxRows<double>, py::arg("X"), py::arg("data_min"), py::arg("data_max"), scaleHelp);
    const char* quantileHelp =
        "X (n x M) scaled in float64 through the quantiles (K x M, ascending down each column) of each feature: "
        "the place of a value among them, linear between two, over K - 1 (a value equal to a run of quantiles "
        "takes the middle of the run), clipped into [0, 1], float32, as the tool scales.";
    m.def("quantile_rows", &quantileRows<float>, py::arg("X").noconvert(), py::arg("quantiles"), quantileHelp);
    m.def("quantile_rows", &quantileRows<double>, py::arg("X"), py::arg("quantiles"), quantileHelp);
    m.def("fit_quantiles", &fitQuantiles, py::arg("X"), py::arg("n_quantiles") = artmap_model::kQuantiles,
          "The quantiles (K x M, float64) of each feature of X (n x M) that the tool's quantile scaling keeps: "
          "K = min(n_quantiles, max(n, 2)); quantile k is the sorted values' linear interpolation at place "
          "k (n - 1) / (K - 1).");
    m.def("test_networks", &testNetworks, py::arg("networks"), py::arg("X"), py::arg("threads") = 1,
          "Tests every row of X (n x M) on each network, on at most `threads` threads; returns (outputs "
          "(networks, n, L) float32, best-class codes (networks, n) int32).");
}

}  // namespace artmap_python
