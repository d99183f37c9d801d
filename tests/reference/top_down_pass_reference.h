// The top-down pass as plain loops, kept apart from the library as the meaning that every
// fast route is compared with.
#ifndef ARTMAP_TESTS_TOP_DOWN_PASS_REFERENCE_H
#define ARTMAP_TESTS_TOP_DOWN_PASS_REFERENCE_H

#include <cstddef>
#include <vector>

// sigma[i] = sum over nodes in order of Y[j] - tau[j * width + i] where positive, each sum a float.
inline std::vector<float> referencePositiveTopDown(const float* Y, const float* tau, int width, int nodes) {
    std::vector<float> sigma(static_cast<std::size_t>(width), 0.0f);
    for (int i = 0; i < width; ++i)
        for (int j = 0; j < nodes; ++j) {
            const double excess = static_cast<double>(Y[j]) - tau[static_cast<std::size_t>(j) * width + i];
            if (excess > 0.0) sigma[i] = static_cast<float>(static_cast<double>(sigma[i]) + excess);
        }
    return sigma;
}

#endif  // ARTMAP_TESTS_TOP_DOWN_PASS_REFERENCE_H
