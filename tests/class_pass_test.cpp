// The passes class by class: every route this machine runs, and the dispatched passes, give
// the plain loops' class outputs bit for bit and the same credited nodes, for every number of
// classes, classes of every size (empty ones, one that holds nearly every node), and
// activations and counts of every kind.
#include <gtest/gtest.h>

#include "artmap_reference.h"
#include "dynamics/passes/class_pass.h"
#include "float_values.h"
#include "pass_routes.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using artmap_dynamics::ClassedNodes;

std::vector<artmap_dynamics::ClassRoute> everyRoute() {
    auto routes = artmap_dynamics::classRoutes();
    routes.push_back({"dispatched", {artmap_dynamics::classSums, artmap_dynamics::creditedNodes,
                                     artmap_dynamics::keepClass}});
    return routes;
}

// Classes uniform, or one that takes most nodes, or only the lower half in use.
std::vector<int> randomClasses(std::mt19937& engine, int nodes, int classes) {
    const int kind = static_cast<int>(engine() % 3);
    std::vector<int> nodeClass(nodes);
    for (int& k : nodeClass) {
        const int any = static_cast<int>(engine() % classes);
        k = kind == 0 ? any : kind == 1 ? (engine() % 8 ? classes - 1 : any) : any / 2;
    }
    return nodeClass;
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

TEST(ClassPass, ClassSumsGiveThePlainLoopsBits) {
    std::mt19937 engine(19);
    const auto routes = everyRoute();
    for (int round = 0; round < 3000; ++round) {
        const int nodes = static_cast<int>(engine() % (round % 10 == 0 ? 3000 : 300));
        const int classes = 1 + static_cast<int>(engine() % 12);
        const std::vector<int> nodeClass = randomClasses(engine, nodes, classes);
        const bool shares = engine() % 2 == 0;
        std::vector<float> Y(nodes);
        for (float& y : Y) y = activation(engine, shares);
        std::vector<float> expected(classes);
        reference::classSums(Y.data(), nodeClass.data(), nodes, classes, expected.data());
        for (const auto& route : routes) {
            // Exactly sized: a write past the scratch is a sanitizer error.
            std::vector<float> scratch(artmap_dynamics::classSumsScratch(nodes, classes));
            std::vector<float> sums(classes, 7.0f);  // the pass must clear them
            route.pass.classSums(ClassedNodes{Y.data(), nodeClass.data(), nodes, classes}, sums.data(), scratch.data());
            for (int k = 0; k < classes; ++k)
                ASSERT_EQ(floatBits(sums[k]), floatBits(expected[k]))
                    << route.name << ", round " << round << ", " << nodes << " nodes, " << classes << " classes, class "
                    << k;
        }
    }
}

// Up to 300 nodes of up to 12 classes, and one class asked for.
struct ClassCase {
    int nodes;
    int classes;
    std::vector<int> nodeClass;
    int k;

    explicit ClassCase(std::mt19937& engine)
        : nodes(static_cast<int>(engine() % 300)),
          classes(1 + static_cast<int>(engine() % 12)),
          nodeClass(randomClasses(engine, nodes, classes)),
          k(static_cast<int>(engine() % classes)) {}
};

// The credited nodes are those of the class asked for, ascending; the counts are finite
// unless one of any node, credited or not, is infinite or NaN.
TEST(ClassPass, CreditedNodesAreTheClassInOrder) {
    std::mt19937 engine(29);
    const auto routes = everyRoute();
    for (int round = 0; round < 3000; ++round) {
        const ClassCase c(engine);
        const int nodes = c.nodes, k = c.k;
        const std::vector<int>& nodeClass = c.nodeClass;
        std::vector<float> counts(nodes);
        for (float& count : counts) count = static_cast<float>(1 + engine() % 9);
        if (nodes > 0 && engine() % 4 == 0)
            counts[engine() % nodes] = engine() % 2 ? std::numeric_limits<float>::infinity()
                                                    : std::numeric_limits<float>::quiet_NaN();
        std::vector<int> expected;
        bool finite = true;
        for (int j = 0; j < nodes; ++j) {
            if (nodeClass[j] == k) expected.push_back(j);
            finite = finite && std::isfinite(counts[j]);
        }
        for (const auto& route : routes) {
            std::vector<int> found(nodes, -1);  // exactly sized: a write past it is a sanitizer error
            const auto credited = route.pass.creditedNodes(nodeClass.data(), counts.data(), nodes, k, found.data());
            const std::string where = std::string(route.name) + ", round " + std::to_string(round);
            ASSERT_EQ(credited.finiteCounts, finite) << where;
            ASSERT_EQ(std::vector<int>(found.begin(), found.begin() + credited.nodes), expected) << where;
        }
    }
}

// The nodes of the class kept, scaled as the plain loop scales them (overflows and NaNs
// included), and every other node +0, whatever it held.
TEST(ClassPass, KeptClassScaledOthersCleared) {
    std::mt19937 engine(37);
    const auto routes = everyRoute();
    for (int round = 0; round < 3000; ++round) {
        const ClassCase c(engine);
        const int nodes = c.nodes, k = c.k;
        const std::vector<int>& nodeClass = c.nodeClass;
        const double norms[] = {1.0, 3.7, 1e-3, 1e30, 1e300};
        const double norm = norms[engine() % 5];
        std::vector<float> y(nodes);
        for (float& v : y) v = activation(engine, engine() % 2 == 0);
        std::vector<float> expected(nodes);
        for (int j = 0; j < nodes; ++j) expected[j] = nodeClass[j] == k ? static_cast<float>(norm * y[j]) : 0.0f;
        for (const auto& route : routes) {
            std::vector<float> kept = y;
            route.pass.keepClass(nodeClass.data(), nodes, k, norm, kept.data());
            for (int j = 0; j < nodes; ++j)
                ASSERT_EQ(floatBits(kept[j]), floatBits(expected[j])) << route.name << ", round " << round << ", node " << j;
        }
    }
}

// The three passes of one case on one implementation: the class sums' bits, the credited
// nodes and the finite flag, and the kept class's bits.
std::vector<std::uint32_t> classBits(const artmap_dynamics::ClassPasses& passes, const ClassCase& c,
                                     const std::vector<float>& Y, const std::vector<float>& counts, double norm) {
    std::vector<float> sums(c.classes), scratch(artmap_dynamics::classSumsScratch(c.nodes, c.classes));
    passes.classSums(ClassedNodes{Y.data(), c.nodeClass.data(), c.nodes, c.classes}, sums.data(), scratch.data());
    std::vector<int> found(c.nodes);
    const auto credited = passes.creditedNodes(c.nodeClass.data(), counts.data(), c.nodes, c.k, found.data());
    std::vector<float> kept = Y;
    passes.keepClass(c.nodeClass.data(), c.nodes, c.k, norm, kept.data());
    std::vector<std::uint32_t> bits{static_cast<std::uint32_t>(credited.nodes), credited.finiteCounts};
    for (float s : sums) bits.push_back(floatBits(s));
    bits.insert(bits.end(), found.begin(), found.begin() + credited.nodes);
    for (float v : kept) bits.push_back(floatBits(v));
    return bits;
}

TEST(ClassPass, EveryRouteUnderDirectedRoundingGivesThePlainLoopsBitsInThatMode) {
    std::mt19937 engine(41);
    struct Case {
        ClassCase c;
        std::vector<float> Y, counts;
        double norm;
    };
    std::vector<Case> cases;
    for (int round = 0; round < 300; ++round) {
        Case k{ClassCase(engine), {}, {}, 1.0 / 3.0 + static_cast<double>(round)};
        for (int j = 0; j < k.c.nodes; ++j) {
            k.Y.push_back(activation(engine, true));
            k.counts.push_back(static_cast<float>(1 + engine() % 10));
        }
        cases.push_back(k);
    }
    underEveryDirectedRounding(artmap_dynamics::classRoutes(), [&](const std::string& where) {
        const artmap_dynamics::ClassPasses dispatched{artmap_dynamics::classSums, artmap_dynamics::creditedNodes,
                                                      artmap_dynamics::keepClass};
        for (std::size_t k = 0; k < cases.size(); ++k) {
            const Case& c = cases[k];
            ASSERT_EQ(classBits(dispatched, c.c, c.Y, c.counts, c.norm),
                      classBits(artmap_dynamics::classPasses_plain, c.c, c.Y, c.counts, c.norm))
                << where << ", round " << k;
        }
    });
}

}  // namespace
