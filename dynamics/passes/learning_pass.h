// Distributed learning of every node's thresholds: the pass of each distributed resonance.
#ifndef ARTMAP_DYNAMICS_PASSES_LEARNING_PASS_H
#define ARTMAP_DYNAMICS_PASSES_LEARNING_PASS_H

#include "dynamics/passes/processor.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace artmap_dynamics {

// Both threshold matrices, rows of `width` floats, node j's at j * width, updated in place.
struct LearningRows {
    float* bottomUp;
    float* topDown;
    int width;  // 2M: even
    int nodes;  // C
};

// What the sample taught: the input A and F1 signal sigma (width each), and each node's
// y and Y.
struct LearningSignals {
    const float* input;
    const float* sigma;
    const float* y;
    const float* Y;
    double rate;  // beta
};

// For node j and feature i, in double and rounded to float, an update that is not finite
// keeping the threshold as it was:
//   bottom-up  tau += rate * max(0, (y_j - tau) - A_i);
//   top-down, where sigma_i != 0: tau += ((max(0, sigma_i - A_i) / sigma_i) * rate) * max(0, Y_j - tau).
// Runs the route in force (processor.h): under a rounding mode other than to nearest, the
// plain loop.
void distributedLearning(LearningSignals signals, LearningRows rows);

// An update that overflows (only inputs far outside [0, 1] or a rate above 1 can make one)
// leaves the threshold as it was: a network never stores an infinity.
inline float finiteOr(float updated, float previous) { return std::isfinite(updated) ? updated : previous; }

// The update of feature i of node j, whose rows start at bottomUp and topDown.
inline void learnFeature(const LearningSignals& s, int j, int i, float* bottomUp, float* topDown) {
    const double up = bottomUp[i];
    const double rise = std::max(0.0, (s.y[j] - up) - s.input[i]);
    bottomUp[i] = finiteOr(static_cast<float>(up + s.rate * rise), bottomUp[i]);

    const double signal = s.sigma[i];
    if (signal != 0.0) {
        const double down = topDown[i];
        const double gain = std::max(0.0, signal - s.input[i]);
        const double excess = std::max(0.0, s.Y[j] - down);
        topDown[i] = finiteOr(static_cast<float>(down + ((gain / signal) * s.rate) * excess), topDown[i]);
    }
}

// Why every route gives these bits. Each update depends on its own threshold, the node's y
// and Y and the feature's A and sigma only, so lanes across features compute exactly what the
// plain loop computes, in the same order of operations, in double lanes rounded to float once
// as the plain loop rounds. Most nodes learn nothing from a sample, and the vector routes
// skip them where that is exact: where the input and a node's thresholds have no sign bit
// set, and y and Y are at most each of the node's bottom-up and top-down thresholds (float
// comparisons, exact), then y - tau <= 0, so (y - tau) - A <= 0 (or NaN) and Y - tau <= 0 in
// double too: each rise and excess is +0, each update adds +0 or -0 to its threshold (or is
// NaN, and not kept), and adding a zero to a threshold that is not -0 gives it back. A node
// with y = Y = 0 learns nothing either, NaN thresholds included (their rise and excess are +0
// as well).

using LearningPassFn = void (*)(LearningSignals signals, LearningRows rows);
using LearningRoute = Route<LearningPassFn>;

// The routes this machine can run, the plain loop first and the fastest last.
std::vector<LearningRoute> learningRoutes();

// The plain loop: the exact meaning, and the route of machines without AVX2.
void distributedLearning_plain(LearningSignals signals, LearningRows rows);

// Features in the lanes of AVX2 registers, nodes that cannot learn skipped; only where the
// processor has AVX2.
void distributedLearning_avx2(LearningSignals signals, LearningRows rows);

// For rows of 2, 4, 8 or 16 floats, groups of sixteen nodes that cannot learn found in AVX-512
// lanes and skipped, the others learnt as in AVX2; only where the processor has AVX-512.
void distributedLearning_avx512(LearningSignals signals, LearningRows rows);

}  // namespace artmap_dynamics

#endif  // ARTMAP_DYNAMICS_PASSES_LEARNING_PASS_H
