#include "dynamics/passes/top_down_pass.h"

#include <algorithm>

namespace artmap_dynamics {

// Nodes are the outer loop so that each row is read once, in memory order; every
// component still receives its terms in ascending node order.
void positiveTopDown_plain(const float* activation, SignalRows rows, float* sigma) {
    std::fill(sigma, sigma + rows.width, 0.0f);
    const float* row = rows.thresholds;
    for (int j = 0; j < rows.nodes; ++j, row += rows.width) {
        const double y = activation[j];
        for (int i = 0; i < rows.width; ++i) {
            const double excess = y - row[i];
            if (excess > 0.0) sigma[i] = static_cast<float>(sigma[i] + excess);
        }
    }
}

namespace {
RouteTable<TopDownPassFn> routes(positiveTopDown_plain);
[[maybe_unused]] const bool resolved =
    routes.resolve(ARTMAP_X86_ROUTE(positiveTopDown_avx2), ARTMAP_X86_ROUTE(positiveTopDown_avx512));
}  // namespace

std::vector<TopDownRoute> topDownRoutes() { return routes.machine(); }

void positiveTopDown(const float* activation, SignalRows rows, float* sigma) {
    routes.chosen()(activation, rows, sigma);
}

}  // namespace artmap_dynamics
