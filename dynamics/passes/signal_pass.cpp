#include "dynamics/passes/signal_pass.h"


#include <algorithm>

namespace artmap_dynamics {

namespace {

// One node's match and threshold sums over its row. Each partial sum is rounded
// to float as it is stored, so the order of the features is part of the result.
inline void nodeSums(const float* input, const float* thresholds, int width, float& match, float& size) {
    float s = 0.0f;
    float h = 0.0f;
    for (int i = 0; i < width; ++i) {
        const double threshold = thresholds[i];
        s = static_cast<float>(s + std::min<double>(input[i], 1.0 - threshold));
        h = static_cast<float>(h + threshold);
    }
    match = s;
    size = h;
}

}  // namespace

int signalPass_plain(const float* input, SignalRows rows, double choiceWeight, float threshold, SignalOut out) {
    int eligibleCount = 0;
    const float* row = rows.thresholds;
    for (int j = 0; j < rows.nodes; ++j, row += rows.width) {
        nodeSums(input, row, rows.width, out.match[j], out.size[j]);
        out.signal[j] = static_cast<float>(choiceWeight * out.size[j] + out.match[j]);
        out.eligible[j] = out.signal[j] >= threshold;
        eligibleCount += out.eligible[j];
    }
    return eligibleCount;
}

namespace {
RouteTable<SignalPassFn> routes(signalPass_plain);
[[maybe_unused]] const bool resolved =
    routes.resolve(ARTMAP_X86_ROUTE(signalPass_avx2), ARTMAP_X86_ROUTE(signalPass_avx512));
}  // namespace

std::vector<SignalRoute> signalRoutes() { return routes.machine(); }

int signalPass(const float* input, SignalRows rows, double choiceWeight, float threshold, SignalOut out) {
    return routes.chosen()(input, rows, choiceWeight, threshold, out);
}

}  // namespace artmap_dynamics
