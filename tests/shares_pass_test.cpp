// The passes of distributed activation: every route this machine runs, and the dispatched
// passes, give the plain loops' point boxes, total, shares and normalised activation bit for
// bit, on random nodes with signals, powers and counts of every magnitude.
#include <gtest/gtest.h>

#include "artmap_reference.h"
#include "dynamics/passes/shares_pass.h"
#include "float_values.h"
#include "pass_routes.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using artmap_dynamics::CostInputs;
using artmap_dynamics::SharePasses;

// Given to the reference and the routes alike as the bound a point box's cost must stay under. It
// is a float, so PointBoxesAtTheTolerance widens it to double before adding it to 0.5.
constexpr float kTolerance = 1e-7f;

std::vector<artmap_dynamics::SharesRoute> everyRoute() {
    auto routes = artmap_dynamics::sharesRoutes();
    routes.push_back({"dispatched", SharePasses{artmap_dynamics::pointBoxes, artmap_dynamics::inverseCostTotal,
                                                artmap_dynamics::costShares, artmap_dynamics::weightedSum,
                                                artmap_dynamics::scaleActivation}});
    return routes;
}

// One random case: signals near the largest (point boxes and small costs), anywhere in [0, largest],
// or of any magnitude and sign; powers mostly the default 1.
struct Case {
    int nodes;
    double largest;
    double power;
    std::vector<float> signal;
    std::vector<unsigned char> eligible;
    std::vector<float> counts;
    float scale;  // a credit assignment's float reciprocal

    explicit Case(std::mt19937& engine) {
        nodes = static_cast<int>(engine() % 300);
        const int M = 1 + static_cast<int>(engine() % 40);
        largest = (2.0 - 0.001) * M;
        const double powers[] = {1.0, 1.0, 1.0, 0.5, 2.0, 3.0, -1.0, 40.0};
        power = powers[engine() % 8];
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const int kind = static_cast<int>(engine() % 3);
        for (int j = 0; j < nodes; ++j) {
            const float nearTop =
                static_cast<float>(largest) - std::ldexp(unit(engine), -static_cast<int>(engine() % 30));
            signal.push_back(kind == 0 ? nearTop : kind == 1 ? static_cast<float>(largest) * unit(engine)
                                                             : anyFloat(engine, 60));
            eligible.push_back(engine() % 5 != 0);
            counts.push_back(engine() % 2 ? static_cast<float>(1 + engine() % 10) : anyFloat(engine, 10));
        }
        scale = anyFloat(engine, 20);
    }

    // The result points into this case's vectors, so it must not outlive the case or a change of
    // their size.
    CostInputs inputs() const { return {signal.data(), eligible.data(), nodes, largest, power}; }
};

// Compares bits, not values: -0 differs from +0, and a NaN equals itself only with the same sign
// and payload. actual must be at least as long as expected. A failed ASSERT leaves this helper
// alone, and the calling test goes on.
void expectSameBits(const std::vector<float>& actual, const std::vector<float>& expected, const std::string& what) {
    for (size_t j = 0; j < expected.size(); ++j)
        ASSERT_EQ(floatBits(actual[j]), floatBits(expected[j])) << what << ", node " << j;
}

TEST(SharesPass, EveryRouteGivesThePlainLoopsBits) {
    std::mt19937 engine(47);
    const auto routes = everyRoute();
    for (int round = 0; round < 3000; ++round) {
        const Case c(engine);
        const int n = c.nodes;
        std::vector<unsigned char> expectedBoxes(n);
        const int expectedCount = reference::pointBoxes(c.signal.data(), c.eligible.data(), n, c.largest, kTolerance,
                                                        expectedBoxes.data());
        const float expectedTotal =
            reference::inverseCostTotal(c.signal.data(), c.eligible.data(), n, c.largest, c.power);
        std::vector<float> expectedShares(n), expectedY(n), expectedCountedY(n);
        reference::costShares(c.signal.data(), c.eligible.data(), n, c.largest, c.power, expectedTotal,
                              expectedShares.data());
        reference::normaliseActivation(expectedShares.data(), nullptr, n, expectedY.data());
        reference::normaliseActivation(expectedShares.data(), c.counts.data(), n, expectedCountedY.data());
        std::vector<float> expectedScaledY(n);
        for (int j = 0; j < n; ++j)
            expectedScaledY[j] = float(double(c.counts[j]) * double(expectedShares[j]) * double(c.scale));

        for (const auto& route : routes) {
            const std::string where = std::string(route.name) + ", round " + std::to_string(round);
            std::vector<unsigned char> boxes(n, 7);
            ASSERT_EQ(route.pass.pointBoxes(c.inputs(), kTolerance, boxes.data()), expectedCount) << where;
            ASSERT_EQ(boxes, expectedBoxes) << where;

            std::vector<double> powered(n, 0.0);
            ASSERT_EQ(floatBits(route.pass.inverseCostTotal(c.inputs(), powered.data())), floatBits(expectedTotal))
                << where;
            std::vector<float> shares(n, 7.0f), Y(n, 7.0f), countedY(n, 7.0f);
            route.pass.costShares(c.eligible.data(), powered.data(), expectedTotal, n, shares.data());
            expectSameBits(shares, expectedShares, where + ", shares");
            route.pass.normaliseActivation(shares.data(), nullptr, n, Y.data());
            expectSameBits(Y, expectedY, where + ", Y");
            route.pass.normaliseActivation(shares.data(), c.counts.data(), n, countedY.data());
            expectSameBits(countedY, expectedCountedY, where + ", Y with counts");
            // As credit assignment scales them: by a float.
            std::vector<float> scaledY(n, 7.0f);
            route.pass.scaleActivation(shares.data(), c.counts.data(), c.scale, n, scaledY.data());
            expectSameBits(scaledY, expectedScaledY, where + ", Y scaled");
        }
    }
}

// Long totals of reciprocals that are powers of two, or three times one: the total passes
// through many binades, and steps land exactly halfway between floats, where the rounding
// goes by the total's last bit.
TEST(SharesPass, LongTotalsThroughTiesAndNewBinades) {
    std::mt19937 engine(11);
    const auto routes = everyRoute();
    for (int round = 0; round < 300; ++round) {
        const int n = 16 + static_cast<int>(engine() % 3000);
        const int spread = 1 + static_cast<int>(engine() % 40);
        std::vector<float> signal(n);
        std::vector<unsigned char> eligible(n);
        for (int j = 0; j < n; ++j) {
            // cost = 4 - T = 2^k or 3 2^k, exactly
            const float cost = std::ldexp(engine() % 4 ? 1.0f : 3.0f, static_cast<int>(engine() % spread) - 8);
            signal[j] = 4.0f - cost;
            eligible[j] = engine() % 8 != 0;
        }
        const CostInputs in{signal.data(), eligible.data(), n, 4.0, 1.0};
        const float expected = reference::inverseCostTotal(signal.data(), eligible.data(), n, 4.0, 1.0);
        for (const auto& route : routes) {
            std::vector<double> powered(n);
            ASSERT_EQ(floatBits(route.pass.inverseCostTotal(in, powered.data())), floatBits(expected))
                << route.name << ", round " << round;
        }
    }
}

// Steps whose double sum t + r rounds onto a midpoint between floats, which the float then
// breaks by the last bit of t: two large reciprocals make a total t near 2^21, whose floats lie
// 2^-3 apart, and later ones are r = 2^-4 (1 - 2^-31), below the midpoint by less than half
// the double spacing there. Some totals are odd multiples of 2^-3, and round up.
TEST(SharesPass, DoubleSumsRoundedOntoMidpoints) {
    const double largest = 0x1p-20 + 0x1p-27;
    const float nearMidpoint = -(16.0f - 0x1p-20f);  // cost 16 + 2^-27
    for (int shift = 0; shift < 16; ++shift) {
        const int n = 400;
        std::vector<float> signal(n, nearMidpoint);
        std::vector<unsigned char> eligible(n, 1);
        signal[0] = 0.0f;
        signal[1] = -static_cast<float>(shift) * 0x1p-30f;
        for (int j = 2; j < 200; ++j) eligible[j] = 0;
        const CostInputs in{signal.data(), eligible.data(), n, largest, 1.0};
        const float expected = reference::inverseCostTotal(signal.data(), eligible.data(), n, largest, 1.0);
        for (const auto& route : everyRoute()) {
            std::vector<double> powered(n);
            EXPECT_EQ(floatBits(route.pass.inverseCostTotal(in, powered.data())), floatBits(expected))
                << route.name << ", shift " << shift;
        }
    }
}

// Every route gives the plain loop's weighted sum of the terms, without counts and with them.
void expectPlainWeightedSums(const std::vector<artmap_dynamics::SharesRoute>& routes, const std::vector<float>& terms,
                             const std::vector<float>& counts, const std::string& where) {
    const int n = static_cast<int>(terms.size());
    const double expected = reference::weightedSum(terms.data(), nullptr, n);
    const double expectedCounted = reference::weightedSum(terms.data(), counts.data(), n);
    for (const auto& route : routes) {
        ASSERT_EQ(route.pass.weightedSum(terms.data(), nullptr, n), expected) << route.name << ", " << where;
        ASSERT_EQ(route.pass.weightedSum(terms.data(), counts.data(), n), expectedCounted) << route.name << ", " << where;
    }
}

// Sums whose order matters: terms whose magnitudes lie far apart, which no order-free sum may
// take, beside terms close enough that every order gives the same double.
TEST(SharesPass, WeightedSumsKeepNodeOrder) {
    std::mt19937 engine(5);
    const auto routes = everyRoute();
    for (int round = 0; round < 2000; ++round) {
        const int n = 1 + static_cast<int>(engine() % 200);
        const int spread = static_cast<int>(engine() % 60);
        std::vector<float> terms(n), counts(n);
        std::uniform_real_distribution<float> unit(0.5f, 1.0f);
        for (int j = 0; j < n; ++j) {
            terms[j] = std::ldexp(unit(engine), -static_cast<int>(engine() % (spread + 1)));
            counts[j] = engine() % 2 ? static_cast<float>(1 + engine() % 4) : unit(engine);
        }
        ASSERT_NO_FATAL_FAILURE(expectPlainWeightedSums(routes, terms, counts, "spread " + std::to_string(spread)));
    }
}

// Long sums whose terms are powers of two times 1, 3 or 5, most of them near the last place of
// the sum: steps land exactly halfway between doubles, where the rounding goes by the parity
// of the sum so far, and a few large terms carry the sum into new binades.
TEST(SharesPass, LongWeightedSumsThroughTiesAndNewBinades) {
    std::mt19937 engine(23);
    const auto routes = everyRoute();
    for (int round = 0; round < 300; ++round) {
        const int n = 1 + static_cast<int>(engine() % 3000);
        const int nearLastPlace = 48 + static_cast<int>(engine() % 8);
        std::vector<float> terms(n), counts(n);
        for (int j = 0; j < n; ++j) {
            const int exponent = j == 0 || engine() % 64 == 0 ? -static_cast<int>(engine() % 4)
                                                               : -nearLastPlace - static_cast<int>(engine() % 8);
            terms[j] = std::ldexp(engine() % 2 ? 1.0f : 3.0f, exponent);
            counts[j] = static_cast<float>(1 + 2 * (engine() % 3));
        }
        ASSERT_NO_FATAL_FAILURE(expectPlainWeightedSums(routes, terms, counts, "round " + std::to_string(round)));
    }
}

// A negative term that takes the sum below its binade, where later small terms round to a
// finer last place: 64 after many terms, then 63 and terms of 5/4 of a unit of 63's last
// place, which round to one unit each there, and would round to a coarser unit each at 64.
TEST(SharesPass, WeightedSumsFallingIntoTheBinadeBelow) {
    std::vector<float> terms(512, 0.25f);
    terms[256] = -1.0f;
    for (int j = 257; j < 512; ++j) terms[j] = 5.0f * 0x1p-49f;
    expectPlainWeightedSums(everyRoute(), terms, std::vector<float>(terms.size(), 1.0f), "a binade down");
}

// A box is a cost strictly below the tolerance, NaN never; ineligible nodes never.
TEST(SharesPass, PointBoxesAtTheTolerance) {
    const double largest = 0.5 + static_cast<double>(kTolerance);  // exact: the cost of 0.5f is the tolerance
    // One float above 0.5 adds about 5.96e-8 to the signal, which leaves a cost of about 4.04e-8,
    // under the tolerance.
    const float below = std::nextafter(0.5f, 1.0f);
    const std::vector<float> signal = {0.5f, below, std::numeric_limits<float>::quiet_NaN(), below, 0.25f,
                                       below, 0.5f, below, 0.5f, below};
    // Node 3 has a signal that would pass but is ineligible, so boxes remain at nodes 1, 5, 7 and
    // 9. Ten nodes also leave a remainder for a route that works in blocks of 4 or 8.
    const std::vector<unsigned char> eligible = {1, 1, 1, 0, 1, 1, 1, 1, 1, 1};
    const std::vector<unsigned char> expected = {0, 1, 0, 0, 0, 1, 0, 1, 0, 1};
    for (const auto& route : everyRoute()) {
        std::vector<unsigned char> boxes(signal.size());
        const CostInputs in{signal.data(), eligible.data(), 10, largest, 1.0};
        EXPECT_EQ(route.pass.pointBoxes(in, kTolerance, boxes.data()), 4)
            << route.name;
        EXPECT_EQ(boxes, expected) << route.name;
    }
}

// Totals that underflow to -0 (large negative powered costs), ineligible nodes after them,
// and non-finite costs: the signs of zeros and NaNs come out as in the plain loop.
TEST(SharesPass, ZeroAndNonFiniteTotalsKeepTheirBits) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<float>> signals = {
        {3e30f, 3e30f, 1.0f, 3e30f, 3e30f, 3e30f, 3e30f, 3e30f, 3e30f, 3e30f},
        std::vector<float>(9, 3e30f),
        std::vector<float>(8, 3e30f),
        {inf, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {1.0f, 1.0f, nan, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, -inf},
    };
    for (const double power : {1.0, 3.0}) {
        for (const auto& signal : signals) {
            const int n = static_cast<int>(signal.size());
            std::vector<unsigned char> eligible(n, 1);
            // A skipped node must add nothing at all: -0 plus +0 is +0, so adding a zero for it
            // after the total has reached -0 would flip the sign. In the last row this also keeps
            // the -inf out of the total, while the NaN stays in.
            eligible[1] = eligible[n - 1] = 0;
            const CostInputs in{signal.data(), eligible.data(), n, 4.0, power};
            const float expected = reference::inverseCostTotal(signal.data(), eligible.data(), n, 4.0, power);
            for (const auto& route : everyRoute()) {
                std::vector<double> powered(n);
                EXPECT_EQ(floatBits(route.pass.inverseCostTotal(in, powered.data())), floatBits(expected))
                    << route.name << ", power " << power << ", first signal " << signal[0];
            }
        }
    }
}

std::uint64_t doubleBits(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// What the five passes give for one case on one implementation, as bits.
std::vector<std::uint64_t> shareBits(const SharePasses& passes, const CostInputs& in, const std::vector<float>& counts,
                                     float scale) {
    const int n = in.nodes;
    std::vector<unsigned char> boxes(n);
    std::vector<double> powered(n);
    std::vector<float> shares(n), Y(n), scaledY(n);
    std::vector<std::uint64_t> bits{static_cast<std::uint64_t>(passes.pointBoxes(in, kTolerance, boxes.data()))};
    const float total = passes.inverseCostTotal(in, powered.data());
    passes.costShares(in.eligible, powered.data(), total, n, shares.data());
    passes.normaliseActivation(shares.data(), nullptr, n, Y.data());
    passes.scaleActivation(shares.data(), counts.data(), scale, n, scaledY.data());
    bits.insert(bits.end(), {floatBits(total), doubleBits(passes.weightedSum(shares.data(), counts.data(), n))});
    for (int j = 0; j < n; ++j) {
        bits.insert(bits.end(), {boxes[j], floatBits(shares[j]), floatBits(Y[j]), floatBits(scaledY[j])});
        if (in.eligible[j]) bits.push_back(doubleBits(powered[j]));
    }
    return bits;
}

// Random cases, and long totals through ties and new binades (see above), where the counted
// sums of the vector routes take over from the steps; each summed under every rounding mode.
TEST(SharesPass, EveryRouteUnderDirectedRoundingGivesThePlainLoopsBitsInThatMode) {
    std::mt19937 engine(53);
    std::vector<Case> cases;
    for (int round = 0; round < 300; ++round) {
        Case c(engine);
        if (round % 2) {  // long: costs 2^k or 3 2^k below a largest signal of 4
            c.nodes = 16 + static_cast<int>(engine() % 3000);
            c.largest = 4.0;
            c.power = 1.0;
            c.signal.resize(c.nodes);
            c.eligible.resize(c.nodes);
            c.counts.assign(c.nodes, 1.0f);
            const int spread = 1 + static_cast<int>(engine() % 40);
            for (int j = 0; j < c.nodes; ++j) {
                c.signal[j] = 4.0f - std::ldexp(engine() % 4 ? 1.0f : 3.0f, static_cast<int>(engine() % spread) - 8);
                c.eligible[j] = engine() % 8 != 0;
            }
        }
        cases.push_back(c);
    }
    const SharePasses dispatched{artmap_dynamics::pointBoxes, artmap_dynamics::inverseCostTotal,
                                 artmap_dynamics::costShares, artmap_dynamics::weightedSum,
                                 artmap_dynamics::scaleActivation};
    underEveryDirectedRounding(artmap_dynamics::sharesRoutes(), [&](const std::string& where) {
        for (std::size_t k = 0; k < cases.size(); ++k) {
            const Case& c = cases[k];
            ASSERT_EQ(shareBits(dispatched, c.inputs(), c.counts, c.scale),
                      shareBits(artmap_dynamics::sharePasses_plain, c.inputs(), c.counts, c.scale))
                << where << ", case " << k << " of " << c.nodes << " nodes";
        }
    });
}

}  // namespace
