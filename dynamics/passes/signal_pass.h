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

// Why every route gives these bits. The vector routes hold one node in each lane, which adds
// that node's features one by one in feature order, as the plain loop does, so every partial
// sum is rounded at the same place: in double lanes rounded to float after every addition,
// exact for any threshold; or in float lanes, exact where a block's thresholds pass the float
// test. The plain loop adds min(A_i, 1 - tau) with 1 - tau in double. When 1 - tau is a float
// w, min picks one of two floats and the double sum rounded to float equals the float sum
// (double holds more than twice float's precision, so rounding twice is rounding once); the
// same holds for H, always. So the float lanes are exact for a node exactly when 1 - tau is a
// float for every threshold of its row. The test for one threshold: 0 <= tau <= 1 and
// float(1 - float(1 - tau)) == tau. It is exact: for tau in [1/2, 1], 1 - tau is a float
// (Sterbenz), so w = 1 - tau and 1 - w = tau, both exactly; for tau in [0, 1/2),
// w = float(1 - tau) lies in [1/2, 1], so 1 - w is computed exactly (Sterbenz again) and
// equals tau only if w = 1 - tau. Fast learning and newNode leave tau = 1 - a float in
// [0, 1], which always passes. Thresholds outside [0, 1] (negative, -0, above 1, NaN) fail
// it and go to the double lanes. T is formed in double lanes as the plain loop forms it.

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
