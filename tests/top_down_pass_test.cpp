// The top-down pass of distributed activation: every route this machine runs, and the
// dispatched pass, give the plain loops' F1 signal bit for bit on random networks of every
// width, with activations and thresholds of every magnitude.
#include <gtest/gtest.h>

#include "dynamics/top_down_pass.h"
#include "reference/top_down_pass_reference.h"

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

// Values of every kind a network may hold: exact 0, 1 and 0.5, a uniform value, one just
// outside [0, 1], any binade, a subnormal, and the negative of any of them.
float anyValue(std::mt19937& engine) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    float v;
    switch (engine() % 8) {
        case 0: v = 0.0f; break;
        case 1: v = 1.0f; break;
        case 2: v = 0.5f; break;
        case 3: v = std::nextafter(1.0f, 2.0f); break;
        case 4: v = std::ldexp(1.0f + unit(engine), static_cast<int>(engine() % 60) - 40); break;
        case 5: v = std::numeric_limits<float>::denorm_min() * static_cast<float>(1 + engine() % 1000); break;
        default: v = unit(engine); break;
    }
    return engine() % 6 == 0 ? -v : v;
}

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
        for (float& t : tau) t = unitOnly ? unit(engine) : anyValue(engine);
        for (float& y : Y) y = engine() % 4 == 0 ? 0.0f : (unitOnly ? unit(engine) : anyValue(engine));
        const std::vector<float> expected = referencePositiveTopDown(Y.data(), tau.data(), width, nodes);

        std::vector<artmap_dynamics::TopDownRoute> calls = routes;
        calls.push_back({"dispatched", artmap_dynamics::positiveTopDown});
        for (const auto& route : calls) {
            std::vector<float> sigma(static_cast<size_t>(width), 7.0f);  // the pass must clear it
            route.pass(Y.data(), {tau.data(), width, nodes}, sigma.data());
            for (int i = 0; i < width; ++i)
                ASSERT_EQ(bits(sigma[i]), bits(expected[i]))
                    << route.name << ", round " << round << ", width " << width << ", nodes " << nodes << ", i " << i;
        }
    }
}

}  // namespace
