// The class outputs of distributed prediction: every route this machine runs, and the
// dispatched pass, give the plain loop's sums bit for bit, for every number of classes,
// classes of every size (empty ones, one that holds nearly every node), and activations of
// every kind.
#include <gtest/gtest.h>

#include "artmap_reference.h"
#include "dynamics/class_sums_pass.h"
#include "float_values.h"

#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using artmap_dynamics::ClassedNodes;

std::vector<artmap_dynamics::ClassSumsRoute> everyRoute() {
    auto routes = artmap_dynamics::classSumsRoutes();
    routes.push_back({"dispatched", artmap_dynamics::classSums});
    return routes;
}

// Activations as distributed activation leaves them (shares of one), or any float: zeros of
// both signs, subnormals, negatives, infinities and NaNs.
float activation(std::mt19937& engine, bool shares) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    if (shares) return unit(engine) * 0x1p-8f;
    switch (engine() % 16) {
        case 0: return std::numeric_limits<float>::infinity();
        case 1: return std::numeric_limits<float>::quiet_NaN();
        case 2: return -0.0f;
        default: return anyFloat(engine, 30);
    }
}

TEST(ClassSumsPass, EveryRouteGivesThePlainLoopsBits) {
    std::mt19937 engine(19);
    const auto routes = everyRoute();
    for (int round = 0; round < 3000; ++round) {
        const int nodes = static_cast<int>(engine() % (round % 10 == 0 ? 3000 : 300));
        const int classes = 1 + static_cast<int>(engine() % 12);
        // Uniform classes, or one that takes most nodes, or only some classes in use.
        const int kind = static_cast<int>(engine() % 3);
        const bool shares = engine() % 2 == 0;
        std::vector<float> Y(nodes);
        std::vector<int> nodeClass(nodes);
        for (int j = 0; j < nodes; ++j) {
            const int any = static_cast<int>(engine() % classes);
            nodeClass[j] = kind == 0 ? any : kind == 1 ? (engine() % 8 ? classes - 1 : any) : any / 2;
            Y[j] = activation(engine, shares);
        }
        std::vector<float> expected(classes);
        reference::classSums(Y.data(), nodeClass.data(), nodes, classes, expected.data());
        for (const auto& route : routes) {
            // Exactly sized: a write past the scratch is a sanitizer error.
            std::vector<float> scratch(artmap_dynamics::classSumsScratch(nodes, classes));
            std::vector<float> sums(classes, 7.0f);  // the pass must clear them
            route.pass(ClassedNodes{Y.data(), nodeClass.data(), nodes, classes}, sums.data(), scratch.data());
            for (int k = 0; k < classes; ++k)
                ASSERT_EQ(floatBits(sums[k]), floatBits(expected[k]))
                    << route.name << ", round " << round << ", " << nodes << " nodes, " << classes << " classes, class "
                    << k;
        }
    }
}

}  // namespace
