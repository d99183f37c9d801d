// The circle-in-the-square problem: points uniform in the unit square, class 1
// inside the centred circle of area 1/2, class 0 outside.
#ifndef ARTMAP_BENCH_CIRCLE_H
#define ARTMAP_BENCH_CIRCLE_H

#include <cstddef>
#include <vector>

namespace bench {

struct CircleRows {
    std::vector<float> features;  // row r at 2r, 2r + 1
    std::vector<int> labels;
    const float* row(long r) const { return &features[2 * static_cast<std::size_t>(r)]; }
};

// `count` rows drawn from a generator seeded with `seed`.
CircleRows circleRows(long count, unsigned seed);

}  // namespace bench

#endif  // ARTMAP_BENCH_CIRCLE_H
