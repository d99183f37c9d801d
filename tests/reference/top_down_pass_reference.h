// The top-down pass as plain loops, kept apart from the library as the meaning that every
// fast route is compared with: the reference network's own pass.
#ifndef ARTMAP_TESTS_TOP_DOWN_PASS_REFERENCE_H
#define ARTMAP_TESTS_TOP_DOWN_PASS_REFERENCE_H

#include "artmap_reference.h"

#include <cstddef>
#include <vector>

// sigma[i] = sum over nodes in order of Y[j] - tau[j * width + i] where positive, each sum a float.
inline std::vector<float> referencePositiveTopDown(const float* Y, const float* tau, int width, int nodes) {
    std::vector<float> sigma(static_cast<std::size_t>(width), 0.0f);
    reference::positiveTopDown(Y, tau, width, nodes, sigma.data());
    return sigma;
}

#endif  // ARTMAP_TESTS_TOP_DOWN_PASS_REFERENCE_H
