// The winner scan: every route this machine runs, and the dispatched pass, give the plain
// loop's tie list, in order, and set y and Y of every node to 0, on the cases that decide
// the rule and on thousands of random ones full of ties and near ties.
#include <gtest/gtest.h>

#include "dynamics/passes/winner_scan.h"
#include "float_values.h"
#include "pass_routes.h"
#include "reference/winner_scan_reference.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using artmap_dynamics::WinnerScanRoute;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::vector<WinnerScanRoute> routesToCheck() {
    std::vector<WinnerScanRoute> routes = artmap_dynamics::winnerScanRoutes();
    routes.push_back({"dispatched", artmap_dynamics::winnerScan});
    return routes;
}

std::string shown(const std::vector<int>& nodes) {
    std::string s = "{";
    for (int j : nodes) s += std::to_string(j) + " ";
    return s + "}";
}

// Runs every route on outputs sized to the node count, so that a write past them is a
// sanitizer error, and compares the list with the reference's; y and Y must all be 0.
void expectReference(const std::vector<float>& T, const std::vector<unsigned char>& eligible,
                     const std::string& what) {
    const std::vector<int> want = referenceWinnerScan(T, eligible);
    const int nodes = static_cast<int>(T.size());
    for (const WinnerScanRoute& route : routesToCheck()) {
        std::vector<float> y(nodes, 7.0f), Y(nodes, 7.0f);
        std::vector<int> ties(nodes, -7);
        const int tied = route.pass({T.data(), eligible.data(), nodes}, reference::kTolerance,
                                    {y.data(), Y.data(), ties.data()});
        ASSERT_TRUE(tied >= 0 && tied <= nodes) << route.name << ", " << what << ": " << tied << " tied";
        const std::vector<int> got(ties.begin(), ties.begin() + tied);
        ASSERT_EQ(got, want) << route.name << ", " << what << ": " << shown(got) << " instead of " << shown(want);
        for (int j = 0; j < nodes; ++j) {
            ASSERT_EQ(floatBits(y[j]), 0u) << route.name << ", " << what << ", y of node " << j;
            ASSERT_EQ(floatBits(Y[j]), 0u) << route.name << ", " << what << ", Y of node " << j;
        }
    }
}

std::vector<unsigned char> allEligible(size_t nodes) { return std::vector<unsigned char>(nodes, 1); }

TEST(WinnerScan, CasesOfTheRule) {
    const float quarterUp = std::nextafter(0.25f, 1.0f);    // 2^-25 above 0.25: within the tolerance
    const float belowMinusOne = std::nextafter(-1.0f, -2.0f);  // 2^-23 away: outside it
    const float aboveMinusOne = std::nextafter(-1.0f, 0.0f);   // 2^-24 away: within it
    struct Case {
        const char* what;
        std::vector<float> T;
        std::vector<unsigned char> eligible;  // empty: all eligible
        std::vector<int> ties;
    };
    const std::vector<Case> cases = {
        {"no node", {}, {}, {}},
        {"a larger later signal resets the list", {5, 5, 6}, {}, {2}},
        {"a near tie before the maximum is dropped", {0.25f, quarterUp, 0.25f}, {}, {1, 2}},
        {"an ineligible maximum is passed over", {9, 4, 4}, {0, 1, 1}, {1, 2}},
        {"NaN is never chosen and never resets", {kNaN, 2, -kNaN, 2}, {}, {1, 3}},
        {"only NaN", {kNaN, kNaN}, {}, {}},
        {"-0 and +0 tie", {-0.0f, 0.0f, -0.0f}, {}, {0, 1, 2}},
        {"+0 exceeds a negative best", {-1e-8f, 0.0f, -0.0f}, {}, {1, 2}},
        {"nothing above -1: ties with -1", {-1, -2, belowMinusOne, -1}, {}, {0, 3}},
        {"just above -1 resets", {-1, aboveMinusOne, -1}, {}, {1, 2}},
        {"minus infinity never joins", {-kInf, -3}, {}, {}},
        {"infinity does not tie with infinity", {kInf, kInf, 3}, {}, {0}},
        {"exactly the tolerance apart is no tie", {0, -1e-7f}, {}, {0}},
        {"just inside the tolerance ties", {0, std::nextafter(-1e-7f, 0.0f)}, {}, {0, 1}},
        {"the maximum in a tail of five", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}, {}, {12}},
        {"ties across blocks of eight",
         std::vector<float>(17, 0.5f),
         {},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"eligible only in the tail", {9, 9, 9, 9, 9, 9, 9, 9, 3, 3}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, {8, 9}},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> eligible = c.eligible.empty() ? allEligible(c.T.size()) : c.eligible;
        ASSERT_EQ(referenceWinnerScan(c.T, eligible), c.ties) << "reference, " << c.what;
        expectReference(c.T, eligible, c.what);
        if (HasFatalFailure()) return;
    }
}

// A signal that ties or nearly ties with v: v itself, a few floats away, or offset from it
// by up to twice the tolerance either way (and so just inside and just outside it).
float near(float v, std::mt19937& engine) {
    switch (engine() % 4) {
        case 0: return v;
        case 1: {
            float t = v;
            const float toward = engine() % 2 ? kInf : -kInf;
            for (int k = 1 + engine() % 3; k > 0; --k) t = std::nextafter(t, toward);
            return t;
        }
        case 2: {
            std::uniform_real_distribution<double> offset(-2e-7, 2e-7);
            return static_cast<float>(v + offset(engine));
        }
        default: return engine() % 2 ? v - reference::kTolerance : v + reference::kTolerance;
    }
}

// The values the signals of one case gather around: any float of any binade (both signs,
// subnormals, 0), -1 and values at or below it, +-0, NaN of both signs, infinities, and
// signals of the size eligible nodes have (at least M).
float centre(std::mt19937& engine) {
    switch (engine() % 10) {
        case 0: return -1.0f;
        case 1: return -1.0f - static_cast<float>(engine() % 4);
        case 2: return engine() % 2 ? 0.0f : -0.0f;
        case 3: return engine() % 2 ? kNaN : -kNaN;
        case 4: return engine() % 2 ? kInf : -kInf;
        case 5: return static_cast<float>(1 + engine() % 64) + std::uniform_real_distribution<float>(0, 1)(engine);
        default: return anyFloat(engine, 20);
    }
}

TEST(WinnerScan, EveryRouteGivesThePlainLoopsList) {
    std::mt19937 engine(47);
    for (int round = 0; round < 5000; ++round) {
        const int nodes = static_cast<int>(engine() % 301);
        std::vector<float> centres(1 + engine() % 4);
        for (float& c : centres) c = centre(engine);
        const unsigned eligibleInTen = engine() % 11;  // from none to all
        const unsigned outliersIn64 = engine() % 3 == 0 ? 0 : 1 + engine() % 8;
        std::vector<float> T(nodes);
        std::vector<unsigned char> eligible(nodes);
        for (int j = 0; j < nodes; ++j) {
            const float c = centres[engine() % centres.size()];
            T[j] = engine() % 64 < outliersIn64 ? centre(engine) : near(c, engine);
            eligible[j] = engine() % 10 < eligibleInTen;
        }
        expectReference(T, eligible, "round " + std::to_string(round) + ", " + std::to_string(nodes) + " nodes");
        if (HasFatalFailure()) return;
    }
}

// The tie list of one scan.
std::vector<int> tieList(artmap_dynamics::WinnerScanFn scan, const std::vector<float>& T,
                         const std::vector<unsigned char>& eligible) {
    const int nodes = static_cast<int>(T.size());
    std::vector<float> y(nodes), Y(nodes);
    std::vector<int> ties(nodes);
    ties.resize(scan({T.data(), eligible.data(), nodes}, reference::kTolerance, {y.data(), Y.data(), ties.data()}));
    return ties;
}

TEST(WinnerScan, EveryRouteUnderDirectedRoundingGivesThePlainLoopsListInThatMode) {
    std::mt19937 engine(59);
    std::vector<std::vector<float>> signals;
    for (int round = 0; round < 300; ++round) {
        std::vector<float> T(engine() % 301);
        const float c = centre(engine);
        for (float& t : T) t = engine() % 16 == 0 ? centre(engine) : near(c, engine);
        signals.push_back(T);
    }
    underEveryDirectedRounding(artmap_dynamics::winnerScanRoutes(), [&](const std::string& where) {
        for (std::size_t k = 0; k < signals.size(); ++k) {
            const auto eligible = allEligible(signals[k].size());
            ASSERT_EQ(tieList(artmap_dynamics::winnerScan, signals[k], eligible),
                      tieList(artmap_dynamics::winnerScan_plain, signals[k], eligible))
                << where << ", round " << k;
        }
    });
}

}  // namespace
