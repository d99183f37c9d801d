#include "dynamics/passes/block_passes.h"

#include <cmath>

namespace artmap_dynamics {

BlockChoiceNodes::BlockChoiceNodes(SignalRows rows, double choiceWeight)
    : weightedSize(static_cast<size_t>(rows.nodes)), floatExact(static_cast<size_t>(rows.nodes)) {
    const float* row = rows.thresholds;
    for (int j = 0; j < rows.nodes; ++j, row += rows.width) {
        // The threshold sum in feature order, each partial sum rounded to float, as the signal
        // pass forms it.
        float size = 0.0f;
        bool exact = true;
        for (int i = 0; i < rows.width; ++i) {
            const float tau = row[i];
            size = static_cast<float>(size + static_cast<double>(tau));
            exact = exact && !std::signbit(tau) && tau <= 1.0f && 1.0f - (1.0f - tau) == tau;
        }
        weightedSize[j] = choiceWeight * size;
        floatExact[j] = exact;
    }
}

double pointBoxBound(float tolerance) {
    // Nothing is below NaN or -inf as a float.
    if (std::isnan(tolerance) || tolerance == -INFINITY) return static_cast<double>(tolerance);
    // The midpoint of tolerance and the float below it (exact in double), taking infinity as
    // 2^128 where the rounding to float overflows; a double rounds below tolerance under it, and
    // at it where the tie goes to the float below.
    const auto wide = [](float v) { return std::isinf(v) ? std::copysign(0x1p128, static_cast<double>(v)) : v; };
    const float below = std::nextafter(tolerance, -INFINITY);
    const double midpoint = (wide(below) + wide(tolerance)) / 2.0;
    return static_cast<float>(midpoint) < tolerance ? std::nextafter(midpoint, INFINITY) : midpoint;
}

std::vector<float> lowestThresholds(SignalRows rows) {
    std::vector<float> lowest(static_cast<size_t>(rows.nodes), INFINITY);
    const float* row = rows.thresholds;
    for (int j = 0; j < rows.nodes; ++j, row += rows.width)
        for (int i = 0; i < rows.width; ++i)
            if (row[i] < lowest[j]) lowest[j] = row[i];
    return lowest;
}

namespace {
// No plain route: the plain twin is the single-row cycle.
RouteTable<BlockPasses> routes(BlockPasses{});
[[maybe_unused]] const bool resolved =
    routes.resolve(ARTMAP_X86_ROUTE(blockPasses_avx2), ARTMAP_X86_ROUTE(blockPasses_avx512));
}  // namespace

std::vector<Route<BlockPasses>> blockRoutes() {
    std::vector<Route<BlockPasses>> vector = routes.machine();
    vector.erase(vector.begin());
    return vector;
}

const BlockPasses& chosenBlockPasses() { return routes.chosen(); }

}  // namespace artmap_dynamics
