// Learning: the winner-take-all rule, credit assignment and the distributed
// rules, their rounding, the guard against non-finite totals, and map weights.
#include <artmap.h>
#include <gtest/gtest.h>

#include "message_of.h"
#include "test_access.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using TA = ArtmapTestAccess;

// Copies the first n values, so a comparison leaves out entries of a network vector beyond the
// nodes a test set up. The vector must hold at least n values.
std::vector<float> firstOf(const std::vector<float>& v, size_t n) { return {v.begin(), v.begin() + n}; }

// Returns a copy, not a view: a row read before a learning step can be compared with the same row
// after it. Indices into the thresholds go feature first, node second.
std::vector<float> rowOf(artmap& net, int j, bool bottomUp) {
    std::vector<float> values;
    for (int i = 0; i < TA::twoM(net); ++i) values.push_back(bottomUp ? net.tauIj(i, j) : net.tauJi(i, j));
    return values;
}

// The length of bottomUp sets the loop, so topDown must be at least as long and both must fit the
// network's features.
void setRow(artmap& net, int j, const std::vector<float>& bottomUp, const std::vector<float>& topDown) {
    for (size_t i = 0; i < bottomUp.size(); ++i) {
        net.tauIj(static_cast<int>(i), j) = bottomUp[i];
        net.tauJi(static_cast<int>(i), j) = topDown[i];
    }
}

TEST(ResonanceWTA, ThresholdsRiseTowardTheComplementOfTheInput) {
    struct Case {
        float beta, threshold, input, learned;
    };
    const float beta = 0.3f, t = 0.2658059f, a = 0.141168743f;
    // The literal 1.0 makes the bracket, and with it the whole sum, double; the single cast is the
    // only rounding. The last case expects this value, about 0.4437.
    const float exact = static_cast<float>(t + beta * ((1.0 - t) - a));
    ASSERT_NE(exact, t + beta * ((1.0f - t) - a));  // float arithmetic rounds differently here
    const Case cases[] = {
        {1.0f, 0.5f, 0.25f, 0.75f}, {1.0f, 0.8f, 0.25f, 0.8f}, {0.5f, 0.5f, 0.25f, 0.625f},
        {0.0f, 0.5f, 0.25f, 0.5f},  {beta, t, a, exact},
    };
    for (const Case& c : cases) {
        artmap net(1, 2);
        net.setBeta(c.beta);
        TA::setC(net, 2);
        // Feature 1 starts at 1, where the rule has no room to rise, and must stay there. The
        // top-down values differ from the bottom-up ones, so the later equality of the two rows
        // can hold only if learning writes the top-down row.
        setRow(net, 0, {c.threshold, 1.0f}, {0.123f, 0.456f});
        setRow(net, 1, {0.1f, 0.2f}, {0.3f, 0.4f});
        TA::A(net) = {c.input, 0.5f};
        // Node 0 is the winner. Node 1 has its own thresholds and count, which must come through
        // unchanged.
        TA::J(net) = 0;
        TA::y(net)[0] = 1.0f;
        TA::c(net)[0] = 3.0f;
        TA::c(net)[1] = 5.0f;
        TA::resonance_WTA(net);
        EXPECT_EQ(rowOf(net, 0, true), (std::vector<float>{c.learned, 1.0f})) << "beta " << c.beta;
        EXPECT_EQ(rowOf(net, 0, false), rowOf(net, 0, true)) << "top-down row takes the bottom-up row";
        EXPECT_EQ(TA::c(net)[0], 4.0f);
        EXPECT_EQ(rowOf(net, 1, true), (std::vector<float>{0.1f, 0.2f}));
        EXPECT_EQ(rowOf(net, 1, false), (std::vector<float>{0.3f, 0.4f}));
        EXPECT_EQ(TA::c(net)[1], 5.0f);
    }
}

// Three nodes: two of the target class 1, one of class 0.
class CreditAssignment : public testing::Test {
protected:
    // One feature gives two thresholds per row, for the input and its complement. Nodes 0 and 1
    // predict the target class K = 1; node 2 predicts class 0 and so should get no credit.
    CreditAssignment() : net(1, 2) {
        net.setNetworkType(artmap::DISTRIB);
        TA::setC(net, 3);
        TA::K(net) = 1;
        const int classes[3] = {1, 1, 0};
        for (int j = 0; j < 3; ++j) TA::nodeClass(net)[j] = classes[j];
        setRow(net, 0, {0.2f, 0.3f}, {0.2f, 0.3f});
        setRow(net, 1, {0.4f, 0.1f}, {0.35f, 0.1f});
        setRow(net, 2, {0.3f, 0.3f}, {0.3f, 0.3f});
        TA::A(net) = {0.25f, 0.75f};
    }

    // Sets y and the counts for one run. Y gets 0.9, a value credit assignment has to overwrite,
    // so a Y left over from before shows up as a mismatch.
    void setActivation(const std::vector<float>& y, const std::vector<float>& counts) {
        for (int j = 0; j < 3; ++j) {
            TA::y(net)[j] = y[j];
            TA::Y(net)[j] = 0.9f;
            TA::c(net)[j] = counts[j];
        }
    }

    // Credit as written: y restricted to the target class and normalised in
    // double, Y weighted by the counts with the reciprocal total rounded to float.
    void expectCredited(const std::vector<float>& y, const std::vector<float>& counts) {
        // Only target-class nodes enter the sum. With y = 0.125, 0.375, 0.5 and classes 1, 1, 0, s
        // is 0.5 and the credits are 0.25, 0.75 and 0.
        double s = 0.0;
        for (int j = 0; j < 3; ++j)
            if (TA::nodeClass(net)[j] == 1) s += y[j];
        std::vector<float> credited(3, 0.0f), weighted(3);
        double total = 0.0;
        for (int j = 0; j < 3; ++j) {
            // Multiplying by the reciprocal instead of dividing by s is part of the expected
            // result, since the two can round differently.
            if (TA::nodeClass(net)[j] == 1) credited[j] = static_cast<float>((1.0 / s) * y[j]);
            total += double{counts[j]} * credited[j];
        }
        // For credits 0.25 and 0.75 with counts 1 and 3, total is 2.5 and q is 0.4f, which makes
        // the weighted activations about 0.1 and 0.9.
        const float q = static_cast<float>(1.0 / total);
        for (int j = 0; j < 3; ++j) weighted[j] = static_cast<float>(double{counts[j]} * credited[j] * q);
        EXPECT_EQ(firstOf(TA::y(net), 3), credited);
        EXPECT_EQ(firstOf(TA::Y(net), 3), weighted);
        for (int i = 0; i < 2; ++i) {
            // The sum is rounded to float after each node, so the node order matters. It reads the
            // current top-down thresholds, so call expectCredited after creditAssignment and
            // before resonance_distrib can change them.
            float sigma = 0.0f;
            for (int j = 0; j < 3; ++j)
                sigma = static_cast<float>(sigma + std::fmax(0.0, double{weighted[j]} - net.tauJi(i, j)));
            EXPECT_EQ(TA::sigma_i(net)[i], sigma) << "feature " << i;
        }
    }

    // GoogleTest builds a new fixture for each test, so no thresholds or counts carry over from
    // one test to another.
    artmap net;
};

// The credits are exact in binary and compared exactly; Y passes through 0.4f, which is not, so
// the hand-worked 0.1 and 0.9 need a tolerance. expectCredited then checks the exact bits.
TEST_F(CreditAssignment, TargetClassNodesShareTheCredit) {
    setActivation({0.125f, 0.375f, 0.5f}, {1.0f, 3.0f, 2.0f});
    TA::creditAssignment(net);
    EXPECT_EQ(firstOf(TA::y(net), 3), (std::vector<float>{0.25f, 0.75f, 0.0f}));
    EXPECT_NEAR(TA::Y(net)[0], 0.1f, 1e-7);
    EXPECT_NEAR(TA::Y(net)[1], 0.9f, 1e-7);
    EXPECT_EQ(TA::Y(net)[2], 0.0f);
    expectCredited({0.125f, 0.375f, 0.5f}, {1.0f, 3.0f, 2.0f});

    TA::resonance_distrib(net);
    // Each count grows by the node's credited activation: 1 + 0.25, 3 + 0.75, and 2 + 0 for the
    // node of the other class, whose thresholds stay as well.
    EXPECT_EQ(firstOf(TA::c(net), 3), (std::vector<float>{1.25f, 3.75f, 2.0f}));
    EXPECT_EQ(rowOf(net, 2, true), (std::vector<float>{0.3f, 0.3f}));
    EXPECT_EQ(rowOf(net, 2, false), (std::vector<float>{0.3f, 0.3f}));
}

// With these activations and counts, an unrounded reciprocal total or float
// arithmetic gives other values of Y.
TEST_F(CreditAssignment, RoundsTheReciprocalTotalOnce) {
    const std::vector<float> y{0.584285498f, 0.724147201f, 0.802468657f};
    const std::vector<float> counts{5.57185698f, 2.0f, 4.0f};
    // Puts all three nodes in the target class, so the sum below over all of y is the same total
    // that expectCredited forms.
    for (int j = 0; j < 3; ++j) TA::nodeClass(net)[j] = 1;
    const double s = double{y[0]} + y[1] + y[2];
    double total = 0.0;
    std::vector<float> credited;
    for (int j = 0; j < 3; ++j) {
        credited.push_back(static_cast<float>((1.0 / s) * y[j]));
        total += double{counts[j]} * credited[j];
    }
    const float q = static_cast<float>(1.0 / total);
    // Confirms that, for at least one node, multiplying by the rounded reciprocal and dividing by
    // the double total give different floats. Without such a node the test could not tell the two
    // apart.
    bool reciprocalMatters = false;
    for (int j = 0; j < 3; ++j)
        reciprocalMatters = reciprocalMatters || static_cast<float>(double{counts[j]} * credited[j] * q) !=
                                                     static_cast<float>(double{counts[j]} * credited[j] / total);
    ASSERT_TRUE(reciprocalMatters);

    setActivation(y, counts);
    TA::creditAssignment(net);
    expectCredited(y, counts);
}

TEST_F(CreditAssignment, WithoutAFinitePositiveTotalNoNodeIsCredited) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<int> classes;
        std::vector<float> y;
    };
    const Case cases[] = {
        {"target-class activation all zero", {1, 1, 0}, {0.0f, 0.0f, 0.5f}},
        {"no node of the target class", {0, 0, 0}, {0.2f, 0.3f, 0.5f}},
        {"activation not a number", {1, 1, 0}, {nan, 0.5f, 0.0f}},
        {"infinite activation", {1, 1, 0}, {inf, 0.5f, 0.0f}},
        {"negative total", {1, 1, 0}, {-0.5f, 0.25f, 0.0f}},
    };
    for (const Case& c : cases) {
        for (int j = 0; j < 3; ++j) TA::nodeClass(net)[j] = c.classes[j];
        setActivation(c.y, {1.0f, 2.0f, 1.0f});
        // Holds each node's bottom-up row at 2 * j and its top-down row at 2 * j + 1, the order in
        // which the checks below read them.
        std::vector<std::vector<float>> rows;
        for (int j = 0; j < 3; ++j) {
            rows.push_back(rowOf(net, j, true));
            rows.push_back(rowOf(net, j, false));
        }
        TA::creditAssignment(net);
        EXPECT_EQ(firstOf(TA::y(net), 3), (std::vector<float>(3, 0.0f))) << c.what;
        EXPECT_EQ(firstOf(TA::Y(net), 3), (std::vector<float>(3, 0.0f))) << c.what;
        EXPECT_EQ(TA::sigma_i(net), (std::vector<float>(2, 0.0f))) << c.what;
        TA::resonance_distrib(net);
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(rowOf(net, j, true), rows[2 * j]) << c.what << ", node " << j;
            EXPECT_EQ(rowOf(net, j, false), rows[2 * j + 1]) << c.what << ", node " << j;
        }
        EXPECT_EQ(firstOf(TA::c(net), 3), (std::vector<float>{1.0f, 2.0f, 1.0f})) << c.what;
    }
}

// Credited nodes with zero counts: Y and the F1 signal become 0, while the
// bottom-up rule and the counts still use the credited activation.
TEST_F(CreditAssignment, WithoutAFinitePositiveWeightedTotalOnlyYIsZero) {
    // The target-class total is 1, so y keeps its values, but the weighted total 0 * 0.25 + 0 *
    // 0.75 is 0 and has no usable reciprocal.
    setActivation({0.25f, 0.75f, 0.0f}, {0.0f, 0.0f, 1.0f});
    TA::creditAssignment(net);
    EXPECT_EQ(firstOf(TA::y(net), 3), (std::vector<float>{0.25f, 0.75f, 0.0f}));
    EXPECT_EQ(firstOf(TA::Y(net), 3), (std::vector<float>(3, 0.0f)));
    EXPECT_EQ(TA::sigma_i(net), (std::vector<float>(2, 0.0f)));
    TA::resonance_distrib(net);
    EXPECT_EQ(rowOf(net, 0, true), (std::vector<float>{0.2f, 0.3f}));
    EXPECT_EQ(rowOf(net, 1, true), (std::vector<float>{0.5f, 0.1f}));  // 0.4 + ((0.75 - 0.4) - 0.25)
    EXPECT_EQ(rowOf(net, 1, false), (std::vector<float>{0.35f, 0.1f}));
    // The counts start at 0, 0 and 1 and gain the credits 0.25, 0.75 and 0.
    EXPECT_EQ(firstOf(TA::c(net), 3), (std::vector<float>{0.25f, 0.75f, 1.0f}));
}

TEST_F(CreditAssignment, RefusedWithMapWeightsLeavingEverythingAsItWas) {
    TA::dMapWeights(net).assign(static_cast<size_t>(TA::N(net)) * 2, 0.5f);
    TA::dMapLoaded(net) = true;
    setActivation({0.125f, 0.375f, 0.5f}, {1.0f, 3.0f, 2.0f});
    // Nonzero values, so that clearing sigma_i before the refusal would be noticed.
    TA::sigma_i(net) = {0.6f, 0.7f};
    // These copies are taken after the setup and before the call; y, Y and sigma_i are compared
    // over their full length, not just for the three nodes.
    const std::vector<float> y = TA::y(net), Y = TA::Y(net), sigma = TA::sigma_i(net);
    const std::vector<float> bottomUp = rowOf(net, 1, true), topDown = rowOf(net, 1, false);
    EXPECT_EQ(messageOf([&] { TA::creditAssignment(net); }),
              "ARTMAP::creditAssignment() - distributed map weights not yet supported during training");
    EXPECT_EQ(TA::y(net), y);
    EXPECT_EQ(TA::Y(net), Y);
    EXPECT_EQ(TA::sigma_i(net), sigma);
    EXPECT_EQ(rowOf(net, 1, true), bottomUp);
    EXPECT_EQ(rowOf(net, 1, false), topDown);
}

// Tests fill this by position, so reordering the fields would silently change the meaning of their
// numbers.
struct DistributedStep {
    float beta;
    float threshold, y;   // bottom-up threshold and credited activation
    float topDown, Y;     // top-down threshold and weighted activation
    float sigma, input;   // F1 signal and input of the feature
};

// One node; feature 0 learns by both rules, feature 1 has sigma_i = 0, so its
// top-down threshold must stay.
void learnOneNode(artmap& net, const DistributedStep& s) {
    // Writes y, Y and sigma_i directly instead of running creditAssignment, so each test picks the
    // exact operands of the two rules.
    net.setBeta(s.beta);
    TA::setC(net, 1);
    setRow(net, 0, {s.threshold, 0.1f}, {s.topDown, 0.1f});
    TA::y(net)[0] = s.y;
    TA::Y(net)[0] = s.Y;
    TA::c(net)[0] = 1.0f;
    TA::sigma_i(net) = {s.sigma, 0.0f};
    TA::A(net) = {s.input, 0.25f};
    TA::resonance_distrib(net);
}

// Features at the far ends of the float range are accepted; an update that would
// overflow keeps the threshold it had, so the network stays savable and its outputs finite.
TEST(Learning, ExtremeFeaturesNeverStoreAnInfinity) {
    // Near the top of the float range, about 3.4e38: the difference between big and -big is 6e38,
    // which a float cannot hold.
    const float big = 3e38f;
    const float rows[][2] = {{-big, 0.5f}, {-big, 0.5f}, {big, 0.5f}, {-big, 0.6f},
                             {0.5f, -big}, {big, -big}, {-big, big}, {0.2f, 0.3f}};
    for (artmap::RunModeType model : {artmap::FUZZY, artmap::DEFAULT, artmap::IC, artmap::DISTRIB}) {
        for (float beta : {1.0f, 0.5f, 2.0f}) {
            SCOPED_TRACE(testing::Message() << "model " << model << ", beta " << beta);
            artmap net(2, 2);
            net.setNetworkType(model);
            net.setBeta(beta);
            // Five rounds over the eight rows. As eight is even, a row keeps its class in every
            // round; the first two rows have equal features but classes 0 and 1, so they
            // contradict each other each time.
            for (int r = 0; r < 40; ++r) {
                net.train(rows[r % 8], r % 2);
                net.test(rows[r % 8]);
                ASSERT_TRUE(std::isfinite(net.getOutput(0)) && std::isfinite(net.getOutput(1))) << "row " << r;
            }
            for (int j = 0; j < net.getC(); ++j)
                for (int i = 0; i < 4; ++i)
                    ASSERT_TRUE(std::isfinite(net.tauIj(i, j)) && std::isfinite(net.tauJi(i, j))) << j << ", " << i;
            std::stringstream file;
            net.fwrite(file);
            artmap reloaded(2, 2);
            EXPECT_NO_THROW(reloaded.fread(file, ""));
        }
    }
}

TEST(ResonanceDistrib, ExamplesOfBothRules) {
    artmap net(1, 2);
    learnOneNode(net, {1.0f, 0.125f, 0.75f, 0.25f, 0.9f, 0.5f, 0.25f});
    EXPECT_EQ(net.tauIj(0, 0), 0.5f);  // 0.125 + ((0.75 - 0.125) - 0.25)
    // 0.25 + ((0.25 / 0.5) * 1) * (0.9 - 0.25)
    EXPECT_EQ(net.tauJi(0, 0), static_cast<float>(0.25 + 0.5 * (double{0.9f} - 0.25)));
    EXPECT_NEAR(net.tauJi(0, 0), 0.575f, 1e-7);
    EXPECT_EQ(net.tauIj(1, 0), 0.5f);  // 0.1 + ((0.75 - 0.1) - 0.25)
    // Feature 1 has sigma_i = 0 and keeps its top-down threshold, although its bottom-up threshold
    // has just learned from the same activation.
    EXPECT_EQ(net.tauJi(1, 0), 0.1f);
    EXPECT_EQ(TA::c(net)[0], 1.75f);
}

// Both rules are evaluated in double and rounded once; float arithmetic gives
// other thresholds for these values.
TEST(ResonanceDistrib, RulesAreEvaluatedInDoubleAndRoundedOnce) {
    const float beta = 0.7f;
    const float t = 0.0205093697f, y = 0.458015382f, a = 0.207916185f;
    const float bottomUp = static_cast<float>(t + beta * ((double{y} - t) - a));
    // Shows that these operands tell the two precisions apart; the matching check below does so
    // for the top-down rule.
    ASSERT_NE(bottomUp, t + beta * ((y - t) - a));
    const float td = 0.0431245863f, Y = 0.668530405f, s = 0.52150172f, ta = 0.0351620615f;
    const float topDown = static_cast<float>(td + (((double{s} - ta) / s) * beta) * (double{Y} - td));
    ASSERT_NE(topDown, td + (((s - ta) / s) * beta) * (Y - td));

    // Each rule needs its own input value to expose the rounding, a for bottom-up and ta for
    // top-down, so each gets a network of its own.
    artmap bottom(1, 2);
    learnOneNode(bottom, {beta, t, y, td, Y, s, a});
    EXPECT_EQ(bottom.tauIj(0, 0), bottomUp);
    artmap top(1, 2);
    learnOneNode(top, {beta, t, y, td, Y, s, ta});
    EXPECT_EQ(top.tauJi(0, 0), topDown);
}

}  // namespace
