// Throughput of train() and test() for each model at M = 2, 16, 64 features and
// 100, 1000, 10000 committed nodes, at trace level 0.
//
// Each network is loaded from a generated weight file, so it holds exactly the
// node count it names: small boxes around random points, as a trained network
// holds, with classes in stripes along feature 0 so that neighbouring boxes
// mostly agree. Samples are drawn in and just around those boxes and carry
// their box's class, so training mostly resonates; the "commits" counter shows
// the share of training samples that committed a node instead.
//
// Reported per sample (the time column and items_per_second) and per
// node-feature, committed nodes x 2M, the size of the one signal pass that every
// call makes: node_features/s and s_per_node_feature.
#include <artmap.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

namespace {

constexpr int kClasses = 4;
// Samples prepared per workload. Training restores the network after each pass
// over them, so it stays near its named size and can never run out of the
// 20000 node slots (at most 10000 + kSamples are committed).
constexpr int kSamples = 1024;
constexpr unsigned kSeed = 12345;
const char* const kModels[] = {"fuzzy", "default", "ic", "distrib"};

// A network of `nodes` committed boxes and samples drawn around them.
struct Workload {
    artmap net;
    std::vector<float> samples;  // features of sample s at s * M + i
    std::vector<int> labels;

    Workload(int M, int nodes) : net(M, kClasses) {
        std::mt19937 rng(kSeed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::uniform_int_distribution<int> instances(1, 10);
        // Edges shrink with the node count so that boxes seldom overlap.
        const float maxEdge = 0.2f * std::pow(static_cast<float>(nodes), -1.0f / static_cast<float>(M));

        std::vector<float> lo(static_cast<size_t>(nodes) * M), hi(lo.size());
        std::vector<int> nodeClass(nodes);
        std::stringstream file;
        file << std::setprecision(std::numeric_limits<float>::max_digits10) << nodes << '\n';
        for (int j = 0; j < nodes; ++j) {
            float* low = &lo[static_cast<size_t>(j) * M];
            float* high = &hi[static_cast<size_t>(j) * M];
            for (int i = 0; i < M; ++i) {
                const float center = unit(rng);
                const float half = 0.5f * maxEdge * unit(rng);
                low[i] = std::max(0.0f, center - half);
                high[i] = std::min(1.0f, center + half);
            }
            nodeClass[j] = std::min(kClasses - 1, static_cast<int>(0.5f * (low[0] + high[0]) * kClasses));
            // A box's weights are its lower corner and the complement of its upper
            // corner; thresholds are 1 - weights. Top-down rows equal bottom-up
            // rows, as winner-take-all learning leaves them.
            for (int matrix = 0; matrix < 2; ++matrix) {
                for (int i = 0; i < M; ++i) file << 1.0f - low[i] << ' ';
                for (int i = 0; i < M; ++i) file << high[i] << ' ';
            }
            file << nodeClass[j] << ' ' << instances(rng) << '\n';
        }
        net.fread(file, "");

        std::uniform_int_distribution<int> pickNode(0, nodes - 1);
        samples.resize(static_cast<size_t>(kSamples) * M);
        labels.resize(kSamples);
        for (int s = 0; s < kSamples; ++s) {
            const int j = pickNode(rng);
            for (int i = 0; i < M; ++i) {
                const size_t at = static_cast<size_t>(j) * M + i;
                const float margin = 0.1f * (hi[at] - lo[at]);
                const float value = lo[at] - margin + unit(rng) * (hi[at] - lo[at] + 2 * margin);
                samples[static_cast<size_t>(s) * M + i] = std::clamp(value, 0.0f, 1.0f);
            }
            labels[s] = nodeClass[j];
        }
    }
};

// Built once per (M, nodes) and shared by every model and benchmark.
const Workload& workload(int M, int nodes) {
    static std::map<std::pair<int, int>, Workload> built;
    return built.try_emplace({M, nodes}, M, nodes).first->second;
}

// Arguments: model index into kModels, M, committed nodes.
class Dynamics : public benchmark::Fixture {
public:
    using benchmark::Fixture::SetUp;
    using benchmark::Fixture::TearDown;

    void SetUp(const benchmark::State& state) override {
        artmap::setVerbosity(0);
        model = kModels[state.range(0)];
        M = static_cast<int>(state.range(1));
        data = &workload(M, static_cast<int>(state.range(2)));
        net.emplace(data->net);
        net->setParam("Model", model);
    }
    void TearDown(const benchmark::State&) override { net.reset(); }

protected:
    // Puts back the network as loaded, discarding what training changed.
    void restore() {
        *net = data->net;
        net->setParam("Model", model);
    }
    const float* sample(int s) const { return &data->samples[static_cast<size_t>(s) * M]; }

    void report(benchmark::State& state, double nodeFeatures) const {
        state.SetLabel(model);
        state.SetItemsProcessed(state.iterations());
        state.counters["node_features/s"] = benchmark::Counter(nodeFeatures, benchmark::Counter::kIsRate);
        state.counters["s_per_node_feature"] =
            benchmark::Counter(nodeFeatures, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    const char* model = nullptr;
    int M = 0;
    const Workload* data = nullptr;
    std::optional<artmap> net;
};

BENCHMARK_DEFINE_F(Dynamics, Train)(benchmark::State& state) {
    const int loadedNodes = data->net.getC();
    double nodeFeatures = 0;
    long commits = 0;
    int s = 0;
    for (auto _ : state) {
        if (s == kSamples) {
            state.PauseTiming();
            commits += net->getC() - loadedNodes;
            restore();
            s = 0;
            state.ResumeTiming();
        }
        nodeFeatures += 2.0 * M * net->getC();
        net->train(sample(s), data->labels[s]);
        ++s;
    }
    commits += net->getC() - loadedNodes;
    report(state, nodeFeatures);
    state.counters["commits"] = benchmark::Counter(static_cast<double>(commits), benchmark::Counter::kAvgIterations);
}

BENCHMARK_DEFINE_F(Dynamics, Test)(benchmark::State& state) {
    int s = 0;
    for (auto _ : state) {
        net->test(sample(s));
        s = (s + 1) % kSamples;
    }
    report(state, 2.0 * M * net->getC() * static_cast<double>(state.iterations()));
}

void sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"model", "M", "nodes"})
        ->ArgsProduct({{0, 1, 2, 3}, {2, 16, 64}, {100, 1000, 10000}})
        ->Unit(benchmark::kMicrosecond);
}

BENCHMARK_REGISTER_F(Dynamics, Train)->Apply(sizes);
BENCHMARK_REGISTER_F(Dynamics, Test)->Apply(sizes);

}  // namespace
