// Distributed learning of the thresholds: every route this machine runs, and the dispatched
// pass, give the plain loops' thresholds bit for bit on random networks of every width, with
// signals and thresholds of every magnitude, updates that overflow and features with no
// F1 signal.
#include <gtest/gtest.h>

#include "dynamics/learning_pass.h"
#include "reference/learning_pass_reference.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

std::uint32_t bits(float x) {
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Exact 0, 1 and 0.5, a uniform value, one just outside [0, 1], any binade up to near the
// float range's end (so that updates overflow), a subnormal, and the negatives of these.
float anyValue(std::mt19937& engine) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    float v;
    switch (engine() % 8) {
        case 0: v = 0.0f; break;
        case 1: v = 1.0f; break;
        case 2: v = 0.5f; break;
        case 3: v = std::nextafter(1.0f, 2.0f); break;
        case 4: v = std::ldexp(1.0f + unit(engine), static_cast<int>(engine() % 170) - 40); break;
        case 5: v = std::numeric_limits<float>::denorm_min() * static_cast<float>(1 + engine() % 1000); break;
        default: v = unit(engine); break;
    }
    return engine() % 6 == 0 ? -v : v;
}

TEST(LearningPass, EveryRouteGivesThePlainLoopsBits) {
    std::mt19937 engine(47);
    auto routes = artmap_dynamics::learningRoutes();
    routes.push_back({"dispatched", artmap_dynamics::distributedLearning});
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 3000; ++round) {
        const int width = 2 * static_cast<int>(1 + engine() % 40);
        const int nodes = static_cast<int>(engine() % 200);
        const bool wild = engine() % 2 == 0;
        const auto value = [&] { return wild ? anyValue(engine) : unit(engine); };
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
        const double rate = engine() % 3 == 0 ? 1.0 : static_cast<double>(wild ? anyValue(engine) : unit(engine));
        std::vector<float> expectedUp = bottomUp, expectedDown = topDown;
        referenceDistributedLearning(A.data(), sigma.data(), y.data(), Y.data(), rate, expectedUp, expectedDown, width,
                                     nodes);
        for (const auto& route : routes) {
            std::vector<float> up = bottomUp, down = topDown;
            route.pass({A.data(), sigma.data(), y.data(), Y.data(), rate}, {up.data(), down.data(), width, nodes});
            for (size_t k = 0; k < up.size(); ++k) {
                ASSERT_EQ(bits(up[k]), bits(expectedUp[k])) << route.name << " bottom-up, round " << round << ", k " << k;
                ASSERT_EQ(bits(down[k]), bits(expectedDown[k])) << route.name << " top-down, round " << round << ", k "
                                                                << k;
            }
        }
    }
}

}  // namespace
