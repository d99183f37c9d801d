/*
 * Draws seeded random points and labels each by its squared distance from the square's centre.
 */
#include "circle.h"

#include <cmath>
#include <random>

namespace bench {

CircleRows circleRows(long count, unsigned seed) {
    // Area pi * r^2 = 1/2 gives r^2 of about 0.159; r is about 0.399, so the circle fits inside
    // the square.
    const double radiusSquared = 0.5 / std::acos(-1.0);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    CircleRows rows;
    rows.features.resize(2 * static_cast<size_t>(count));
    rows.labels.resize(static_cast<size_t>(count));
    for (long r = 0; r < count; ++r) {
        const float x = unit(rng);
        const float y = unit(rng);
        rows.features[2 * r] = x;
        rows.features[2 * r + 1] = y;
        const double dx = x - 0.5, dy = y - 0.5;
        rows.labels[r] = dx * dx + dy * dy < radiusSquared ? 1 : 0;
    }
    return rows;
}

}  // namespace bench
