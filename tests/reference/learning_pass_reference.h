// Distributed learning as plain loops, kept apart from the library as the meaning that every
// fast route is compared with.
#ifndef ARTMAP_TESTS_LEARNING_PASS_REFERENCE_H
#define ARTMAP_TESTS_LEARNING_PASS_REFERENCE_H

#include <cmath>
#include <cstddef>
#include <vector>

// Node j's thresholds at [j * width + i]; each update in double, rounded to float, kept only
// when finite; the top-down one only where sigma[i] is not 0.
inline void referenceDistributedLearning(const float* A, const float* sigma, const float* y, const float* Y,
                                         double rate, std::vector<float>& bottomUp, std::vector<float>& topDown,
                                         int width, int nodes) {
    const auto positive = [](double x) { return x > 0.0 ? x : 0.0; };
    for (int j = 0; j < nodes; ++j)
        for (int i = 0; i < width; ++i) {
            float& up = bottomUp[static_cast<std::size_t>(j) * width + i];
            const float newUp = static_cast<float>(up + rate * positive((y[j] - static_cast<double>(up)) - A[i]));
            if (std::isfinite(newUp)) up = newUp;
            if (sigma[i] == 0.0f) continue;
            float& down = topDown[static_cast<std::size_t>(j) * width + i];
            const double gain = positive(static_cast<double>(sigma[i]) - A[i]);
            const double factor = (gain / sigma[i]) * rate;
            const float newDown = static_cast<float>(down + factor * positive(Y[j] - static_cast<double>(down)));
            if (std::isfinite(newDown)) down = newDown;
        }
}

#endif  // ARTMAP_TESTS_LEARNING_PASS_REFERENCE_H
