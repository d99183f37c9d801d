// Batch testing: testBatch over many rows at 1 thread and at all hardware
// threads (rows/s), and a one-row testBatch beside one test() and reading its
// outputs, which should cost about the same. Fast-learning thresholds. Last, testBatch
// on one thread beside test() row by row over the same rows, in one run, for both kinds
// of thresholds, on the fastest route and on AVX2: the microseconds a row of each and their ratio.
#include "workload.h"

#include <artmap.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using bench::kModels;
// The fixture sizes its result buffers for this many rows, so a testBatch call here may ask for at
// most this many.
constexpr int kBatchRows = 16384;

// Arguments: model index into kModels, M, committed nodes.
class Batch : public benchmark::Fixture {
public:
    using benchmark::Fixture::SetUp;
    using benchmark::Fixture::TearDown;

    // Works on a copy of the workload's network, because workload() hands out one shared instance
    // per size and setParam would otherwise alter it for later cases.
    void SetUp(const benchmark::State& state) override {
        artmap::setVerbosity(0);
        data = &bench::workload(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
                                bench::Thresholds::fast);
        net.emplace(data->net);
        net->setParam("Model", kModels[state.range(0)]);
        // Needs the network in place first, since the buffer holds getL() values for each row.
        outputs.assign(static_cast<size_t>(kBatchRows) * net->getL(), 0.0f);
        best.assign(kBatchRows, 0);
    }
    void TearDown(const benchmark::State&) override { net.reset(); }

protected:
    // kBatchRows rows: the workload's samples over and over.
    const std::vector<float>& batchRows() {
        // Filled once per fixture object and not keyed by M. That holds because TestBatch is
        // registered with a single M and node count; adding sizes there would require clearing
        // rows.
        if (rows.empty())
            for (int r = 0; r < kBatchRows; ++r) {
                const float* sample = data->sample(r % bench::Workload::sampleCount);
                rows.insert(rows.end(), sample, sample + data->M);
            }
        return rows;
    }

    const bench::Workload* data = nullptr;
    std::optional<artmap> net;
    std::vector<float> rows, outputs;
    std::vector<int> best;
};

// Extra argument: threads (0 = all hardware threads).
BENCHMARK_DEFINE_F(Batch, TestBatch)(benchmark::State& state) {
    // Fetched before the loop so that building the rows is not timed.
    const std::vector<float>& all = batchRows();
    const int threads = static_cast<int>(state.range(3));
    for (auto _ : state) net->testBatch(all.data(), kBatchRows, outputs.data(), best.data(), threads);
    state.SetLabel(kModels[state.range(0)]);
    state.SetItemsProcessed(state.iterations() * kBatchRows);
}

BENCHMARK_DEFINE_F(Batch, OneRowTestBatch)(benchmark::State& state) {
    int s = 0;
    for (auto _ : state) {
        net->testBatch(data->sample(s), 1, outputs.data(), best.data());
        s = (s + 1) % bench::Workload::sampleCount;
    }
    state.SetLabel(kModels[state.range(0)]);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_DEFINE_F(Batch, OneTest)(benchmark::State& state) {
    int s = 0;
    for (auto _ : state) {
        net->test(data->sample(s));
        // Copies the results into the same buffers that testBatch fills, so both one-row
        // benchmarks deliver the same data.
        for (int k = 0; k < net->getL(); ++k) outputs[k] = net->getOutput(k);
        best[0] = net->getMaxOutputIndex();
        s = (s + 1) % bench::Workload::sampleCount;
    }
    state.SetLabel(kModels[state.range(0)]);
    state.SetItemsProcessed(state.iterations());
}

// Wall time is used because the main thread's CPU time would miss work done on other threads.
BENCHMARK_REGISTER_F(Batch, TestBatch)
    ->ArgNames({"model", "M", "nodes", "threads"})
    ->ArgsProduct({{0, 1, 2, 3}, {16}, {1000}, {1, 0}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Each ArgsProduct call appends its own cases, so M and nodes stay paired: four models at (2, 12)
// plus four at (16, 1000), eight cases in all.
void oneRowSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"model", "M", "nodes"})
        ->ArgsProduct({{0, 1, 2, 3}, {2}, {12}})
        ->ArgsProduct({{0, 1, 2, 3}, {16}, {1000}})
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
}
BENCHMARK_REGISTER_F(Batch, OneRowTestBatch)->Apply(oneRowSizes);
BENCHMARK_REGISTER_F(Batch, OneTest)->Apply(oneRowSizes);

// Arguments: model index into kModels, M, committed nodes, thresholds (0 fast, 1 general),
// route (0 the fastest, 1 AVX2). Each iteration scores kBatchRows rows both ways; the counters
// are microseconds a row.
void BatchAgainstRowByRow(benchmark::State& state) {
    artmap::setVerbosity(0);
    const char* route = state.range(4) == 0 ? "fastest" : "avx2";
    try {
        artmap::setRoute(route);
    } catch (const MsgException& e) {
        state.SkipWithError(e.msg.c_str());
        return;
    }
    const bench::Thresholds kind = state.range(3) == 0 ? bench::Thresholds::fast : bench::Thresholds::general;
    const bench::Workload& data =
        bench::workload(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)), kind);
    artmap net(data.net);
    net.setParam("Model", kModels[state.range(0)]);
    const int L = net.getL();
    std::vector<float> rows;
    for (int r = 0; r < kBatchRows; ++r) {
        const float* sample = data.sample(r % bench::Workload::sampleCount);
        rows.insert(rows.end(), sample, sample + data.M);
    }
    std::vector<float> outputs(static_cast<size_t>(kBatchRows) * L), batchOutputs(outputs.size());
    std::vector<int> best(kBatchRows), batchBest(kBatchRows);
    using Clock = std::chrono::steady_clock;
    double rowByRowSeconds = 0, batchSeconds = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (int r = 0; r < kBatchRows; ++r) {
            net.test(&rows[static_cast<size_t>(r) * data.M]);
            for (int k = 0; k < L; ++k) outputs[static_cast<size_t>(r) * L + k] = net.getOutput(k);
            best[r] = net.getMaxOutputIndex();
        }
        const Clock::time_point middle = Clock::now();
        net.testBatch(rows.data(), kBatchRows, batchOutputs.data(), batchBest.data(), 1);
        const Clock::time_point end = Clock::now();
        rowByRowSeconds += std::chrono::duration<double>(middle - start).count();
        batchSeconds += std::chrono::duration<double>(end - middle).count();
        benchmark::DoNotOptimize(outputs.data());
        benchmark::DoNotOptimize(batchOutputs.data());
    }
    const double rowsScored = static_cast<double>(state.iterations()) * kBatchRows;
    state.counters["row_us"] = 1e6 * rowByRowSeconds / rowsScored;
    state.counters["batch_us"] = 1e6 * batchSeconds / rowsScored;
    state.counters["ratio"] = rowByRowSeconds / batchSeconds;
    state.SetLabel(std::string(kModels[state.range(0)]) + " " + bench::thresholdsName(kind) + " " + route);
    artmap::setRoute("fastest");
    state.SetItemsProcessed(state.iterations() * kBatchRows);
}
BENCHMARK(BatchAgainstRowByRow)
    ->ArgNames({"model", "M", "nodes", "thresholds", "route"})
    ->ArgsProduct({{0, 1, 2, 3}, {2, 16}, {1000}, {0, 1}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
