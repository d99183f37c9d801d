// The choice-signal pass alone, each route this machine runs side by side in one run,
// at M = 2, 16, 64 features and 100, 1000, 10000 committed nodes, on the workloads'
// two kinds of thresholds (workload.h): those fast learning leaves (one minus a float),
// which the float lanes take, and general ones (as slow learning leaves them), which
// need the double lanes. Inputs are the workload's samples, complement-coded.
// Reported per node-feature (committed nodes x 2M): s_per_node_feature.
#include "workload.h"

#include "dynamics/passes/signal_pass.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using artmap_dynamics::SignalRoute;
using bench::Thresholds;
using bench::Workload;

// Arguments: route index into signalRoutes(), thresholds kind, M, committed nodes. Routes
// this machine does not run are reported as skipped.
void signalPass(benchmark::State& state) {
    const std::vector<SignalRoute> routes = artmap_dynamics::signalRoutes();
    const size_t route = static_cast<size_t>(state.range(0));
    if (route >= routes.size()) {
        state.SkipWithError("route not supported on this machine");
        return;
    }
    const auto kind = static_cast<Thresholds>(state.range(1));
    const int M = static_cast<int>(state.range(2));
    const Workload& data = bench::workload(M, static_cast<int>(state.range(3)), kind);
    const int width = 2 * M;
    const int nodes = data.net.getC();
    std::vector<float> inputs(static_cast<size_t>(Workload::sampleCount) * width);
    for (int s = 0; s < Workload::sampleCount; ++s) data.complementCode(s, &inputs[static_cast<size_t>(s) * width]);
    std::vector<float> S(nodes), H(nodes), T(nodes);
    std::vector<unsigned char> eligible(nodes);
    const double choiceWeight = 1.0 - static_cast<double>(data.net.getAlpha());
    int s = 0;
    for (auto _ : state) {
        const int count = routes[route].pass(&inputs[static_cast<size_t>(s) * width], {data.rows.data(), width, nodes},
                                             choiceWeight, static_cast<float>(M),
                                             {S.data(), H.data(), T.data(), eligible.data()});
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
        s = (s + 1) % Workload::sampleCount;
    }
    state.SetLabel(std::string(routes[route].name) + ", " + bench::thresholdsName(kind));
    state.SetItemsProcessed(state.iterations());
    state.counters["s_per_node_feature"] = benchmark::Counter(
        static_cast<double>(nodes) * width, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["fast_rows"] = data.fastRowShare;
}

BENCHMARK(signalPass)
    ->ArgNames({"route", "thresholds", "M", "nodes"})
    ->ArgsProduct({{0, 1, 2},
                   {static_cast<int64_t>(Thresholds::fast), static_cast<int64_t>(Thresholds::general)},
                   {2, 16, 64},
                   {100, 1000, 10000}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
