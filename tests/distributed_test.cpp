// Distributed activation: point boxes, the increased-gradient rule and its
// rounding, the instance-weighted output activation, and the distributed F1 signal.
#include <artmap.h>
#include <gtest/gtest.h>

#include "message_of.h"
#include "test_access.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using TA = ArtmapTestAccess;

// Commits nodes with the given signals and instance counts.
void setNodes(artmap& net, const std::vector<float>& T, const std::vector<float>& counts,
              const std::vector<unsigned char>& eligible = {}) {
    TA::setC(net, static_cast<int>(T.size()));
    for (size_t j = 0; j < T.size(); ++j) {
        TA::T(net)[j] = T[j];
        TA::c(net)[j] = counts[j];
        TA::eligible(net)[j] = eligible.empty() ? 1 : eligible[j];
    }
}

std::vector<float> firstOf(const std::vector<float>& v, size_t n) { return {v.begin(), v.begin() + n}; }

// The increased-gradient rule: unrounded costs, powers in double, and a sum
// that is rounded to float after every addition.
std::vector<float> increasedGradient(const std::vector<double>& costs, double p) {
    float sum = 0.0f;
    for (double cost : costs) sum = static_cast<float>(sum + 1.0 / std::pow(cost, p));
    std::vector<float> y;
    for (double cost : costs) y.push_back(static_cast<float>(1.0 / (std::pow(cost, p) * sum)));
    return y;
}

// Y = w y / sum(w y), the normalising sum held in double.
std::vector<float> normalised(const std::vector<float>& y, const std::vector<float>& weights) {
    double sum = 0.0;
    for (size_t j = 0; j < y.size(); ++j) sum += double{weights[j]} * y[j];
    std::vector<float> Y;
    for (size_t j = 0; j < y.size(); ++j) Y.push_back(static_cast<float>((double{weights[j]} * y[j]) * (1.0 / sum)));
    return Y;
}

std::vector<double> costsOf(const std::vector<float>& T, float alpha, int M) {
    std::vector<double> costs;
    for (float t : T) costs.push_back((2.0 - alpha) * M - t);
    return costs;
}

// With M = 2 and alpha = 0.01 the signal 3.98f costs -1.9e-8: a point box.
TEST(PointBoxes, ShareTheActivationEquallyAndExclusively) {
    struct Case {
        const char* what;
        artmap::RunModeType model;
        std::vector<float> T, counts;
        std::vector<unsigned char> eligible;
        std::vector<float> y, Y;
    };
    const Case cases[] = {
        {"one point box", artmap::DEFAULT, {3.0f, 3.98f, 2.5f}, {1, 1, 1}, {}, {0, 1, 0}, {0, 1, 0}},
        {"one point box, counted", artmap::IC, {3.0f, 3.98f, 2.5f}, {4, 2, 7}, {}, {0, 1, 0}, {0, 1, 0}},
        {"two point boxes", artmap::DEFAULT, {3.98f, 3.0f, 3.98f}, {3, 5, 1}, {}, {0.5f, 0, 0.5f},
         {0.5f, 0, 0.5f}},
        {"two point boxes, IC", artmap::IC, {3.98f, 3.0f, 3.98f}, {3, 5, 1}, {}, {0.5f, 0, 0.5f},
         {0.75f, 0, 0.25f}},
        {"two point boxes, DISTRIB", artmap::DISTRIB, {3.98f, 3.0f, 3.98f}, {3, 5, 1}, {}, {0.5f, 0, 0.5f},
         {0.75f, 0, 0.25f}},
        {"an ineligible node is never a point box", artmap::DEFAULT, {3.98f, 3.98f}, {1, 1}, {0, 1}, {0, 1},
         {0, 1}},
    };
    for (const Case& c : cases) {
        artmap net(2, 2);
        net.setNetworkType(c.model);
        setNodes(net, c.T, c.counts, c.eligible);
        TA::CAM_distrib(net);
        EXPECT_EQ(firstOf(TA::y(net), c.T.size()), c.y) << c.what;
        EXPECT_EQ(firstOf(TA::Y(net), c.T.size()), c.Y) << c.what;
    }
}

// With alpha = 2 and M = 1 the cost of a signal is its negative, so a cost of
// exactly 1e-7f can be set up: it is no point box; one float less is.
TEST(PointBoxes, CostMustBeStrictlyBelowTheTolerance) {
    artmap net(1, 2);
    net.setAlpha(2.0f);
    setNodes(net, {-1e-7f, -0.5f}, {1, 1});
    TA::CAM_distrib(net);
    const std::vector<float> spread = increasedGradient({double{1e-7f}, 0.5}, 1.0);
    EXPECT_EQ(firstOf(TA::y(net), 2), spread);
    EXPECT_GT(spread[1], 0.0f);

    setNodes(net, {-std::nextafter(1e-7f, 0.0f), -0.5f}, {1, 1});
    TA::CAM_distrib(net);
    EXPECT_EQ(firstOf(TA::y(net), 2), (std::vector<float>{1.0f, 0.0f}));
}

TEST(IncreasedGradient, SharesFollowTheInverseCostPowers) {
    struct Case {
        float p;
        std::vector<float> y;
    };
    // Signals 1.89 and 1.69 with M = 1 cost about 0.1 and 0.3.
    const Case cases[] = {{1.0f, {0.75f, 0.25f}}, {2.0f, {0.9f, 0.1f}}, {0.0f, {0.5f, 0.5f}}};
    for (const Case& c : cases) {
        artmap net(1, 2);
        net.setP(c.p);
        setNodes(net, {1.89f, 1.69f}, {1, 1});
        TA::CAM_distrib(net);
        EXPECT_NEAR(TA::y(net)[0], c.y[0], 1e-6) << "p = " << c.p;
        EXPECT_NEAR(TA::y(net)[1], c.y[1], 1e-6) << "p = " << c.p;
        EXPECT_EQ(firstOf(TA::y(net), 2), increasedGradient(costsOf({1.89f, 1.69f}, 0.01f, 1), c.p));
    }
    artmap single(1, 2);
    setNodes(single, {1.3f}, {1});
    TA::CAM_distrib(single);
    EXPECT_NEAR(TA::y(single)[0], 1.0f, 1e-7);
    EXPECT_EQ(TA::Y(single)[0], normalised({TA::y(single)[0]}, {1.0f})[0]);
}

// Where the float sum of cost^-p overflows (or underflows) the shares are the same ratios
// computed scaled; they stay finite and keep their order for every power.
TEST(IncreasedGradient, LargePowersGiveTheScaledShares) {
    // Two nodes at 0.2 and 0.8 tested at 0.21 (M = 1, fast learning): costs 0.01 and 0.59.
    for (float p : {20.0f, 30.0f, 300.0f, -30.0f, -300.0f}) {
        SCOPED_TRACE(p);
        artmap net(1, 2);
        net.setNetworkType(artmap::DEFAULT);
        net.setRhoBar(1.0f);
        net.setP(p);
        const float low[] = {0.2f}, high[] = {0.8f}, probe[] = {0.21f};
        net.train(low, 0);
        net.train(high, 1);
        net.test(probe);
        const std::vector<double> costs = costsOf(firstOf(TA::T(net), 2), net.getAlpha(), 1);
        // y0 = c0^-p / (c0^-p + c1^-p), in a width where nothing overflows.
        const long double share0 = 1.0L / (1.0L + std::pow(static_cast<long double>(costs[0] / costs[1]), p));
        EXPECT_NEAR(TA::y(net)[0], share0, 1e-6);
        EXPECT_NEAR(TA::y(net)[1], 1.0L - share0, 1e-6);
        EXPECT_TRUE(std::isfinite(net.getOutput(0)) && std::isfinite(net.getOutput(1)));
        EXPECT_EQ(net.getMaxOutputIndex(), p > 0 ? 0 : 1);
    }
    // Where the sum is finite the unscaled arithmetic stands.
    artmap net(1, 2);
    net.setP(2.0f);
    setNodes(net, {1.89f, 1.69f}, {1, 1});
    TA::CAM_distrib(net);
    EXPECT_EQ(firstOf(TA::y(net), 2), increasedGradient(costsOf({1.89f, 1.69f}, 0.01f, 1), 2.0));
}

// These signals give a different activation if the costs are rounded to float
// or if the sum is held in double.
TEST(IncreasedGradient, CostsStayUnroundedAndTheSumRoundsPerAddition) {
    const std::vector<float> T{3.34120965f, 2.7782073f, 2.45142674f};
    const std::vector<double> costs = costsOf(T, 0.01f, 2);
    const std::vector<float> expected = increasedGradient(costs, 1.0);

    std::vector<double> roundedCosts;
    for (double cost : costs) roundedCosts.push_back(static_cast<float>(cost));
    ASSERT_NE(increasedGradient(roundedCosts, 1.0), expected);
    double unroundedSum = 0.0;
    for (double cost : costs) unroundedSum += 1.0 / cost;
    std::vector<float> withDoubleSum;
    for (double cost : costs) withDoubleSum.push_back(static_cast<float>(1.0 / (cost * unroundedSum)));
    ASSERT_NE(withDoubleSum, expected);

    // The counted outputs also differ from a float normalisation.
    const std::vector<float> counts{5.57185698f, 2, 4};
    float weightedSum = 0.0f;
    for (int j = 0; j < 3; ++j) weightedSum += counts[j] * expected[j];
    bool floatNormalisationDiffers = false;
    for (int j = 0; j < 3; ++j)
        floatNormalisationDiffers = floatNormalisationDiffers ||
                                    (counts[j] * expected[j]) * (1.0f / weightedSum) != normalised(expected, counts)[j];
    ASSERT_TRUE(floatNormalisationDiffers);

    struct Case {
        artmap::RunModeType model;
        float p;
        std::vector<float> counts;
    };
    const Case cases[] = {
        {artmap::DEFAULT, 1.0f, {1, 1, 1}},
        {artmap::DEFAULT, 2.5f, {1, 1, 1}},
        {artmap::IC, 1.0f, counts},
        {artmap::DISTRIB, 1.5f, {0.25f, 3, 1.75f}},
    };
    for (const Case& c : cases) {
        artmap net(2, 2);
        net.setNetworkType(c.model);
        net.setP(c.p);
        setNodes(net, T, c.counts);
        TA::CAM_distrib(net);
        const std::vector<float> y = increasedGradient(costs, c.p);
        EXPECT_EQ(firstOf(TA::y(net), 3), y) << "model " << c.model << ", p = " << c.p;
        const std::vector<float> weights = c.model == artmap::DEFAULT ? std::vector<float>{1, 1, 1} : c.counts;
        EXPECT_EQ(firstOf(TA::Y(net), 3), normalised(y, weights)) << "model " << c.model << ", p = " << c.p;
    }
}

TEST(IncreasedGradient, OnlyEligibleCommittedNodesAreActivated) {
    artmap net(2, 2);
    net.setNetworkType(artmap::IC);
    TA::reserveNodes(net, 4);
    for (int j = 0; j < 4; ++j) TA::y(net)[j] = TA::Y(net)[j] = 0.7f;
    setNodes(net, {3.2f, 3.9f, 2.6f}, {1, 2, 3}, {1, 0, 1});
    TA::CAM_distrib(net);
    const std::vector<float> y = increasedGradient(costsOf({3.2f, 2.6f}, 0.01f, 2), 1.0);
    EXPECT_EQ(firstOf(TA::y(net), 4), (std::vector<float>{y[0], 0.0f, y[1], 0.7f}));
    const std::vector<float> Y = normalised(y, {1, 3});
    EXPECT_EQ(firstOf(TA::Y(net), 4), (std::vector<float>{Y[0], 0.0f, Y[1], 0.7f}));
    EXPECT_EQ(TA::eligible(net)[1], 0);
    EXPECT_EQ(TA::eligible(net)[0], 1);
}

TEST(IncreasedGradient, ModelWithoutDistributedOutputThrowsAfterWritingY) {
    struct Case {
        int model;
        const char* message;
    };
    const Case cases[] = {
        {7, "Called increasedGradientCAM() with NetworkType = 7"},
        {artmap::FUZZY, "Called increasedGradientCAM() with NetworkType = 0"},
        {-2, "Called increasedGradientCAM() with NetworkType = -2"},
    };
    for (const Case& c : cases) {
        artmap net(2, 2);
        net.setNetworkType(static_cast<artmap::RunModeType>(c.model));
        setNodes(net, {3.98f, 3.0f}, {1, 1});
        TA::Y(net)[0] = TA::Y(net)[1] = 0.3f;
        EXPECT_EQ(messageOf([&] { TA::CAM_distrib(net); }), c.message);
        EXPECT_EQ(firstOf(TA::y(net), 2), (std::vector<float>{1.0f, 0.0f}));
        EXPECT_EQ(firstOf(TA::Y(net), 2), (std::vector<float>{0.3f, 0.3f}));
    }
}

TEST(DistributedF1Signal, SumsThePositivePartsOfEveryNode) {
    artmap net(1, 2);
    TA::setC(net, 3);
    const float Y[3] = {0.5f, 0.5f, 0.0f};
    const float column0[3] = {0.2f, 0.7f, 0.0f};
    const float column1[3] = {0.0f, 0.25f, 0.1f};
    for (int j = 0; j < 3; ++j) {
        TA::Y(net)[j] = Y[j];
        net.tauJi(0, j) = column0[j];
        net.tauJi(1, j) = column1[j];
    }
    TA::F1signal_distrib(net);
    EXPECT_EQ(TA::sigma_i(net)[0], static_cast<float>(0.5 - double{0.2f}));
    EXPECT_EQ(TA::sigma_i(net)[0], 0.3f);
    EXPECT_EQ(TA::sigma_i(net)[1], 0.75f);
}

// Each positive part is formed in double and added to the stored float sum;
// float differences give another result for these values.
TEST(DistributedF1Signal, PartsAreExactAndTheSumRoundsPerAddition) {
    const float Y[3] = {0.196847439f, 0.237045407f, 0.066454947f};
    const float thresholds[3] = {0.035786856f, 0.0436034575f, 0.176378876f};
    float expected = 0.0f, withFloatParts = 0.0f;
    for (int j = 0; j < 3; ++j) {
        expected = static_cast<float>(expected + std::fmax(0.0, double{Y[j]} - thresholds[j]));
        withFloatParts += std::fmax(0.0f, Y[j] - thresholds[j]);
    }
    ASSERT_NE(expected, withFloatParts);

    artmap net(1, 2);
    TA::setC(net, 3);
    for (int j = 0; j < 3; ++j) {
        TA::Y(net)[j] = Y[j];
        net.tauJi(0, j) = thresholds[j];
        net.tauJi(1, j) = 1.0f;
    }
    TA::F1signal_distrib(net);
    EXPECT_EQ(TA::sigma_i(net)[0], expected);
    EXPECT_EQ(TA::sigma_i(net)[1], 0.0f);

    // 0.75 plus three quarter steps, added one at a time, stays 0.75.
    const float quarterStep = std::ldexp(1.0f, -26);
    ASSERT_NE(static_cast<float>(0.75 + 3.0 * quarterStep), 0.75f);
    artmap small(1, 2);
    TA::setC(small, 4);
    const float smallY[4] = {0.75f, quarterStep, quarterStep, quarterStep};
    for (int j = 0; j < 4; ++j) TA::Y(small)[j] = smallY[j];
    TA::F1signal_distrib(small);
    EXPECT_EQ(TA::sigma_i(small), (std::vector<float>{0.75f, 0.75f}));
}

}  // namespace
