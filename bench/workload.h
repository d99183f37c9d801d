// Generated networks and samples shared by the benchmark programs.
#ifndef ARTMAP_BENCH_WORKLOAD_H
#define ARTMAP_BENCH_WORKLOAD_H

#include <artmap.h>

#include <vector>

namespace bench {

// The models' names for setParam("Model", ...); benchmarks take an index into this.
inline const char* const kModels[] = {"fuzzy", "default", "ic", "distrib"};

// How the thresholds of a generated network were learned.
//  fast:    as fast learning (beta = 1) and newNode leave them: every threshold is
//           one minus a float input value, the upper half one minus the complement
//           of an input, so 1 - tau is itself a float.
//  general: each box then widened by slow learning (beta = 0.5) toward two points
//           just outside it, which leaves thresholds with no such form.
enum class Thresholds { fast, general };
const char* thresholdsName(Thresholds kind);
// The learning rate that keeps a network's thresholds of their kind in training.
float learningRate(Thresholds kind);

// A network of `nodes` committed boxes around random points, as a trained network
// holds them, with classes in stripes along feature 0 so that neighbouring boxes
// mostly agree, and samples drawn in and just around the boxes with their box's
// class. Top-down rows equal bottom-up rows, as winner-take-all learning leaves them.
struct Workload {
    static constexpr int classes = 4;
    static constexpr int sampleCount = 1024;

    Workload(int M, int nodes, Thresholds kind);

    int M;
    artmap net;                 // loaded from the generated weight file
    std::vector<float> rows;    // a copy of its bottom-up thresholds, node j's row at j * 2M
    std::vector<float> samples; // features of sample s at s * M + i
    std::vector<int> labels;
    double fastRowShare;        // share of rows whose every threshold passes float(1 - float(1 - t)) == t

    const float* sample(int s) const { return &samples[static_cast<size_t>(s) * M]; }
    // Writes sample s complement-coded, as the network codes it: 2M floats, feature i then 1 - it at i + M.
    void complementCode(int s, float* A) const;
};

// Built once per (M, nodes, kind) for the life of the process; not thread-safe.
const Workload& workload(int M, int nodes, Thresholds kind);

// The library's plain scalar signal pass (the route of machines without AVX2) over
// every row of a workload: the reference its faster routes and the whole cycles
// are measured against.
class ScalarSignalPass {
public:
    explicit ScalarSignalPass(const Workload& data);
    // Complement-codes sample s, makes the pass and returns the number of eligible nodes (T >= M).
    int run(int s);

private:
    const Workload& data;
    std::vector<float> A, S, H, T;
    std::vector<unsigned char> eligible;
};

// Nanoseconds of thread CPU time per node-feature of ScalarSignalPass over the
// workload's rows and samples: the median of a few runs of about 10 ms each.
double scalarSignalNsPerNodeFeature(const Workload& data);

// CPU time consumed by the calling thread, in nanoseconds.
double threadCpuNs();

}  // namespace bench

#endif  // ARTMAP_BENCH_WORKLOAD_H
