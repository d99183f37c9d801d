// The top-down pass of distributed activation: the F1 signal summed over every node.
#ifndef ARTMAP_DYNAMICS_PASSES_TOP_DOWN_PASS_H
#define ARTMAP_DYNAMICS_PASSES_TOP_DOWN_PASS_H

#include "dynamics/passes/signal_pass.h"

#include <vector>

namespace artmap_dynamics {

// sigma[i] = sum over the nodes j, in node order, of Y_j - tau_ji where that is positive,
// each addition made in double and rounded to float; sigma starts at 0. rows holds the
// top-down thresholds, activation the nodes' Y. Runs the route in force (processor.h): under
// a rounding mode other than to nearest, the plain loop.
void positiveTopDown(const float* activation, SignalRows rows, float* sigma);

// Why every route gives these bits. The vector routes hold one feature's sum in each lane,
// which takes the nodes' terms one by one in node order, as the plain loop does: the term and
// the sum are formed in double lanes and the sum is rounded to float after every addition, so
// every lane holds the plain loop's float at every node. A term that is not positive leaves
// its lane as it was. A node is skipped where no term of its row is positive: Y - tau in
// double is positive exactly when the float Y exceeds the float tau (the difference of two
// floats is never rounded to zero in double), and a NaN on either side gives neither, so such
// a node leaves every sum as it was.

using TopDownPassFn = void (*)(const float* activation, SignalRows rows, float* sigma);
using TopDownRoute = Route<TopDownPassFn>;

// The routes this machine can run, the plain loop first and the fastest last.
std::vector<TopDownRoute> topDownRoutes();

// The plain loop: the exact meaning, and the route of machines without AVX2.
void positiveTopDown_plain(const float* activation, SignalRows rows, float* sigma);

// Features in the lanes of AVX2 registers; only where the processor has AVX2.
void positiveTopDown_avx2(const float* activation, SignalRows rows, float* sigma);

// Features in the lanes of AVX-512 registers; only where the processor has AVX-512.
void positiveTopDown_avx512(const float* activation, SignalRows rows, float* sigma);

}  // namespace artmap_dynamics

#endif  // ARTMAP_DYNAMICS_PASSES_TOP_DOWN_PASS_H
