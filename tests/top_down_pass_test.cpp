// The top-down pass of distributed activation: every route this machine runs, and the
// dispatched pass, give the plain loops' F1 signal bit for bit on random networks of every
// width, with activations and thresholds of every magnitude.
#include <gtest/gtest.h>

#include "dynamics/top_down_pass.h"
#include "float_values.h"
#include "reference/top_down_pass_reference.h"

#include <random>
#include <vector>

namespace {

TEST(TopDownPass, EveryRouteGivesThePlainLoopsBits) {
    std::mt19937 engine(31);
    const auto routes = artmap_dynamics::topDownRoutes();
    for (int round = 0; round < 3000; ++round) {
        const int width = 2 * static_cast<int>(1 + engine() % 40);
        const int nodes = static_cast<int>(engine() % 300);
        // Exactly sized: a read past the last row is a sanitizer error.
        std::vector<float> tau(static_cast<size_t>(width) * nodes), Y(static_cast<size_t>(nodes));
        const bool unitOnly = engine() % 2 == 0;  // as training leaves them, or anything
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (float& t : tau) t = unitOnly ? unit(engine) : anyFloat(engine, 20);
        for (float& y : Y) y = engine() % 4 == 0 ? 0.0f : (unitOnly ? unit(engine) : anyFloat(engine, 20));
        const std::vector<float> expected = referencePositiveTopDown(Y.data(), tau.data(), width, nodes);

        std::vector<artmap_dynamics::TopDownRoute> calls = routes;
        calls.push_back({"dispatched", artmap_dynamics::positiveTopDown});
        for (const auto& route : calls) {
            std::vector<float> sigma(static_cast<size_t>(width), 7.0f);  // the pass must clear it
            route.pass(Y.data(), {tau.data(), width, nodes}, sigma.data());
            for (int i = 0; i < width; ++i)
                ASSERT_EQ(floatBits(sigma[i]), floatBits(expected[i]))
                    << route.name << ", round " << round << ", width " << width << ", nodes " << nodes << ", i " << i;
        }
    }
}

}  // namespace
