// The top-down pass of distributed activation: every route this machine runs, and the
// dispatched pass, give the plain loops' F1 signal bit for bit on random networks of every
// width, with activations and thresholds of every magnitude, and with the sparse positive
// terms of real activations.
#include <gtest/gtest.h>

#include "dynamics/passes/top_down_pass.h"
#include "float_values.h"
#include "pass_routes.h"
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
        // Values as training leaves them, or anything; or activations that are shares of one,
        // below nearly every threshold, so that the few nodes with a positive term lie among
        // blocks that have none.
        const int kind = static_cast<int>(engine() % 3);
        const bool unitOnly = kind != 1;
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (float& t : tau) t = unitOnly ? unit(engine) : anyFloat(engine, 20);
        for (float& y : Y) {
            const float value = kind == 0 ? unit(engine) : kind == 1 ? anyFloat(engine, 20) : unit(engine) / nodes;
            y = engine() % 4 == 0 ? 0.0f : value;
        }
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

TEST(TopDownPass, EveryRouteUnderDirectedRoundingGivesThePlainLoopsBitsInThatMode) {
    std::mt19937 engine(37);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    struct Network {
        int width, nodes;
        std::vector<float> tau, Y;
    };
    std::vector<Network> nets;
    for (int round = 0; round < 200; ++round) {
        Network n{2 * static_cast<int>(1 + engine() % 40), static_cast<int>(engine() % 300), {}, {}};
        for (int k = 0; k < n.width * n.nodes; ++k) n.tau.push_back(unit(engine));
        for (int j = 0; j < n.nodes; ++j) n.Y.push_back(round % 2 ? unit(engine) : unit(engine) / n.nodes);
        nets.push_back(n);
    }
    const auto sigmaBits = [](artmap_dynamics::TopDownPassFn pass, const Network& n) {
        std::vector<float> sigma(n.width);
        pass(n.Y.data(), {n.tau.data(), n.width, n.nodes}, sigma.data());
        return floatBits({&sigma});
    };
    underEveryDirectedRounding(artmap_dynamics::topDownRoutes(), [&](const std::string& where) {
        for (std::size_t k = 0; k < nets.size(); ++k)
            ASSERT_EQ(sigmaBits(artmap_dynamics::positiveTopDown, nets[k]),
                      sigmaBits(artmap_dynamics::positiveTopDown_plain, nets[k]))
                << where << ", round " << k;
    });
}

}  // namespace
