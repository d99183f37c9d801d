// The choice-signal pass over every committed node: the inner loop of every sample.
#ifndef ARTMAP_DYNAMICS_PASSES_SIGNAL_PASS_H
#define ARTMAP_DYNAMICS_PASSES_SIGNAL_PASS_H

#include "dynamics/passes/processor.h"

#include <vector>

namespace artmap_dynamics {

// Rows of `width` thresholds, one per node, node j's at j * width.
// Only the rows of nodes 0 to nodes - 1 are read, and nothing past them.
struct SignalRows {
    const float* thresholds;
    int width;  // 2M
    int nodes;  // C
};

// What the pass writes, one entry per node: S, H, T and the eligibility flag.
struct SignalOut {
    float* match;
    float* size;
    float* signal;
    unsigned char* eligible;
};

// For each node j: S_j = sum_i min(A_i, 1 - tau_ij) and H_j = sum_i tau_ij, each partial sum
// rounded to float in feature order (1 - tau in double); T_j = float(choiceWeight * H_j + S_j);
// eligible when T_j >= threshold. Returns the number of eligible nodes. Runs the route in
// force (processor.h): under a rounding mode other than to nearest, the plain loop.
int signalPass(const float* input, SignalRows rows, double choiceWeight, float threshold, SignalOut out);

// One implementation of the pass; every route gives the same bits as the plain loop.
using SignalPassFn = int (*)(const float* input, SignalRows rows, double choiceWeight, float threshold,
                             SignalOut out);
using SignalRoute = Route<SignalPassFn>;

// The routes this machine can run, the plain loop first and the fastest last.
std::vector<SignalRoute> signalRoutes();

// The plain loop: the exact meaning of the pass, and the route of machines without AVX2.
int signalPass_plain(const float* input, SignalRows rows, double choiceWeight, float threshold, SignalOut out);

// Eight nodes per AVX2 register. Built on x86-64 only, and to be called only where the
// processor has AVX2: reach it through signalRoutes().
int signalPass_avx2(const float* input, SignalRows rows, double choiceWeight, float threshold, SignalOut out);

// Sixteen nodes per AVX-512 register. Built on x86-64 only, and to be called only where the
// processor has AVX-512: reach it through signalRoutes().
int signalPass_avx512(const float* input, SignalRows rows, double choiceWeight, float threshold, SignalOut out);

}  // namespace artmap_dynamics

#endif  // ARTMAP_DYNAMICS_PASSES_SIGNAL_PASS_H
