// Throughput of train() and test() for each model at M = 2, 16, 64 features and
// 100, 1000, 10000 committed nodes, at trace level 0, on networks whose
// thresholds are of the fast-learning kind and of the general kind (see
// workload.h), beside the plain scalar signal pass over the same thresholds.
//
// Reported per sample (the time column and items_per_second) and per
// node-feature, committed nodes x 2M, the size of the one signal pass that every
// call makes: node_features/s, s_per_node_feature and ns_per_nf (thread CPU time
// of the timed loop). x_scalar is the scalar signal pass's ns_per_nf over the same
// thresholds and samples, measured in the same benchmark right after the loop,
// divided by the cycle's: above 1 the whole cycle beats the bare scalar pass.
// fast_rows is the share of rows whose thresholds are all one minus a float.
// Training restores the network after each pass over the samples, so it stays
// near its named size; the "commits" counter shows the share of training samples
// that committed a node instead of learning.
#include "workload.h"

#include <artmap.h>
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using bench::Thresholds;
using bench::Workload;

using bench::kModels;

void reportPerNodeFeature(benchmark::State& state, const Workload& data, double nodeFeatures, double cpuNs) {
    state.counters["node_features/s"] = benchmark::Counter(nodeFeatures, benchmark::Counter::kIsRate);
    state.counters["s_per_node_feature"] =
        benchmark::Counter(nodeFeatures, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    const double ns = cpuNs / nodeFeatures;
    state.counters["ns_per_nf"] = ns;
    state.counters["x_scalar"] = bench::scalarSignalNsPerNodeFeature(data) / ns;
    state.counters["fast_rows"] = data.fastRowShare;
}

// Arguments: thresholds kind, M, committed nodes.
void ScalarSignal(benchmark::State& state) {
    const auto kind = static_cast<Thresholds>(state.range(0));
    const int M = static_cast<int>(state.range(1));
    const Workload& data = bench::workload(M, static_cast<int>(state.range(2)), kind);
    bench::ScalarSignalPass pass(data);
    int s = 0;
    const double start = bench::threadCpuNs();
    for (auto _ : state) {
        benchmark::DoNotOptimize(pass.run(s));
        s = (s + 1) % Workload::sampleCount;
    }
    const double cpuNs = bench::threadCpuNs() - start;
    state.SetLabel(bench::thresholdsName(kind));
    state.SetItemsProcessed(state.iterations());
    state.counters["ns_per_nf"] = cpuNs / (2.0 * M * data.net.getC() * static_cast<double>(state.iterations()));
    state.counters["fast_rows"] = data.fastRowShare;
}

// Arguments: model index into kModels, thresholds kind, M, committed nodes.
class Dynamics : public benchmark::Fixture {
public:
    using benchmark::Fixture::SetUp;
    using benchmark::Fixture::TearDown;

    void SetUp(const benchmark::State& state) override {
        artmap::setVerbosity(0);
        model = kModels[state.range(0)];
        kind = static_cast<Thresholds>(state.range(1));
        M = static_cast<int>(state.range(2));
        data = &bench::workload(M, static_cast<int>(state.range(3)), kind);
        net.emplace(data->net);
        configure();
    }
    void TearDown(const benchmark::State&) override { net.reset(); }

protected:
    void configure() {
        net->setParam("Model", model);
        net->setBeta(bench::learningRate(kind));
    }
    // Puts back the network as loaded, discarding what training changed.
    void restore() {
        *net = data->net;
        configure();
    }
    void label(benchmark::State& state) const {
        state.SetLabel(std::string(model) + " " + bench::thresholdsName(kind));
        state.SetItemsProcessed(state.iterations());
    }

    const char* model = nullptr;
    Thresholds kind = Thresholds::fast;
    int M = 0;
    const Workload* data = nullptr;
    std::optional<artmap> net;
};

BENCHMARK_DEFINE_F(Dynamics, Train)(benchmark::State& state) {
    const int loadedNodes = data->net.getC();
    double nodeFeatures = 0;
    double pausedNs = 0;
    long commits = 0;
    int s = 0;
    const double start = bench::threadCpuNs();
    for (auto _ : state) {
        if (s == Workload::sampleCount) {
            state.PauseTiming();
            const double pauseStart = bench::threadCpuNs();
            commits += net->getC() - loadedNodes;
            restore();
            s = 0;
            pausedNs += bench::threadCpuNs() - pauseStart;
            state.ResumeTiming();
        }
        nodeFeatures += 2.0 * M * net->getC();
        net->train(data->sample(s), data->labels[s]);
        ++s;
    }
    const double cpuNs = bench::threadCpuNs() - start - pausedNs;
    commits += net->getC() - loadedNodes;
    label(state);
    reportPerNodeFeature(state, *data, nodeFeatures, cpuNs);
    state.counters["commits"] = benchmark::Counter(static_cast<double>(commits), benchmark::Counter::kAvgIterations);
}

BENCHMARK_DEFINE_F(Dynamics, Test)(benchmark::State& state) {
    int s = 0;
    const double start = bench::threadCpuNs();
    for (auto _ : state) {
        net->test(data->sample(s));
        s = (s + 1) % Workload::sampleCount;
    }
    const double cpuNs = bench::threadCpuNs() - start;
    label(state);
    reportPerNodeFeature(state, *data, 2.0 * M * net->getC() * static_cast<double>(state.iterations()), cpuNs);
}

const std::vector<int64_t> kKinds = {static_cast<int64_t>(Thresholds::fast), static_cast<int64_t>(Thresholds::general)};
const std::vector<int64_t> kFeatures = {2, 16, 64};
const std::vector<int64_t> kNodes = {100, 1000, 10000};

BENCHMARK(ScalarSignal)
    ->ArgNames({"thresholds", "M", "nodes"})
    ->ArgsProduct({kKinds, kFeatures, kNodes})
    ->Unit(benchmark::kMicrosecond);

void cycleSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"model", "thresholds", "M", "nodes"})
        ->ArgsProduct({{0, 1, 2, 3}, kKinds, kFeatures, kNodes})
        ->Unit(benchmark::kMicrosecond);
}

BENCHMARK_REGISTER_F(Dynamics, Train)->Apply(cycleSizes);
BENCHMARK_REGISTER_F(Dynamics, Test)->Apply(cycleSizes);

}  // namespace
