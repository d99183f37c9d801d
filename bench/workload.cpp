/*
 * Builds synthetic networks with matching samples, and times the plain scalar signal pass over
 * them. The Workload constructor draws random boxes, turns them into threshold rows, writes the
 * rows as weight-file text, loads that text into the network, and then draws samples from the same
 * boxes. One random generator serves all these draws in sequence, so adding, dropping or
 * reordering a draw changes whatever is generated after it. ScalarSignalPass reads a workload's
 * rows directly and takes the node count and alpha from its network.
 */
#include "workload.h"

#include "dynamics/passes/signal_pass.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <tuple>

namespace bench {

namespace {

// Fixed, so that the same M, node count and kind give the same network and samples on each run of
// a build and timings stay comparable.
constexpr unsigned kSeed = 12345;

// One winner-take-all learning step of a row toward the input `point`, with the
// library's arithmetic: t + beta * max(0, (1 - t) - A[i]) in double, rounded once.
void learn(float* row, const std::vector<float>& point, float beta) {
    const size_t M = point.size();
    for (size_t i = 0; i < 2 * M; ++i) {
        const float input = i < M ? point[i] : 1.0f - point[i - M];
        const double t = row[i];
        const double d = std::max(0.0, (1.0 - t) - input);
        // With t = 0.3, beta = 0.5 and input 0.5, d is 0.2 and t becomes 0.4. Once 1 - t is at or
        // below the input, d is 0 and the threshold stays, so learning never lowers a threshold.
        row[i] = static_cast<float>(t + static_cast<double>(beta) * d);
    }
}

bool oneMinusFloat(float t) {
    // The inner difference is rounded to float, so a tiny t loses its low bits and fails: for
    // 2^-30, 1 - t rounds to 1 and comes back as 0.
    return t >= 0.0f && t <= 1.0f && 1.0f - (1.0f - t) == t;
}

}  // namespace

const char* thresholdsName(Thresholds kind) {
    return kind == Thresholds::fast ? "fast" : "general";
}

float learningRate(Thresholds kind) {
    return kind == Thresholds::fast ? 1.0f : 0.5f;
}

Workload::Workload(int M, int nodes, Thresholds kind) : M(M), net(M, classes) {
    std::mt19937 rng(kSeed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> instances(1, 10);
    const int twoM = 2 * M;
    // Edges shrink with the node count so that boxes seldom overlap.
    const float maxEdge = 0.2f * std::pow(static_cast<float>(nodes), -1.0f / static_cast<float>(M));

    rows.assign(static_cast<size_t>(nodes) * twoM, 0.0f);
    std::vector<float> lo(M), hi(M), point(M);
    std::vector<float> boxLow(static_cast<size_t>(nodes) * M), boxHigh(boxLow.size());
    std::vector<int> nodeClass(nodes);
    int fastRows = 0;
    for (int j = 0; j < nodes; ++j) {
        float* row = &rows[static_cast<size_t>(j) * twoM];
        for (int i = 0; i < M; ++i) {
            const float center = unit(rng);
            // For 100 nodes and M = 2, maxEdge is 0.2 * 0.1 = 0.02, so half is at most 0.01.
            const float half = 0.5f * maxEdge * unit(rng);
            lo[i] = std::max(0.0f, center - half);
            hi[i] = std::min(1.0f, center + half);
        }
        // newNode on the lower corner, then fast learning of the upper one: the
        // thresholds are 1 - A for the complement codes A of those two inputs.
        for (int i = 0; i < M; ++i) row[i] = 1.0f - lo[i];
        // Not the same as hi[i]: the inner 1 - hi[i] is rounded first, as in the complement code,
        // so the result can differ from hi[i] in its low bits.
        for (int i = 0; i < M; ++i) row[M + i] = 1.0f - (1.0f - hi[i]);
        if (kind == Thresholds::general) {
            // A point at or below lo moves only the lower edge, halfway at beta 0.5: with lo =
            // 0.40 and a point at 0.38, threshold 0.60 becomes 0.61, a lower edge of 0.39. The
            // second point does the same for the upper edge.
            for (int i = 0; i < M; ++i) point[i] = std::max(0.0f, lo[i] - 0.5f * maxEdge * unit(rng));
            learn(row, point, learningRate(kind));
            for (int i = 0; i < M; ++i) point[i] = std::min(1.0f, hi[i] + 0.5f * maxEdge * unit(rng));
            learn(row, point, learningRate(kind));
        }
        // The box the thresholds describe: weights are 1 - thresholds.
        for (int i = 0; i < M; ++i) {
            boxLow[static_cast<size_t>(j) * M + i] = 1.0f - row[i];
            // The upper weight stands for 1 minus the upper edge, so the threshold is the edge
            // itself.
            boxHigh[static_cast<size_t>(j) * M + i] = row[M + i];
        }
        const float center0 = 0.5f * (boxLow[static_cast<size_t>(j) * M] + boxHigh[static_cast<size_t>(j) * M]);
        // A centre of 0.6 gives 2.4 and so class 2; the min keeps a centre of exactly 1 from
        // giving class 4, which does not exist.
        nodeClass[j] = std::min(classes - 1, static_cast<int>(center0 * classes));
        fastRows += std::all_of(row, row + twoM, oneMinusFloat);
    }
    fastRowShare = nodes > 0 ? static_cast<double>(fastRows) / nodes : 1.0;

    std::stringstream file;
    // max_digits10 digits are enough to read a float back unchanged from text; with fewer, the
    // network's thresholds could drift from rows.
    file << std::setprecision(std::numeric_limits<float>::max_digits10) << nodes << '\n';
    for (int j = 0; j < nodes; ++j) {
        const float* row = &rows[static_cast<size_t>(j) * twoM];
        for (int matrix = 0; matrix < 2; ++matrix)
            for (int i = 0; i < twoM; ++i) file << row[i] << ' ';
        file << nodeClass[j] << ' ' << instances(rng) << '\n';
    }
    net.fread(file, "");

    // The max keeps the range valid when nodes is 0, since an upper bound below the lower one is
    // undefined behaviour.
    std::uniform_int_distribution<int> pickNode(0, std::max(0, nodes - 1));
    samples.resize(static_cast<size_t>(sampleCount) * M);
    labels.resize(sampleCount);
    for (int s = 0; s < sampleCount; ++s) {
        const int j = nodes > 0 ? pickNode(rng) : 0;
        for (int i = 0; i < M; ++i) {
            const size_t at = static_cast<size_t>(j) * M + i;
            const float low = nodes > 0 ? boxLow[at] : 0.0f;
            const float high = nodes > 0 ? boxHigh[at] : 1.0f;
            const float margin = 0.1f * (high - low);
            // Uniform over the box widened by a tenth of its edge on each side: a box from 0.4 to
            // 0.5 gives values from 0.39 to 0.51. Without nodes the box is the whole unit
            // interval.
            const float value = low - margin + unit(rng) * (high - low + 2 * margin);
            samples[static_cast<size_t>(s) * M + i] = std::clamp(value, 0.0f, 1.0f);
        }
        labels[s] = nodes > 0 ? nodeClass[j] : 0;
    }
}

void Workload::complementCode(int s, float* A) const {
    const float* a = sample(s);
    for (int i = 0; i < M; ++i) {
        A[i] = a[i];
        A[i + M] = 1.0f - a[i];
    }
}

const Workload& workload(int M, int nodes, Thresholds kind) {
    static std::map<std::tuple<int, int, Thresholds>, Workload> built;
    // try_emplace constructs a Workload in place only when the key is new. Elements of a std::map
    // do not move, so references handed out earlier stay valid as others are added.
    return built.try_emplace({M, nodes, kind}, M, nodes, kind).first->second;
}

// Keeps a reference, so the workload must outlive the pass. H, T and eligible take their size from
// S, which works because S is declared before them.
ScalarSignalPass::ScalarSignalPass(const Workload& data)
    : data(data), A(2 * data.M), S(data.net.getC()), H(S.size()), T(S.size()), eligible(S.size()) {}

int ScalarSignalPass::run(int s) {
    data.complementCode(s, A.data());
    return artmap_dynamics::signalPass_plain(A.data(), {data.rows.data(), 2 * data.M, data.net.getC()},
                                             1.0 - static_cast<double>(data.net.getAlpha()),
                                             static_cast<float>(data.M),
                                             {S.data(), H.data(), T.data(), eligible.data()});
}

double threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

double scalarSignalNsPerNodeFeature(const Workload& data) {
    ScalarSignalPass pass(data);
    // The volatile accesses keep the results in use, so the compiler cannot drop the passes as
    // dead work.
    volatile int sink = 0;
    // CPU time of `passes` passes, cycling over the samples; the clock is read
    // only around the whole batch, since reading it costs as much as a small pass.
    auto timePasses = [&](long passes) {
        const double start = threadCpuNs();
        for (long p = 0; p < passes; ++p) sink = sink + pass.run(static_cast<int>(p % Workload::sampleCount));
        return threadCpuNs() - start;
    };
    long passes = 1;
    double elapsed = timePasses(passes);
    // Quadruples the batch until it takes at least 2 ms, long enough to estimate the time of one
    // pass.
    while (elapsed < 2e6) {
        passes *= 4;
        elapsed = timePasses(passes);
    }
    // Scales the batch to about 10 ms: 64 passes in 2.5 ms become 256. The max keeps the count
    // when the batch already took longer.
    passes = std::max(passes, static_cast<long>(passes * (1e7 / elapsed)));
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) runs.push_back(timePasses(passes));
    // Puts the third smallest of the five times at index 2, so one or two disturbed runs do not
    // decide the result.
    std::nth_element(runs.begin(), runs.begin() + 2, runs.end());
    return runs[2] / (static_cast<double>(passes) * data.net.getC() * 2 * data.M);
}

}  // namespace bench
