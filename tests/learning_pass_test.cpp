// Distributed learning of the thresholds: every route this machine runs, and the dispatched
// pass, give the plain loops' thresholds bit for bit on random networks of every width, with
// signals and thresholds of every magnitude, updates that overflow and features with no
// F1 signal.
#include <gtest/gtest.h>

#include "dynamics/learning_pass.h"
#include "float_values.h"
#include "reference/learning_pass_reference.h"

#include <random>
#include <vector>

namespace {

TEST(LearningPass, EveryRouteGivesThePlainLoopsBits) {
    std::mt19937 engine(47);
    auto routes = artmap_dynamics::learningRoutes();
    routes.push_back({"dispatched", artmap_dynamics::distributedLearning});
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 3000; ++round) {
        const int width = 2 * static_cast<int>(1 + engine() % 40);
        const int nodes = static_cast<int>(engine() % 200);
        const bool wild = engine() % 2 == 0;
        const auto value = [&] { return wild ? anyFloat(engine, 130) : unit(engine); };
        // Exactly sized: a read or write past the last row is a sanitizer error.
        std::vector<float> bottomUp(static_cast<size_t>(width) * nodes), topDown(bottomUp.size());
        std::vector<float> A(static_cast<size_t>(width)), sigma(A.size()), y(static_cast<size_t>(nodes)), Y(y.size());
        for (float& t : bottomUp) t = value();
        for (float& t : topDown) t = value();
        for (float& a : A) a = value();
        for (float& s : sigma) s = engine() % 4 == 0 ? 0.0f : value();
        for (size_t j = 0; j < y.size(); ++j) {
            y[j] = engine() % 3 == 0 ? 0.0f : value();
            Y[j] = engine() % 3 == 0 ? 0.0f : value();
        }
        const double rate = engine() % 3 == 0 ? 1.0 : static_cast<double>(wild ? anyFloat(engine, 130) : unit(engine));
        std::vector<float> expectedUp = bottomUp, expectedDown = topDown;
        referenceDistributedLearning(A.data(), sigma.data(), y.data(), Y.data(), rate, expectedUp, expectedDown, width,
                                     nodes);
        for (const auto& route : routes) {
            std::vector<float> up = bottomUp, down = topDown;
            route.pass({A.data(), sigma.data(), y.data(), Y.data(), rate}, {up.data(), down.data(), width, nodes});
            for (size_t k = 0; k < up.size(); ++k) {
                ASSERT_EQ(floatBits(up[k]), floatBits(expectedUp[k])) << route.name << " bottom-up, round " << round << ", k " << k;
                ASSERT_EQ(floatBits(down[k]), floatBits(expectedDown[k])) << route.name << " top-down, round " << round << ", k "
                                                                << k;
            }
        }
    }
}

}  // namespace
