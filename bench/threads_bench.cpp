// One test() at a time on each of 1 or 8 threads, each thread with its own
// network (copies of one generated network, fast-learning thresholds, M = 2):
// networks on separate threads share no data, so the time per call should not
// grow with the thread count. ns_per_call is each thread's own CPU time per
// call, averaged over the threads: time lost to sharing a cache line counts,
// time spent waiting for a core on a busy machine does not.
#include "workload.h"

#include <artmap.h>
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

namespace {

using bench::kModels;
constexpr int kMaxThreads = 8;
const std::vector<int64_t> kNodes = {12, 100};

// The samples and one network per thread for each node count.
struct Networks {
    const bench::Workload* data;
    std::vector<artmap> copies;
};

// Built by the first thread to arrive; the others wait for the static's initialisation.
Networks& networksOf(int nodes) {
    static std::map<int, Networks> built = [] {
        artmap::setVerbosity(0);
        std::map<int, Networks> all;
        for (const int64_t count : kNodes) {
            const bench::Workload& data = bench::workload(2, static_cast<int>(count), bench::Thresholds::fast);
            all.emplace(static_cast<int>(count), Networks{&data, std::vector<artmap>(kMaxThreads, data.net)});
        }
        return all;
    }();
    return built.at(nodes);
}

// Arguments: model index into kModels, committed nodes.
void TestOnThreads(benchmark::State& state) {
    Networks& networks = networksOf(static_cast<int>(state.range(1)));
    const bench::Workload& data = *networks.data;
    artmap& net = networks.copies[state.thread_index()];
    net.setParam("Model", kModels[state.range(0)]);

    int s = 0;
    const double start = bench::threadCpuNs();
    for (auto _ : state) {
        net.test(data.sample(s));
        s = (s + 1) % bench::Workload::sampleCount;
    }
    const double elapsed = bench::threadCpuNs() - start;
    state.SetLabel(kModels[state.range(0)]);
    state.SetItemsProcessed(state.iterations());
    state.counters["ns_per_call"] = benchmark::Counter(elapsed / static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kAvgThreads);
}

BENCHMARK(TestOnThreads)
    ->ArgNames({"model", "nodes"})
    ->ArgsProduct({{0, 1, 2, 3}, kNodes})
    ->Threads(1)
    ->Threads(kMaxThreads)
    ->UseRealTime();

}  // namespace
