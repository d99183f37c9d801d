// The network object: construction, typed accessors, node commitment, the
// out-of-slots error, node queries, and copy semantics.
#include <artmap.h>
#include <gtest/gtest.h>

#include "message_of.h"
#include "test_access.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TA = ArtmapTestAccess;

// Works on vectors of any arithmetic element, and -0 passes because it compares equal to 0. An
// empty vector passes as well, so a caller has to check the size separately, as the construction
// test does.
template <class Vector>
bool allZero(const Vector& v) {
    return std::all_of(v.begin(), v.end(), [](auto value) { return value == 0; });
}

// Commits one node per sample: with rhoBar 1 no distinct sample passes vigilance.
void commitEach(artmap& net, const std::vector<std::vector<float>>& samples, int cls) {
    // The setting outlasts this call, and several tests count on that when they train one more
    // sample afterwards and expect another node. With one feature, a node made from 0.2 matches
    // the input 0.9 by min(0.9, 0.2) + min(0.1, 0.8) = 0.3, far below the required 1.
    net.setRhoBar(1.0f);
    for (const auto& sample : samples) net.train(sample.data(), cls);
}

// Copies node j's 2M thresholds in feature order, the plain features first and then their
// complements. The result is a snapshot, so a test can take it before a change and compare it
// afterwards.
std::vector<float> row(artmap& net, int j, bool bottomUp) {
    std::vector<float> values;
    for (int i = 0; i < 2 * net.getM(); ++i)
        values.push_back(bottomUp ? net.tauIj(i, j) : net.tauJi(i, j));
    return values;
}

TEST(NetworkConstruction, FreshNetworkHasDefaultsAndZeroedSlots) {
    artmap net(2, 3);
    EXPECT_EQ(net.getM(), 2);
    EXPECT_EQ(net.getL(), 3);
    EXPECT_EQ(net.getC(), 0);
    EXPECT_EQ(net.getLtmRequired(), 0);
    // No node is committed yet, so even index 0 has no class and answers -1.
    EXPECT_EQ(net.getNodeClass(0), -1);
    EXPECT_EQ(net.getNetworkType(), artmap::DEFAULT);
    EXPECT_EQ(net.getAlpha(), 0.01f);
    EXPECT_EQ(net.getBeta(), 1.0f);
    EXPECT_EQ(net.getEps(), -0.001f);
    EXPECT_EQ(net.getP(), 1.0f);
    EXPECT_EQ(net.getRhoBar(), 0.0f);
    EXPECT_EQ(net.getRhoBarTest(), 0.0f);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(net.getOutput(k), 0.0f);

    EXPECT_EQ(TA::N(net), 20000);
    EXPECT_EQ(TA::twoM(net), 4);
    // The threshold for eligibility is M as a float, here 2, not the length 2M of the coded input.
    EXPECT_EQ(TA::eligibilityThreshold(net), 2.0f);
    EXPECT_EQ(TA::J(net), 0);
    EXPECT_EQ(TA::K(net), 0);
    EXPECT_EQ(TA::rho(net), 0.0f);
    EXPECT_EQ(TA::sum_x(net), 0.0f);
    EXPECT_FALSE(TA::dMapLoaded(net));
    EXPECT_TRUE(TA::dMapWeights(net).empty());
    EXPECT_EQ(TA::yjsStream(net), nullptr);

    EXPECT_EQ(TA::A(net).size(), 4u);
    EXPECT_EQ(TA::x(net).size(), 4u);
    EXPECT_EQ(TA::sigma_i(net).size(), 4u);
    EXPECT_EQ(TA::sigma_k(net).size(), 3u);
    // The per-node vectors grow with the committed nodes: none yet.
    for (auto* v : {&TA::y(net), &TA::Y(net), &TA::T(net), &TA::S(net), &TA::H(net), &TA::c(net)})
        EXPECT_TRUE(v->empty());
    EXPECT_TRUE(TA::eligible(net).empty());
    EXPECT_TRUE(TA::nodeClass(net).empty());
    EXPECT_TRUE(allZero(TA::A(net)) && allZero(TA::x(net)) && allZero(TA::sigma_i(net)));
    // The 20000 * 4 * 2 comparisons are folded into one flag, so a failure is reported once rather
    // than up to 160000 times. Slots beyond the committed nodes can be read through the accessors,
    // unlike entries of the per-node vectors, which are still empty.
    bool thresholdsZero = true;
    for (int j = 0; j < 20000; ++j)
        for (int i = 0; i < 4; ++i)
            thresholdsZero = thresholdsZero && net.tauIj(i, j) == 0.0f && net.tauJi(i, j) == 0.0f;
    EXPECT_TRUE(thresholdsZero);
}

TEST(NetworkConstruction, NegativeDimensionsThrow) {
    EXPECT_EQ(messageOf([] { artmap net(-1, 3); }), "artmap::artmap() - M must not be negative (-1)");
    EXPECT_EQ(messageOf([] { artmap net(2, -2); }), "artmap::artmap() - L must not be negative (-2)");
}

TEST(NetworkConstruction, FewerThanOneNodeSlotThrows) {
    EXPECT_EQ(messageOf([] { artmap net(2, 3, 0); }), "artmap::artmap() - N must be at least 1 (0)");
    EXPECT_EQ(messageOf([] { artmap net(2, 3, -7); }), "artmap::artmap() - N must be at least 1 (-7)");
    // Both M and N are out of range here; the message names M, which fixes the order of the
    // checks.
    EXPECT_EQ(messageOf([] { artmap net(-1, 3, 0); }), "artmap::artmap() - M must not be negative (-1)");
}

TEST(NetworkConstruction, ZeroDimensionsAreAllowed) {
    artmap noClasses(3, 0);
    // -3 is the answer for a network without classes; it is distinct from -2, which means that
    // there are outputs but all are zero.
    EXPECT_EQ(noClasses.getMaxOutputIndex(), -3);
    const float sample[3] = {0.1f, 0.2f, 0.3f};
    // With neither nodes nor classes, a test run has no output to fill and must still return
    // normally.
    noClasses.test(sample);
    EXPECT_EQ(noClasses.getMaxOutputIndex(), -3);

    artmap noFeatures(0, 2);
    EXPECT_EQ(TA::twoM(noFeatures), 0);
    EXPECT_EQ(TA::eligibilityThreshold(noFeatures), 0.0f);
    EXPECT_EQ(noFeatures.getC(), 0);
}

// The setters do no range check: a vigilance above 1, a negative alpha and a run mode given as a
// bare number all come back exactly as stored.
TEST(NetworkSetters, TypedSettersStoreAnyValue) {
    artmap net(2, 2);
    net.setRhoBar(1.5f);
    net.setRhoBarTest(-2.0f);
    net.setAlpha(-3.0f);
    net.setBeta(7.0f);
    net.setEps(0.5f);
    net.setP(0.0f);
    net.setNetworkType(static_cast<artmap::RunModeType>(7));
    EXPECT_EQ(net.getRhoBar(), 1.5f);
    EXPECT_EQ(net.getRhoBarTest(), -2.0f);
    EXPECT_EQ(net.getAlpha(), -3.0f);
    EXPECT_EQ(net.getBeta(), 7.0f);
    EXPECT_EQ(net.getEps(), 0.5f);
    EXPECT_EQ(net.getP(), 0.0f);
    EXPECT_EQ(static_cast<int>(net.getNetworkType()), 7);
    EXPECT_EQ(TA::rho(net), 0.0f);  // the setters leave the current vigilance alone
}

// Setting a dimension to the value it already has is accepted, and any other value throws. The
// message carries the construction value first and the refused value in parentheses.
TEST(NetworkSetters, DimensionsAcceptOnlyTheirConstructionValue) {
    artmap net(4, 3);
    EXPECT_NO_THROW(net.setM(4));
    EXPECT_NO_THROW(net.setL(3));
    EXPECT_EQ(messageOf([&] { net.setM(5); }),
              "artmap::setM() - cannot change M from its construction value 4 (5)");
    EXPECT_EQ(messageOf([&] { net.setL(7); }),
              "artmap::setL() - cannot change L from its construction value 3 (7)");
    EXPECT_EQ(messageOf([&] { net.setM(0); }),
              "artmap::setM() - cannot change M from its construction value 4 (0)");
    // A refused call must leave the dimensions alone, including the derived 2M, which stays 2 * 4
    // = 8.
    EXPECT_EQ(net.getM(), 4);
    EXPECT_EQ(net.getL(), 3);
    EXPECT_EQ(TA::twoM(net), 8);
}

TEST(NewNode, FirstSampleCommitsNodeZero) {
    artmap net(2, 3);
    // The per-node vectors of a fresh network are empty, so they need room for two entries before
    // slot 1 can be marked. The marks then show whether the commit of node 0 writes past the
    // committed nodes.
    TA::reserveNodes(net, 2);
    TA::y(net)[1] = 0.7f;  // an uncommitted slot keeps what it holds
    TA::Y(net)[1] = 0.7f;
    const float sample[2] = {0.25f, 0.75f};
    net.train(sample, 2);
    EXPECT_EQ(net.getC(), 1);
    EXPECT_EQ(TA::J(net), 0);
    EXPECT_EQ(net.getNodeClass(0), 2);
    EXPECT_EQ(TA::c(net)[0], 1.0f);
    EXPECT_EQ(TA::y(net)[0], 1.0f);
    EXPECT_EQ(TA::Y(net)[0], 1.0f);
    EXPECT_EQ(TA::y(net)[1], 0.7f);
    EXPECT_EQ(TA::Y(net)[1], 0.7f);
    // A commit also sets the class outputs, one-hot at the class just taught.
    EXPECT_EQ(TA::sigma_k(net), (std::vector<float>{0.0f, 0.0f, 1.0f}));
    // The input is coded as (0.25, 0.75, 0.75, 0.25) and a new node stores one minus each entry.
    // These values are exact in binary, so no rounding enters the comparison.
    const std::vector<float> expected{0.75f, 0.25f, 0.25f, 0.75f};
    EXPECT_EQ(row(net, 0, true), expected);
    EXPECT_EQ(row(net, 0, false), expected);
}

TEST(NewNode, CommitSetsThresholdsToTheComplementOfTheCode) {
    artmap net(2, 2);
    const float sample[2] = {0.1f, 0.3f};
    net.train(sample, 1);
    // The last two entries repeat the two roundings of the real path: the complement is rounded to
    // float first, then subtracted from 1. For 0.1f this gives about 0.10000002 and not 0.1f
    // again, so writing the plain feature here would fail the exact comparison.
    const std::vector<float> expected{1.0f - 0.1f, 1.0f - 0.3f, 1.0f - (1.0f - 0.1f), 1.0f - (1.0f - 0.3f)};
    EXPECT_EQ(row(net, 0, true), expected);
    EXPECT_EQ(row(net, 0, false), expected);
}

TEST(NewNode, CommitResetsActivationOfCommittedNodesOnly) {
    artmap net(1, 2);
    // Room for three entries lets slot 2 be marked although only two nodes will be committed.
    TA::reserveNodes(net, 3);
    TA::y(net)[2] = 0.5f;
    TA::Y(net)[2] = 0.5f;
    commitEach(net, {{0.2f}, {0.9f}}, 1);
    ASSERT_EQ(net.getC(), 2);
    EXPECT_EQ(TA::J(net), 1);
    // Committing node 1 clears the activation that node 0 was left with when it was committed, so
    // exactly one committed node is active afterwards.
    EXPECT_EQ(TA::y(net)[0], 0.0f);
    EXPECT_EQ(TA::Y(net)[0], 0.0f);
    EXPECT_EQ(TA::y(net)[1], 1.0f);
    EXPECT_EQ(TA::Y(net)[1], 1.0f);
    EXPECT_EQ(TA::y(net)[2], 0.5f);
    EXPECT_EQ(TA::Y(net)[2], 0.5f);
    // Each commit starts its own node's instance count at 1, and the second commit does not add to
    // the first node's count.
    EXPECT_EQ(TA::c(net)[0], 1.0f);
    EXPECT_EQ(TA::c(net)[1], 1.0f);
}

TEST(NewNode, WithMapWeightsTheNewNodeGetsAOneHotRow) {
    artmap net(1, 3);
    commitEach(net, {{0.2f}}, 0);
    const int N = TA::N(net);
    // The filler -7 is a value no commit writes, so any entry still holding it was not touched.
    // Row j takes the three entries from 3 * j on, one per class.
    TA::dMapWeights(net).assign(static_cast<size_t>(N) * 3, -7.0f);
    TA::dMapLoaded(net) = true;
    // The mark 1 differs from the class 2 taught next, so a write to the class list would show.
    // Entry 1 exists although only node 0 is committed, because the per-node vectors hold spare
    // entries after growing.
    TA::nodeClass(net)[1] = 1;
    const float far[1] = {0.9f};
    // The vigilance of 1 left by commitEach makes 0.9 commit node 1 instead of joining node 0.
    net.train(far, 2);
    ASSERT_EQ(net.getC(), 2);
    const auto& map = TA::dMapWeights(net);
    EXPECT_EQ(std::vector<float>(map.begin(), map.begin() + 3), (std::vector<float>{-7.0f, -7.0f, -7.0f}));
    EXPECT_EQ(std::vector<float>(map.begin() + 3, map.begin() + 6), (std::vector<float>{0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(TA::nodeClass(net)[1], 1);
    EXPECT_EQ(TA::sigma_k(net), (std::vector<float>{0.0f, 0.0f, 1.0f}));
    // With map weights loaded a node has no single class, so the query answers -1 even for
    // committed nodes.
    EXPECT_EQ(net.getNodeClass(0), -1);
    EXPECT_EQ(net.getNodeClass(1), -1);
}

TEST(NodeQueries, NodeClassIsMinusOneOutsideTheCommittedNodes) {
    artmap net(1, 3);
    commitEach(net, {{0.2f}, {0.9f}}, 2);
    EXPECT_EQ(net.getNodeClass(0), 2);
    EXPECT_EQ(net.getNodeClass(1), 2);
    EXPECT_EQ(net.getNodeClass(2), -1);
    EXPECT_EQ(net.getNodeClass(-1), -1);
    // 19999 is the last of the default 20000 slots: it is a valid slot, but without a committed
    // node it has no class.
    EXPECT_EQ(net.getNodeClass(19999), -1);
}

TEST(NodeQueries, LtmRequiredAndMemoryCountTheCommittedRows) {
    artmap net(4, 2);
    commitEach(net, {{0.1f, 0.2f, 0.3f, 0.4f}, {0.9f, 0.8f, 0.7f, 0.6f}, {0.5f, 0.5f, 0.5f, 0.5f}}, 0);
    ASSERT_EQ(net.getC(), 3);
    // Three nodes with M = 4 give 8 * 3 * 4 = 96 bytes, that is eight four-byte thresholds per
    // node. The memory query answers twice that.
    EXPECT_EQ(net.getLtmRequired(), 96);
    EXPECT_EQ(net.getInt("memory"), 192);
}

TEST(NodeQueries, ByteCountsSaturateAtIntMax) {
    struct Case {
        int C;
        int ltm;     // 8 * C * M
        int memory;  // 16 * C * M
    };
    // The cases sit on both sides of each limit. With M = 1, 16 * 134217727 = 2147483632 still
    // fits in an int, while one more node gives 2147483648, one past INT_MAX. The 8-byte count
    // reaches the same limit between 268435455 and 268435456 nodes.
    const Case cases[] = {
        {134217727, 1073741816, 2147483632},
        {134217728, 1073741824, INT_MAX},
        {268435455, 2147483640, INT_MAX},
        {268435456, INT_MAX, INT_MAX},
        {INT_MAX, INT_MAX, INT_MAX},
    };
    artmap net(1, 2);
    for (const Case& test : cases) {
        TA::setC(net, test.C);  // only the count is read by these queries
        EXPECT_EQ(net.getLtmRequired(), test.ltm) << "C = " << test.C;
        EXPECT_EQ(net.getInt("memory"), test.memory) << "C = " << test.C;
    }
    // The last count is far beyond the slots the network has, so it is set back before the network
    // is destroyed.
    TA::setC(net, 0);
}

// Inputs of 1.5 make every zeroed slot ineligible (T = 0.5 < M = 1), so the
// search is short even with nearly all slots counted as committed.
TEST(OutOfSlots, LastCommitmentThrowsAndWritesNothing) {
    artmap net(1, 2);
    const int N = TA::N(net);
    // With N - 2 slots counted as committed, exactly one commit is left, since the last slot is
    // never given to training.
    TA::setC(net, N - 2);
    const float outside[1] = {1.5f};
    net.train(outside, 1);
    ASSERT_EQ(net.getC(), N - 1);
    EXPECT_EQ(net.getNodeClass(N - 2), 1);
    // The threshold is one minus the input, 1 - 1.5 = -0.5; inputs outside [0, 1] are stored
    // without clamping.
    EXPECT_EQ(net.tauIj(0, N - 2), -0.5f);

    testing::internal::CaptureStdout();
    // The target must differ from the class 1 of node N - 2. That node codes this very input and
    // is eligible (T = 0.99 * 1 + 1 = 1.99), so with class 1 it would simply learn. The class
    // mismatch uses up the one candidate and forces a commit, which is refused.
    const std::string message = messageOf([&] { net.train(outside, 0); });
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(message, "Ran out of F2 nodes - increase default_initNumNodes");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(net.getC(), N - 1);
    // The refusal has to come before any write, so the slot that would have been used still holds
    // its initial zeros.
    EXPECT_EQ(net.tauIj(0, N - 1), 0.0f);
    EXPECT_EQ(net.tauIj(1, N - 1), 0.0f);
    EXPECT_EQ(net.tauJi(0, N - 1), 0.0f);
    EXPECT_EQ(TA::c(net)[N - 1], 0.0f);
    EXPECT_EQ(TA::nodeClass(net)[N - 1], 0);
}

TEST(OutOfSlots, EveryCommitmentFromTheLastSlotOnThrows) {
    const float outside[1] = {1.5f};
    for (int fromEnd : {1, 0}) {
        artmap net(1, 2);
        const int C = TA::N(net) - fromEnd;  // N itself is reachable through a weight file
        TA::setC(net, C);
        // The slots counted as committed hold zeros and are not eligible, so training goes
        // straight to the commit whatever the target is.
        EXPECT_EQ(messageOf([&] { net.train(outside, 1); }), "Ran out of F2 nodes - increase default_initNumNodes");
        EXPECT_EQ(net.getC(), C);
        EXPECT_EQ(net.tauIj(0, TA::N(net) - 1), 0.0f);
    }
}

// Calling growF2 directly throws even on a network without nodes and leaves the count at 0; the
// error travels in the exception and nothing goes to standard output.
TEST(OutOfSlots, GrowF2ThrowsWithoutPrinting) {
    artmap net(1, 2);
    testing::internal::CaptureStdout();
    const std::string message = messageOf([&] { TA::growF2(net); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(message, "Ran out of F2 nodes - increase default_initNumNodes");
    EXPECT_EQ(net.getC(), 0);
}

// Holds a trained network whose parameters differ from the defaults, so a copy that missed one
// would show. GoogleTest builds the fixture anew for each test, so a test may change source
// freely.
class CopySemantics : public testing::Test {
protected:
    CopySemantics() : source(2, 3) {
        source.setNetworkType(artmap::FUZZY);
        source.setAlpha(0.05f);
        source.setBeta(0.5f);
        source.setRhoBar(0.6f);
        // Training on these leaves three nodes. The third sample matches node 0 by 0.95 and shares
        // its class, so node 0 learns at rate 0.5 and its count becomes 2; the other three samples
        // each commit a node. The copies therefore carry learned thresholds and not just fresh
        // ones.
        const float samples[][2] = {{0.2f, 0.3f}, {0.8f, 0.7f}, {0.25f, 0.35f}, {0.5f, 0.9f}};
        const int classes[] = {0, 1, 0, 2};
        for (int s = 0; s < 4; ++s) source.train(samples[s], classes[s]);
    }

    // Compares exactly, without a tolerance, and covers working state such as the activations and
    // the current vigilance as well as the learned nodes. The parameters are not const because the
    // test accessors need mutable networks.
    static void expectSameNetwork(artmap& a, artmap& b) {
        EXPECT_EQ(a.getM(), b.getM());
        EXPECT_EQ(a.getL(), b.getL());
        EXPECT_EQ(a.getNetworkType(), b.getNetworkType());
        EXPECT_EQ(a.getAlpha(), b.getAlpha());
        EXPECT_EQ(a.getBeta(), b.getBeta());
        EXPECT_EQ(a.getRhoBar(), b.getRhoBar());
        // A differing node count ends the comparison here, so the loop does not go on to pair up
        // nodes that one side lacks.
        ASSERT_EQ(a.getC(), b.getC());
        for (int j = 0; j < a.getC(); ++j) {
            EXPECT_EQ(row(a, j, true), row(b, j, true));
            EXPECT_EQ(row(a, j, false), row(b, j, false));
            EXPECT_EQ(a.getNodeClass(j), b.getNodeClass(j));
        }
        // Whole vectors are compared, so their lengths and any spare entries past the committed
        // nodes must agree too.
        EXPECT_EQ(TA::c(a), TA::c(b));
        EXPECT_EQ(TA::A(a), TA::A(b));
        EXPECT_EQ(TA::y(a), TA::y(b));
        EXPECT_EQ(TA::T(a), TA::T(b));
        EXPECT_EQ(TA::sigma_k(a), TA::sigma_k(b));
        EXPECT_EQ(TA::rho(a), TA::rho(b));
        EXPECT_EQ(TA::J(a), TA::J(b));
        EXPECT_EQ(TA::K(a), TA::K(b));
        EXPECT_EQ(TA::twoM(a), TA::twoM(b));
        EXPECT_EQ(TA::eligibilityThreshold(a), TA::eligibilityThreshold(b));
    }

    // Trains the copy so that it commits a node and learns, then checks the source kept its state.
    void expectIndependent(artmap& copy) {
        const int sourceC = source.getC();
        const std::vector<float> sourceRow0 = row(source, 0, true);
        const std::vector<float> sourceCounts = TA::c(source);
        const float novel[2] = {0.05f, 0.95f};
        const float near0[2] = {0.21f, 0.31f};
        // Node 2 matches this input by 0.75 but has class 2, and nodes 0 and 1 stay below the
        // vigilance of 0.6, so the copy has to commit a node for class 1.
        copy.train(novel, 1);
        // Node 0 has learned the box from (0.2, 0.3) to (0.225, 0.325), and this input lies inside
        // it. Learning therefore raises the node's count but moves no threshold; the direct write
        // that follows is what changes row 0 of the copy.
        copy.train(near0, 0);
        copy.tauIj(0, 0) = 0.123f;
        EXPECT_GT(copy.getC(), sourceC);
        EXPECT_EQ(source.getC(), sourceC);
        EXPECT_EQ(row(source, 0, true), sourceRow0);
        EXPECT_EQ(TA::c(source), sourceCounts);
    }

    artmap source;
};

TEST_F(CopySemantics, CopyConstructionIsAnIndependentCopy) {
    artmap copy(source);
    // Equality has to be checked first, because the independence check trains the copy.
    expectSameNetwork(copy, source);
    expectIndependent(copy);
}

TEST_F(CopySemantics, AssignmentTakesTheOtherDimensionsAndIsIndependent) {
    // The target starts with other dimensions, so assignment must resize its vectors to 2M = 4 and
    // L = 3 before the contents can match.
    artmap target(3, 5);
    target = source;
    EXPECT_EQ(TA::A(target).size(), 4u);
    EXPECT_EQ(TA::sigma_i(target).size(), 4u);
    EXPECT_EQ(TA::sigma_k(target).size(), 3u);
    expectSameNetwork(target, source);
    expectIndependent(target);
}

TEST_F(CopySemantics, EitherSurvivesTheOther) {
    auto copy = std::make_unique<artmap>(source);
    // Destroying the copy must not release anything source still uses; the training and testing
    // that follow would run into it.
    copy.reset();
    const float sample[2] = {0.4f, 0.6f};
    // Node 2 is nearest but has class 2, and after the mismatch neither other node passes the
    // raised vigilance. A fourth node with class 1 is committed, which then wins the test on the
    // same sample.
    source.train(sample, 1);
    source.test(sample);
    EXPECT_EQ(source.getMaxOutputIndex(), 1);

    auto original = std::make_unique<artmap>(2, 3);
    *original = source;
    artmap assigned(1, 1);
    assigned = *original;
    original.reset();
    // The sample is stored exactly in a node of class 1, so teaching it as class 2 cannot be met
    // by learning and commits one more node than source has.
    assigned.train(sample, 2);
    assigned.test(sample);
    EXPECT_EQ(assigned.getC(), source.getC() + 1);
}

TEST_F(CopySemantics, SelfAssignmentKeepsTheNetwork) {
    // The separate copy records the state beforehand; comparing source with itself after the
    // assignment would prove nothing.
    artmap before(source);
    artmap& alias = source;
    source = alias;
    expectSameNetwork(source, before);
}

TEST_F(CopySemantics, MapWeightsAreCopiedOrDropped) {
    const size_t size = static_cast<size_t>(TA::N(source)) * 3;
    TA::dMapWeights(source).assign(size, 0.25f);
    TA::dMapLoaded(source) = true;

    artmap copy(source);
    EXPECT_TRUE(TA::dMapLoaded(copy));
    ASSERT_EQ(TA::dMapWeights(copy).size(), size);
    // Different addresses show that the weights themselves were copied, so the write to the copy
    // leaves the source at 0.25.
    EXPECT_NE(TA::dMapWeights(copy).data(), TA::dMapWeights(source).data());
    TA::dMapWeights(copy)[0] = 0.75f;
    EXPECT_EQ(TA::dMapWeights(source)[0], 0.25f);

    artmap plain(2, 3);
    // Assigning from a network without map weights must drop the ones held, not keep them beside
    // the new nodes.
    copy = plain;
    EXPECT_FALSE(TA::dMapLoaded(copy));
    EXPECT_TRUE(TA::dMapWeights(copy).empty());
    // The answer is -1 because the assigned network has no committed nodes; its map weights are
    // already gone.
    EXPECT_EQ(copy.getNodeClass(0), -1);
}

TEST_F(CopySemantics, StreamRegistrationIsNeverCopied) {
    auto* sourceStream = new std::ofstream("/dev/null");
    source.requestOutput("yjs", sourceStream);
    artmap copy(source);
    // A stream belongs to the network it was registered with. If the pointer were copied, two
    // networks would write to and close the same stream.
    EXPECT_EQ(TA::yjsStream(copy), nullptr);

    artmap target(2, 3);
    auto* targetStream = new std::ofstream("/dev/null");
    target.requestOutput("yjs", targetStream);
    target = source;
    // Assignment neither takes over the source's stream nor drops the one the target already had.
    EXPECT_EQ(TA::yjsStream(target), targetStream);
    EXPECT_EQ(TA::yjsStream(source), sourceStream);
    target.closeStreams();
    source.closeStreams();
}

}  // namespace

namespace {

// Gives the network in its weight file form, so that two networks, or one before and after a call,
// can be compared as a single string.
std::string weightText(const artmap& net) {
    std::ostringstream out;
    net.fwrite(out);
    return out.str();
}

// Thresholds live in memory that follows the rows in use; what a host writes through a
// reference, however old, is what the network uses and what a copy carries.
TEST(NodeStorage, HostWritesThroughEarlierReferencesAreUsedAndCopied) {
    artmap net(2, 2);
    net.setNetworkType(artmap::FUZZY);
    float& bottomUp = net.tauIj(1, 0);  // taken before node 0 exists
    float& spare = net.tauJi(3, 7);     // a slot no node will use
    const float a[2] = {0.2f, 0.6f};
    const float b[2] = {0.7f, 0.1f};
    net.train(a, 0);
    net.train(b, 1);
    const float probe[2] = {0.4f, 0.4f};
    net.test(probe);
    const float before = net.getOutput(0);

    // Lowering this threshold from 0.4 to 0 takes node 0's signal for the probe from 3.58 to
    // 3.184, below node 1's 3.38. Node 1 then wins and output 0 drops from 1 to 0, provided the
    // old reference still points at the threshold in use.
    bottomUp = 0.0f;  // node 0's signal falls below node 1's
    spare = 0.25f;
    net.test(probe);
    EXPECT_NE(net.getOutput(0), before);

    artmap copy(net);
    artmap assigned(2, 2);
    assigned.tauIj(0, 12) = 0.5f;  // used only by the target: cleared by the assignment
    float* const assignedRow = &assigned.tauIj(0, 0);
    assigned = net;
    // Between networks of equal dimensions, assignment writes into the existing threshold memory,
    // so references a host took into the target remain valid.
    EXPECT_EQ(&assigned.tauIj(0, 0), assignedRow);
    for (artmap* other : {&copy, &assigned}) {
        EXPECT_EQ(weightText(*other), weightText(net));
        EXPECT_EQ(other->tauJi(3, 7), 0.25f);
        EXPECT_EQ(other->tauIj(0, 12), 0.0f);
        other->test(probe);
        EXPECT_EQ(other->getOutput(0), net.getOutput(0));
    }
}

const std::string kOutOfSlots = "Ran out of F2 nodes - increase default_initNumNodes";

// Training commits N - 1 nodes and then refuses, leaving every node as it was, whatever
// the number of slots.
TEST(NodeSlots, TrainingRunsOutAtTheLastSlotOfAnyCapacity) {
    // With one slot no node can ever be committed, so N = 1 checks that the very first sample is
    // refused.
    for (int N : {1, 2, 5}) {
        artmap net(1, 2, N);
        EXPECT_EQ(TA::N(net), N);
        std::vector<std::vector<float>> samples;
        // The samples lie 0.2 apart, from 0.1 to at most 0.7, so none of them joins another's node
        // and 0.95 is new to all of them.
        for (int s = 0; s < N - 1; ++s) samples.push_back({0.1f + 0.2f * static_cast<float>(s)});
        commitEach(net, samples, 1);
        ASSERT_EQ(net.getC(), N - 1);
        const std::string before = weightText(net);
        const float another[1] = {0.95f};
        EXPECT_EQ(messageOf([&] { net.train(another, 0); }), kOutOfSlots) << "N = " << N;
        EXPECT_EQ(net.getC(), N - 1);
        EXPECT_EQ(weightText(net), before);
        EXPECT_EQ(net.tauIj(0, N - 1), 0.0f);
    }
}

TEST(NodeSlots, CopiesKeepTheCapacity) {
    artmap small(1, 2, 3);
    artmap copy(small);
    // This network starts with the default number of slots and must take over the three of the
    // network assigned to it.
    artmap assigned(1, 2);
    assigned = small;
    for (artmap* net : {&small, &copy, &assigned}) {
        EXPECT_EQ(TA::N(*net), 3);
        commitEach(*net, {{0.1f}, {0.5f}}, 0);
        ASSERT_EQ(net->getC(), 2);
        const float another[1] = {0.9f};
        EXPECT_EQ(messageOf([&] { net->train(another, 1); }), kOutOfSlots);
        EXPECT_EQ(net->getC(), 2);
    }
}

// A weight file may fill every slot; one of more nodes is refused before anything changes.
TEST(NodeSlots, AWeightFileOfMoreNodesThanSlotsIsRefusedChangingNothing) {
    artmap source(1, 2);
    commitEach(source, {{0.1f}, {0.3f}, {0.5f}, {0.7f}}, 1);
    const std::string file = weightText(source);

    artmap small(1, 2, 3);
    // One node of its own gives the refused read something it could damage, which an empty network
    // would not show.
    commitEach(small, {{0.2f}}, 0);
    const std::string before = weightText(small);
    std::istringstream in(file);
    EXPECT_EQ(messageOf([&] { small.fread(in, ""); }), kOutOfSlots);
    EXPECT_EQ(weightText(small), before);

    // Four slots hold the four nodes of the file exactly. Training alone would have stopped at
    // three.
    artmap exact(1, 2, 4);
    std::istringstream again(file);
    exact.fread(again, "");
    EXPECT_EQ(weightText(exact), file);
    // Vigilance 1 keeps the new sample from joining a loaded node, so training has to ask for a
    // slot that does not exist.
    exact.setRhoBar(1.0f);
    const float another[1] = {0.9f};
    EXPECT_EQ(messageOf([&] { exact.train(another, 1); }), kOutOfSlots);
}

// The per-node vectors grow with the committed nodes, geometrically and up to the slots; the
// thresholds stay where they were, so a reference taken before stays valid.
TEST(NodeSlots, PerNodeMemoryFollowsTheCommittedNodes) {
    const int N = 100;
    const int samples = 70;
    artmap net(1, 2, N);
    // The reference is taken long before node 60 exists, so it spans all the growth of the
    // per-node vectors.
    float& later = net.tauIj(0, 60);
    net.setRhoBar(1.0f);
    for (int s = 0; s < samples; ++s) {
        // Neighbouring samples differ by 1/70, far more than the matching tolerance, so sample s
        // commits node s.
        const float sample[1] = {static_cast<float>(s) / samples};
        net.train(sample, s % 2);
        const int C = net.getC();
        ASSERT_EQ(C, s + 1);
        const size_t held = TA::y(net).size();
        EXPECT_GE(held, static_cast<size_t>(C));
        // The bound allows 16 entries at first, then twice the committed nodes, and never more
        // than the slots: 16 for C = 1, 80 for C = 40 and 100 from C = 50 on.
        EXPECT_LE(held, static_cast<size_t>(std::min(N, std::max(16, 2 * C))));
        EXPECT_EQ(TA::c(net).size(), held);
        EXPECT_EQ(TA::nodeClass(net).size(), held);
        EXPECT_EQ(TA::eligible(net).size(), held);
    }
    EXPECT_EQ(&net.tauIj(0, 60), &later);
    // Node 60 was made from the sample 60/70, so its first threshold is 1 - 60/70, about 0.143.
    // Reading it through the old reference shows that training wrote to that same place.
    EXPECT_EQ(later, 1.0f - 60.0f / samples);
}

}  // namespace
