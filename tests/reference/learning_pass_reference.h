// Distributed learning as plain loops, kept apart from the library as the meaning that every
// fast route is compared with: the reference network's own learning.
#ifndef ARTMAP_TESTS_LEARNING_PASS_REFERENCE_H
#define ARTMAP_TESTS_LEARNING_PASS_REFERENCE_H

#include "artmap_reference.h"

#include <vector>

// Node j's thresholds at [j * width + i]; each update in double, rounded to float, kept only
// when finite; the top-down one only where sigma[i] is not 0.
inline void referenceDistributedLearning(const float* A, const float* sigma, const float* y, const float* Y,
                                         double rate, std::vector<float>& bottomUp, std::vector<float>& topDown,
                                         int width, int nodes) {
    reference::distributedLearning(A, sigma, y, Y, rate, bottomUp.data(), topDown.data(), width, nodes);
}

#endif  // ARTMAP_TESTS_LEARNING_PASS_REFERENCE_H
