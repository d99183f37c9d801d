// The choice-signal pass alone, each route this machine runs side by side in one run,
// at M = 2, 16, 64 features and 100, 1000, 10000 committed nodes, on two kinds of
// thresholds: those fast learning leaves (one minus a float), which the float lanes
// take, and general ones (as slow or distributed learning leaves them), which need
// the double lanes.
//
// Rows are boxes around random points, thresholds 1 - lower corner then the upper
// corner (one minus the complement of the upper corner), as training leaves them;
// inputs are complement-coded points inside the boxes. Reported per node-feature
// (committed nodes x 2M): s_per_node_feature.
#include "dynamics/signal_pass.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using artmap_dynamics::SignalRoute;

constexpr int kInputs = 64;

struct Workload {
    int width;
    int nodes;
    std::vector<float> thresholds;  // node j's row at j * width
    std::vector<float> inputs;      // input s at s * width, complement-coded

    Workload(int M, int C, bool general) : width(2 * M), nodes(C) {
        std::mt19937 rng(12345);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<float> low(static_cast<size_t>(C) * M), high(low.size());
        for (size_t n = 0; n < low.size(); ++n) {
            const float center = unit(rng), half = 0.05f * unit(rng);
            low[n] = std::max(0.0f, center - half);
            high[n] = std::min(1.0f, center + half);
        }
        for (int j = 0; j < C; ++j) {
            for (int i = 0; i < M; ++i) thresholds.push_back(1.0f - low[static_cast<size_t>(j) * M + i]);
            for (int i = 0; i < M; ++i) thresholds.push_back(1.0f - (1.0f - high[static_cast<size_t>(j) * M + i]));
        }
        // A learning step that scales thresholds leaves low bits that 1 - tau cannot hold in a float.
        if (general)
            for (float& tau : thresholds) tau *= 0.999f;
        std::uniform_int_distribution<int> pick(0, C - 1);
        for (int s = 0; s < kInputs; ++s) {
            const int j = pick(rng);
            std::vector<float> a(M);
            for (int i = 0; i < M; ++i) {
                const size_t at = static_cast<size_t>(j) * M + i;
                a[i] = low[at] + unit(rng) * (high[at] - low[at]);
            }
            for (int i = 0; i < M; ++i) inputs.push_back(a[i]);
            for (int i = 0; i < M; ++i) inputs.push_back(1.0f - a[i]);
        }
    }
};

// Arguments: route index into signalRoutes(), general thresholds (0 or 1), M, committed nodes.
void signalPass(benchmark::State& state) {
    const std::vector<SignalRoute> routes = artmap_dynamics::signalRoutes();
    const size_t route = static_cast<size_t>(state.range(0));
    if (route >= routes.size()) {
        state.SkipWithError("route not supported on this machine");
        return;
    }
    const bool general = state.range(1) != 0;
    const int M = static_cast<int>(state.range(2));
    const Workload w(M, static_cast<int>(state.range(3)), general);
    std::vector<float> S(w.nodes), H(w.nodes), T(w.nodes);
    std::vector<unsigned char> eligible(w.nodes);
    int s = 0;
    for (auto _ : state) {
        const int count = routes[route].pass(&w.inputs[static_cast<size_t>(s) * w.width],
                                             {w.thresholds.data(), w.width, w.nodes}, 0.99,
                                             static_cast<float>(M), {S.data(), H.data(), T.data(), eligible.data()});
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
        s = (s + 1) % kInputs;
    }
    state.SetLabel(std::string(routes[route].name) + (general ? ", general" : ", fast"));
    state.SetItemsProcessed(state.iterations());
    state.counters["s_per_node_feature"] = benchmark::Counter(
        static_cast<double>(w.nodes) * w.width,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(signalPass)
    ->ArgNames({"route", "general", "M", "nodes"})
    ->ArgsProduct({{0, 1}, {0, 1}, {2, 16, 64}, {100, 1000, 10000}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
