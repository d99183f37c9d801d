// Complement coding, the choice signals S, H, T of the committed nodes, their
// eligibility, and the cost of a signal: values and the order of rounding.
#include <artmap.h>
#include <gtest/gtest.h>

#include "test_access.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using TA = ArtmapTestAccess;

// Makes slot j a committed node with the given bottom-up thresholds.
void setNode(artmap& net, int j, const std::vector<float>& thresholds) {
    // A list shorter than the slot's row leaves the remaining thresholds as they were, so callers
    // pass 2M values.
    for (size_t i = 0; i < thresholds.size(); ++i) net.tauIj(static_cast<int>(i), j) = thresholds[i];
    // Taking the maximum keeps higher slots committed when a lower one is set later, so nodes can
    // be set in any order.
    TA::setC(net, std::max(TA::C(net), j + 1));
}

// Returns the pass's count of eligible nodes. Encoding comes first because the signals are
// computed from the code it leaves in A; only a pointer is passed on, so the sample must hold M
// values.
int presentTo(artmap& net, const std::vector<float>& sample) {
    TA::complementCode(net, sample.data());
    return TA::F0_to_F2_signal(net);
}

TEST(ComplementCode, FeaturesThenComplements) {
    struct Case {
        std::vector<float> input;
        std::vector<float> code;
    };
    const Case cases[] = {
        {{0.25f, 0.75f}, {0.25f, 0.75f, 0.75f, 0.25f}},
        {{0.1f}, {0.1f, 1.0f - 0.1f}},
        {{1.5f, 0.0f}, {1.5f, 0.0f, -0.5f, 1.0f}},  // no clipping
    };
    for (const Case& c : cases) {
        artmap net(static_cast<int>(c.input.size()), 2);
        TA::complementCode(net, c.input.data());
        // Comparing whole vectors also pins the length of the code at 2M.
        EXPECT_EQ(TA::A(net), c.code);
    }
}

TEST(ChoiceSignal, NoCommittedNodeMeansNoSignalWritten) {
    artmap net(2, 2);
    // Makes slot 0 addressable while C stays 0, so the values planted below can be changed only by
    // a pass that runs past the committed nodes.
    TA::reserveNodes(net, 1);
    TA::S(net)[0] = TA::H(net)[0] = TA::T(net)[0] = 7.0f;
    TA::eligible(net)[0] = 1;
    EXPECT_EQ(presentTo(net, {0.25f, 0.75f}), 0);
    EXPECT_EQ(TA::S(net)[0], 7.0f);
    EXPECT_EQ(TA::H(net)[0], 7.0f);
    EXPECT_EQ(TA::T(net)[0], 7.0f);
    EXPECT_EQ(TA::eligible(net)[0], 1);
}

TEST(ChoiceSignal, ReplayedSampleMeetsItsOwnPointBox) {
    artmap net(2, 2);
    const std::vector<float> sample{0.25f, 0.75f};
    net.train(sample.data(), 1);
    EXPECT_EQ(presentTo(net, sample), 1);
    EXPECT_EQ(TA::S(net)[0], 2.0f);
    EXPECT_EQ(TA::H(net)[0], 2.0f);
    EXPECT_EQ(TA::T(net)[0], static_cast<float>((1.0 - double{0.01f}) * 2.0 + 2.0));
    EXPECT_EQ(TA::T(net)[0], 3.98f);
    EXPECT_EQ(TA::eligible(net)[0], 1);
    EXPECT_LT(std::fabs(TA::cost(net, TA::T(net)[0])), 1e-7f);
}

TEST(ChoiceSignal, EligibilityStartsAtTheSignalOfAnEmptyNode) {
    artmap net(2, 2);
    // With all thresholds 0 every overlap is the code value, so S is M = 2 and H is 0. T equals
    // the eligibility threshold exactly and must count.
    setNode(net, 0, {0.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(presentTo(net, {0.25f, 0.75f}), 1);
    EXPECT_EQ(TA::T(net)[0], 2.0f);
    EXPECT_EQ(TA::eligible(net)[0], 1);

    // A node with thresholds (1, 0) has T = (1 - alpha) + (1 - a): exactly 1 at
    // a = 0.99f, one float below 1 at the next input up.
    artmap single(1, 2);
    setNode(single, 0, {1.0f, 0.0f});
    EXPECT_EQ(presentTo(single, {0.99f}), 1);
    EXPECT_EQ(TA::T(single)[0], 1.0f);
    EXPECT_EQ(presentTo(single, {std::nextafter(0.99f, 1.0f)}), 0);
    EXPECT_EQ(TA::T(single)[0], std::nextafter(1.0f, 0.0f));
    EXPECT_EQ(TA::eligible(single)[0], 0);
}

// The NaN reaches both halves of the code and has to survive the minimum: std::fmin would drop it,
// giving S = 1 + 1 = 2 and an eligible node. Once T is NaN, a >= comparison with it is false.
TEST(ChoiceSignal, SignalThatIsNotANumberIsIneligible) {
    artmap net(1, 2);
    setNode(net, 0, {0.0f, 0.0f});
    EXPECT_EQ(presentTo(net, {std::numeric_limits<float>::quiet_NaN()}), 0);
    EXPECT_TRUE(std::isnan(TA::T(net)[0]));
    EXPECT_EQ(TA::eligible(net)[0], 0);
}

TEST(ChoiceSignal, InputsOutsideTheUnitIntervalAreUsedAsGiven) {
    artmap net(1, 2);
    setNode(net, 0, {0.0f, 0.0f});
    // T = 0.5 lies below M = 1, so the node is not eligible.
    EXPECT_EQ(presentTo(net, {1.5f}), 0);
    EXPECT_EQ(TA::S(net)[0], 0.5f);  // min(1.5, 1) + min(-0.5, 1)
    EXPECT_EQ(TA::H(net)[0], 0.0f);
    EXPECT_EQ(TA::T(net)[0], 0.5f);
}

// The sums S and H are rounded after every addition, and T combines them in
// double: these inputs give a different S, H and T under any other order.
TEST(ChoiceSignal, SumsRoundPerAdditionAndTheSignalIsFormedInDouble) {
    const std::vector<float> input{0.494555593f, 0.758901477f};
    const std::vector<float> thresholds{0.561228096f, 0.584804535f, 0.789058328f, 0.524030924f};
    artmap net(2, 2);
    setNode(net, 0, thresholds);
    ASSERT_EQ(presentTo(net, input), 1);

    const std::vector<float> code{input[0], input[1], 1.0f - input[0], 1.0f - input[1]};
    float S = 0.0f, H = 0.0f;
    double unroundedS = 0.0, unroundedH = 0.0;
    for (int i = 0; i < 4; ++i) {
        const double overlap = std::fmin(double{code[i]}, 1.0 - thresholds[i]);
        // S is promoted to double for the addition and the cast rounds the result, so each step
        // rounds once.
        S = static_cast<float>(S + overlap);
        H = static_cast<float>(H + double{thresholds[i]});
        unroundedS += overlap;
        unroundedH += thresholds[i];
    }
    const float alpha = 0.01f;
    const float expectedT = static_cast<float>((1.0 - alpha) * H + S);
    // These guards prove that the inputs still tell the orders of rounding apart. They cover sums
    // rounded only at the end, a signal formed wholly in float, and a weight 1 - alpha rounded to
    // float first. With inputs that fail one of them, the checks below could pass for the wrong
    // arithmetic.
    ASSERT_NE(S, static_cast<float>(unroundedS));
    ASSERT_NE(H, static_cast<float>(unroundedH));
    ASSERT_NE(expectedT, (1.0f - alpha) * H + S);
    ASSERT_NE(expectedT, static_cast<float>(double{1.0f - alpha} * H + S));

    EXPECT_EQ(TA::S(net)[0], S);
    EXPECT_EQ(TA::H(net)[0], H);
    EXPECT_EQ(TA::T(net)[0], expectedT);
    EXPECT_EQ(TA::eligible(net)[0], 1);
}

TEST(ChoiceSignal, RepeatedPresentationGivesIdenticalSignals) {
    artmap net(2, 2);
    setNode(net, 0, {0.3f, 0.6f, 0.5f, 0.2f});
    setNode(net, 1, {0.9f, 0.9f, 0.05f, 0.05f});
    const std::vector<float> sample{0.37f, 0.61f};
    const int first = presentTo(net, sample);
    // The accessors return references to the network's own vectors, so copies are needed: without
    // them the second run would be compared with itself. Sums that were not restarted at zero
    // would differ here.
    const std::vector<float> S(TA::S(net)), H(TA::H(net)), T(TA::T(net));
    const auto eligible = TA::eligible(net);
    EXPECT_EQ(presentTo(net, sample), first);
    EXPECT_EQ(TA::S(net), S);
    EXPECT_EQ(TA::H(net), H);
    EXPECT_EQ(TA::T(net), T);
    EXPECT_EQ(TA::eligible(net), eligible);
}

TEST(ChoiceSignal, SlotsBeyondTheCommittedNodesAreNotTouched) {
    artmap net(1, 2);
    setNode(net, 0, {0.5f, 0.5f});
    // Slot 1 lies just past the single committed node, and its planted values show whether the
    // pass writes beyond C.
    TA::S(net)[1] = TA::H(net)[1] = TA::T(net)[1] = 9.0f;
    TA::eligible(net)[1] = 1;
    presentTo(net, {0.5f});
    EXPECT_EQ(TA::S(net)[1], 9.0f);
    EXPECT_EQ(TA::H(net)[1], 9.0f);
    EXPECT_EQ(TA::T(net)[1], 9.0f);
    EXPECT_EQ(TA::eligible(net)[1], 1);
}

// cost = (2 - alpha) M - x in double: for the point-box signal 3.98f it is a
// tiny negative number, where float arithmetic would give exactly 0.
TEST(Cost, IsFormedInDoubleAndRoundedOnce) {
    artmap net(2, 2);
    const float expected = static_cast<float>((2.0 - double{0.01f}) * 2 - double{3.98f});
    // Confirms that float arithmetic gives another result here, without which the test could not
    // tell the two apart.
    ASSERT_NE(expected, (2.0f - 0.01f) * 2.0f - 3.98f);
    EXPECT_EQ(TA::cost(net, 3.98f), expected);
    EXPECT_LT(expected, 0.0f);

    // Another M and alpha show that the cost follows both: about 1.7 * 5 - 6.1 = 2.4, and 8.5 for
    // a signal of zero.
    artmap wide(5, 2);
    wide.setAlpha(0.3f);
    EXPECT_EQ(TA::cost(wide, 6.1f), static_cast<float>((2.0 - double{0.3f}) * 5 - double{6.1f}));
    EXPECT_EQ(TA::cost(wide, 0.0f), static_cast<float>((2.0 - double{0.3f}) * 5));
}

}  // namespace
