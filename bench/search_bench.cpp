// Training at high baseline vigilance, where the search tries many nodes per
// sample: one pass over 1000, 2000 and 4000 rows of the circle problem in a
// fresh network, for each model at rhobar 0.9 and 1. Reported in milliseconds
// per pass; "nodes" is the committed node count the pass ends with.
#include "circle.h"
#include "workload.h"

#include <artmap.h>
#include <benchmark/benchmark.h>

#include <string>

namespace {

using bench::kModels;

// Arguments: model index into kModels, rhobar in hundredths, rows.
void TrainHighVigilance(benchmark::State& state) {
    artmap::setVerbosity(0);
    const long rows = state.range(2);
    const bench::CircleRows data = bench::circleRows(rows, 1);
    const std::string rhoBar = std::to_string(static_cast<double>(state.range(1)) / 100.0);
    int nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        artmap net(2, 2);
        net.setParam("Model", kModels[state.range(0)]);
        net.setParam("RhoBar", rhoBar);
        state.ResumeTiming();
        for (long r = 0; r < rows; ++r) net.train(data.row(r), data.labels[r]);
        nodes = net.getC();
    }
    state.SetLabel(kModels[state.range(0)]);
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["nodes"] = nodes;
}

BENCHMARK(TrainHighVigilance)
    ->ArgNames({"model", "rhobar", "rows"})
    ->ArgsProduct({{0, 1, 2, 3}, {90, 100}, {1000, 2000, 4000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
