/*
 * Applies learnFeature() to each feature of each node, row by row, and passes
 * distributedLearning() calls to whichever route the table has in force.
 */
#include "dynamics/passes/learning_pass.h"

#include <cstddef>

namespace artmap_dynamics {

void distributedLearning_plain(LearningSignals s, LearningRows rows) {
    for (int j = 0; j < rows.nodes; ++j) {
        // Widened before multiplying, so that a large j * width cannot overflow int.
        const std::size_t row = static_cast<std::size_t>(j) * rows.width;
        for (int i = 0; i < rows.width; ++i) learnFeature(s, j, i, rows.bottomUp + row, rows.topDown + row);
    }
}

namespace {
RouteTable<LearningPassFn> routes(distributedLearning_plain);
[[maybe_unused]] const bool resolved =
    routes.resolve(ARTMAP_X86_ROUTE(distributedLearning_avx2), ARTMAP_X86_ROUTE(distributedLearning_avx512));
}  // namespace

std::vector<LearningRoute> learningRoutes() { return routes.machine(); }

void distributedLearning(LearningSignals signals, LearningRows rows) { routes.chosen()(signals, rows); }

}  // namespace artmap_dynamics
