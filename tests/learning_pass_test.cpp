// Distributed learning of the thresholds: every route this machine runs, and the dispatched
// pass, give the plain loops' thresholds bit for bit on random networks of every width, with
// signals and thresholds of every magnitude, updates that overflow and features with no
// F1 signal; and on networks shaped like training's, where most nodes learn nothing and the
// routes skip them: small activations, rows or inputs with a sign bit here and there.
#include <gtest/gtest.h>

#include "dynamics/passes/learning_pass.h"
#include "float_values.h"
#include "pass_routes.h"
#include "reference/learning_pass_reference.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

struct Network {
    int width = 0;
    int nodes = 0;
    std::vector<float> bottomUp, topDown, A, sigma, y, Y;
    double rate = 1.0;

    Network(int width, int nodes)
        : width(width),
          nodes(nodes),
          // Exactly sized: a read or write past the last row is a sanitizer error.
          bottomUp(static_cast<size_t>(width) * nodes),
          topDown(bottomUp.size()),
          A(static_cast<size_t>(width)),
          sigma(A.size()),
          y(static_cast<size_t>(nodes)),
          Y(y.size()) {}
};

// Runs every route on a copy of the network and compares each threshold with the reference.
void expectEveryRouteMatches(const Network& n, const std::string& context) {
    auto routes = artmap_dynamics::learningRoutes();
    routes.push_back({"dispatched", artmap_dynamics::distributedLearning});
    std::vector<float> expectedUp = n.bottomUp, expectedDown = n.topDown;
    referenceDistributedLearning(n.A.data(), n.sigma.data(), n.y.data(), n.Y.data(), n.rate, expectedUp, expectedDown,
                                 n.width, n.nodes);
    for (const auto& route : routes) {
        std::vector<float> up = n.bottomUp, down = n.topDown;
        route.pass({n.A.data(), n.sigma.data(), n.y.data(), n.Y.data(), n.rate},
                   {up.data(), down.data(), n.width, n.nodes});
        for (size_t k = 0; k < up.size(); ++k) {
            ASSERT_EQ(floatBits(up[k]), floatBits(expectedUp[k]))
                << route.name << " bottom-up, " << context << ", node " << k / n.width << ", feature " << k % n.width;
            ASSERT_EQ(floatBits(down[k]), floatBits(expectedDown[k]))
                << route.name << " top-down, " << context << ", node " << k / n.width << ", feature " << k % n.width;
        }
    }
}

TEST(LearningPass, EveryRouteGivesThePlainLoopsBits) {
    std::mt19937 engine(47);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 3000; ++round) {
        Network n(2 * static_cast<int>(1 + engine() % 40), static_cast<int>(engine() % 200));
        const bool wild = engine() % 2 == 0;
        const auto value = [&] { return wild ? anyFloat(engine, 130) : unit(engine); };
        for (float& t : n.bottomUp) t = value();
        for (float& t : n.topDown) t = value();
        for (float& a : n.A) a = value();
        for (float& s : n.sigma) s = engine() % 4 == 0 ? 0.0f : value();
        for (size_t j = 0; j < n.y.size(); ++j) {
            n.y[j] = engine() % 3 == 0 ? 0.0f : value();
            n.Y[j] = engine() % 3 == 0 ? 0.0f : value();
        }
        n.rate = engine() % 3 == 0 ? 1.0 : static_cast<double>(wild ? anyFloat(engine, 130) : unit(engine));
        expectEveryRouteMatches(n, "round " + std::to_string(round));
    }
}

// Networks as training leaves them: thresholds in [0, 1], a complement-coded input, and a
// credited activation on a few nodes, mostly below every threshold of its node; each shape
// adds what can make a skipped node learn after all.
struct Shape {
    const char* name;
    double activeShare;    // nodes with y or Y not 0
    float activation;      // the largest y and Y
    double signedShare;    // thresholds with a sign bit: -0 or a small negative value
    double specialShare;   // thresholds that are NaN, +inf or exactly y or Y
    bool signedInput;      // one input feature of -0 or below 0
    double silentFeatures; // features whose sigma is 0 (or -0)
    double rate;
};

const Shape kShapes[] = {
    {"few small activations", 0.25, 0.01f, 0.0, 0.0, false, 0.0, 1.0},
    {"activations above some thresholds", 0.25, 1.0f, 0.0, 0.0, false, 0.1, 0.5},
    {"every node active", 1.0, 0.05f, 0.0, 0.0, false, 0.0, 1.0},
    {"no activation", 0.0, 0.0f, 0.0, 0.0, false, 0.0, 1.0},
    {"thresholds with a sign bit", 0.25, 0.01f, 0.002, 0.0, false, 0.2, 1.0},
    {"most nodes learn, a rare sign bit", 0.9, 1.0f, 0.0005, 0.0, false, 0.1, 1.0},
    {"many thresholds with a sign bit", 0.1, 0.01f, 0.05, 0.0, false, 0.2, 0.25},
    {"input with a sign bit", 0.1, 0.01f, 0.0, 0.0, true, 0.0, 1.0},
    {"NaN, infinite and tied thresholds", 0.3, 0.02f, 0.0, 0.02, false, 0.3, 1.0},
    {"all of these at a large rate", 0.3, 0.5f, 0.01, 0.02, true, 0.3, 1e38},
    {"silent features, negative rate", 0.5, 0.5f, 0.01, 0.0, false, 0.5, -0.75},
};

TEST(LearningPass, SkippedNodesLearnNothingInEveryShapeAndWidth) {
    std::mt19937 engine(48);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto chance = [&](double share) { return unit(engine) < share; };
    const int widths[] = {2, 4, 6, 8, 10, 12, 14, 16, 30, 34, 128, 134};
    // A block of nodes is sorted at once; these counts end blocks short, full and just over.
    const int nodeCounts[] = {1, 3, 63, 64, 65, 130, 700};
    for (const Shape& shape : kShapes) {
        for (int width : widths) {
            for (int nodes : nodeCounts) {
                Network n(width, nodes);
                const int M = width / 2;
                for (int i = 0; i < M; ++i) {
                    n.A[i] = unit(engine);
                    n.A[i + M] = 1.0f - n.A[i];
                }
                if (shape.signedInput) n.A[engine() % width] = engine() % 2 ? -0.0f : -unit(engine);
                for (float& s : n.sigma)
                    s = chance(shape.silentFeatures) ? (engine() % 2 ? 0.0f : -0.0f) : unit(engine);
                for (int j = 0; j < nodes; ++j) {
                    const bool active = chance(shape.activeShare);
                    n.y[j] = active ? shape.activation * unit(engine) : 0.0f;
                    n.Y[j] = active ? shape.activation * unit(engine) : (engine() % 8 == 0 ? -0.0f : 0.0f);
                }
                for (std::vector<float>* matrix : {&n.bottomUp, &n.topDown}) {
                    const std::vector<float>& activation = matrix == &n.bottomUp ? n.y : n.Y;
                    for (size_t k = 0; k < matrix->size(); ++k) {
                        float& t = (*matrix)[k];
                        t = unit(engine);
                        if (chance(shape.signedShare)) t = engine() % 2 ? -0.0f : -0.01f * unit(engine);
                        if (chance(shape.specialShare)) {
                            const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                                                      std::numeric_limits<float>::infinity(), activation[k / width]};
                            t = specials[engine() % 3];
                        }
                    }
                }
                n.rate = shape.rate;
                expectEveryRouteMatches(n, std::string(shape.name) + ", width " + std::to_string(width) + ", " +
                                               std::to_string(nodes) + " nodes");
            }
        }
    }
}

TEST(LearningPass, EveryRouteUnderDirectedRoundingGivesThePlainLoopsBitsInThatMode) {
    std::mt19937 engine(61);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Network> nets;
    for (int round = 0; round < 200; ++round) {
        Network n(2 * static_cast<int>(1 + engine() % 20), static_cast<int>(engine() % 200));
        for (float& t : n.bottomUp) t = unit(engine);
        for (float& t : n.topDown) t = unit(engine);
        for (float& a : n.A) a = unit(engine);
        for (float& s : n.sigma) s = unit(engine);
        for (size_t j = 0; j < n.y.size(); ++j) {
            n.y[j] = engine() % 4 == 0 ? unit(engine) : 0.0f;
            n.Y[j] = n.y[j] * unit(engine);
        }
        n.rate = engine() % 2 ? 1.0 : static_cast<double>(unit(engine));
        nets.push_back(n);
    }
    const auto learnt = [](artmap_dynamics::LearningPassFn pass, const Network& n) {
        std::vector<float> up = n.bottomUp, down = n.topDown;
        pass({n.A.data(), n.sigma.data(), n.y.data(), n.Y.data(), n.rate}, {up.data(), down.data(), n.width, n.nodes});
        return floatBits({&up, &down});
    };
    underEveryDirectedRounding(artmap_dynamics::learningRoutes(), [&](const std::string& where) {
        for (std::size_t k = 0; k < nets.size(); ++k)
            ASSERT_EQ(learnt(artmap_dynamics::distributedLearning, nets[k]),
                      learnt(artmap_dynamics::distributedLearning_plain, nets[k]))
                << where << ", round " << k;
    });
}

}  // namespace
