// Training and testing cycles: the worked examples, the search's use of the
// candidate count and of rho, refused labels, map weights in training, and a
// step-by-step replay of both cycles against train and test on random data.
#include <artmap.h>
#include <gtest/gtest.h>

#include "message_of.h"
#include "test_access.h"

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using TA = ArtmapTestAccess;

// Gathers node j's 2M thresholds from one of the two stores that training keeps, bottom-up (tauIj)
// or top-down (tauJi). The order is that of the complement code, feature entries first and their
// complements after, so a vector written out in a test can be compared with it directly.
std::vector<float> rowOf(artmap& net, int j, bool bottomUp) {
    std::vector<float> values;
    for (int i = 0; i < TA::twoM(net); ++i) values.push_back(bottomUp ? net.tauIj(i, j) : net.tauJi(i, j));
    return values;
}

// Builds a committed node by hand, with the same thresholds in both directions, so that a test can
// start from boxes that training would not easily produce. For one feature and a box [low, high]
// the thresholds are 1 - low and high: [0.25, 0.75] gives {0.75, 0.75}.
void setNode(artmap& net, int j, const std::vector<float>& thresholds, int cls) {
    for (size_t i = 0; i < thresholds.size(); ++i) {
        net.tauIj(static_cast<int>(i), j) = thresholds[i];
        net.tauJi(static_cast<int>(i), j) = thresholds[i];
    }
    // The count only grows, so setting node 0 after node 1 keeps both. Nodes must still be filled
    // without gaps, because every index below the count is read as a committed node.
    TA::setC(net, std::max(TA::C(net), j + 1));
    TA::nodeClass(net)[j] = cls;
    TA::c(net)[j] = 1.0f;
}

// Everything a cycle may leave behind.
struct Snapshot {
    int C, J, K;
    float rho, sum_x;
    std::vector<float> A, sigma_i, sigma_k, y, Y, T, c, bottomUp, topDown;
    std::vector<int> nodeClass;
    std::vector<unsigned char> eligible;

    static Snapshot of(artmap& net) {
        // Aggregate initialization goes by position, so the values must follow the order in which
        // the members are declared. The eight empty braces stand for the vectors that the loop
        // below fills.
        Snapshot s{net.getC(), TA::J(net), TA::K(net), TA::rho(net), TA::sum_x(net), TA::A(net), TA::sigma_i(net),
                   TA::sigma_k(net), {}, {}, {}, {}, {}, {}, {}, {}};
        // Per-node arrays are copied only up to the committed count; whatever lies in slots beyond
        // it takes no part in a comparison.
        for (int j = 0; j < s.C; ++j) {
            s.y.push_back(TA::y(net)[j]);
            s.Y.push_back(TA::Y(net)[j]);
            s.T.push_back(TA::T(net)[j]);
            s.c.push_back(TA::c(net)[j]);
            s.nodeClass.push_back(TA::nodeClass(net)[j]);
            s.eligible.push_back(TA::eligible(net)[j]);
            for (float t : rowOf(net, j, true)) s.bottomUp.push_back(t);
            for (float t : rowOf(net, j, false)) s.topDown.push_back(t);
        }
        return s;
    }
    // Floats are compared exactly, since the tests that use this expect either no change at all or
    // the same arithmetic in the same order. A NaN in any field would make a snapshot unequal even
    // to itself.
    bool operator==(const Snapshot& o) const {
        return C == o.C && J == o.J && K == o.K && rho == o.rho && sum_x == o.sum_x && A == o.A &&
               sigma_i == o.sigma_i && sigma_k == o.sigma_k && y == o.y && Y == o.Y && T == o.T && c == o.c &&
               bottomUp == o.bottomUp && topDown == o.topDown && nodeClass == o.nodeClass && eligible == o.eligible;
    }
};

// Each TEST_P of this suite runs once per model, so its expected values must hold for
// winner-take-all and distributed steps alike.
class ModelCycle : public testing::TestWithParam<artmap::RunModeType> {};

INSTANTIATE_TEST_SUITE_P(AllModels, ModelCycle,
                         testing::Values(artmap::FUZZY, artmap::DEFAULT, artmap::IC, artmap::DISTRIB));

const float kSample[2] = {0.25f, 0.75f};  // complement code and thresholds exact in float

TEST(TrainCycle, FirstSampleCommitsWithoutSignals) {
    artmap net(2, 2);
    net.setRhoBar(0.5f);
    TA::rho(net) = 0.3f;
    // Slot 0 of S and T is written before any node exists, so room for it is reserved first. The
    // value 7 and the rho of 0.3, which differs from rhoBar, are markers: they survive only if the
    // first commitment skips both the signals and the reset of rho.
    TA::reserveNodes(net, 1);
    TA::S(net)[0] = TA::T(net)[0] = 7.0f;
    net.train(kSample, 1);
    EXPECT_EQ(net.getC(), 1);
    EXPECT_EQ(TA::K(net), 1);
    EXPECT_EQ(TA::rho(net), 0.3f);
    EXPECT_EQ(TA::S(net)[0], 7.0f);
    EXPECT_EQ(TA::T(net)[0], 7.0f);
    EXPECT_EQ(TA::A(net), (std::vector<float>{0.25f, 0.75f, 0.75f, 0.25f}));
}

TEST_P(ModelCycle, SameSampleAndClassLearnsInPlace) {
    artmap net(2, 2);
    net.setNetworkType(GetParam());
    net.setRhoBar(0.5f);
    net.train(kSample, 1);
    net.train(kSample, 1);
    EXPECT_EQ(net.getC(), 1);
    EXPECT_EQ(TA::c(net)[0], 2.0f);
    // Each threshold is 1 minus its entry of the complement code {0.25, 0.75, 0.75, 0.25}.
    // Learning the same point again must leave them as they were, while c goes from 1 to 2.
    const std::vector<float> thresholds{0.75f, 0.25f, 0.25f, 0.75f};
    EXPECT_EQ(rowOf(net, 0, true), thresholds);
    EXPECT_EQ(rowOf(net, 0, false), thresholds);
    EXPECT_EQ(TA::rho(net), 0.5f);
    // The input lies on the node's point box, so nothing is lost in the match and the sum equals M
    // = 2, the largest possible value.
    EXPECT_EQ(TA::sum_x(net), 2.0f);
    EXPECT_EQ(TA::y(net)[0], 1.0f);
    EXPECT_EQ(TA::sigma_k(net), (std::vector<float>{0.0f, 1.0f}));
}

TEST_P(ModelCycle, SameSampleOtherClassMatchTracksAndCommits) {
    artmap net(2, 2);
    net.setNetworkType(GetParam());
    net.train(kSample, 1);
    net.train(kSample, 0);
    // Match tracking sets rho to the match plus eps: 2 / 2 - 0.001 = 0.999. The expected value is
    // computed in double and rounded to float once. DISTRIB tracks twice, after its distributed
    // step and again after the winner-take-all step, and gets the same result because the new rho
    // comes from the match and not from the old rho.
    EXPECT_EQ(TA::rho(net), static_cast<float>(2.0 / 2 + double{-0.001f}));
    EXPECT_EQ(TA::rho(net), 0.999f);
    ASSERT_EQ(net.getC(), 2);
    EXPECT_EQ(net.getNodeClass(0), 1);
    EXPECT_EQ(net.getNodeClass(1), 0);
    // The new node codes the same point as node 0 and differs only in its class. Node 0 keeps c at
    // 1, since a wrong prediction teaches it nothing.
    EXPECT_EQ(rowOf(net, 1, true), rowOf(net, 0, true));
    EXPECT_EQ(rowOf(net, 1, false), rowOf(net, 0, true));
    EXPECT_EQ(TA::c(net)[0], 1.0f);
    EXPECT_EQ(TA::c(net)[1], 1.0f);
    // The outputs end on the taught class 0, although the search had last predicted class 1.
    EXPECT_EQ(TA::sigma_k(net), (std::vector<float>{1.0f, 0.0f}));
}

// Node 0 is the box [0.25, 0.75] (T 1.985, match 0.5), node 1 the point 0.625
// (T 1.865, match 0.875), both of class 0; the input is 0.5 and rhoBar 0.8. A
// distributed step fails (match about 0.42), node 0 fails, node 1 resonates. Had
// the distributed step used up a candidate, node 1 would never be tried.
TEST_P(ModelCycle, FailedStepsKeepRhoAndOnlyWinnerTakeAllStepsUseCandidates) {
    artmap net(1, 2);
    net.setNetworkType(GetParam());
    net.setRhoBar(0.8f);
    setNode(net, 0, {0.75f, 0.75f}, 0);
    setNode(net, 1, {0.375f, 0.625f}, 0);
    const float input[1] = {0.5f};
    net.train(input, 0);
    EXPECT_EQ(net.getC(), 2);
    EXPECT_EQ(TA::J(net), 1);
    EXPECT_EQ(TA::c(net)[0], 1.0f);
    EXPECT_EQ(TA::c(net)[1], 2.0f);
    EXPECT_EQ(rowOf(net, 0, true), (std::vector<float>{0.75f, 0.75f}));
    // Node 1's box stretches from the point 0.625 to [0.5, 0.625]: the first threshold becomes 1 -
    // 0.5 = 0.5 and the second, the upper edge, stays at 0.625.
    EXPECT_EQ(rowOf(net, 1, true), (std::vector<float>{0.5f, 0.625f}));
    // Only a wrong prediction moves rho. The steps here that fail do so on vigilance, so it must
    // still be exactly rhoBar.
    EXPECT_EQ(TA::rho(net), 0.8f);
}

TEST(TrainCycle, LabelOutsideTheClassesIsRefusedChangingNothing) {
    artmap net(2, 3);
    net.train(kSample, 2);
    const float other[2] = {0.6f, 0.1f};
    net.train(other, 0);
    // A marker value: a refused call that had already reset rho to rhoBar would show up in the
    // comparison.
    TA::rho(net) = 0.42f;
    const Snapshot before = Snapshot::of(net);
    struct Case {
        int K;
        const char* message;
    };
    // The first value past the range, the first below it, and one far outside it.
    const Case cases[] = {
        {3, "ARTMAP::train() - class 3 out of range [0, 3)"},
        {-1, "ARTMAP::train() - class -1 out of range [0, 3)"},
        {1000000, "ARTMAP::train() - class 1000000 out of range [0, 3)"},
    };
    const float sample[2] = {0.9f, 0.9f};
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf([&] { net.train(sample, c.K); }), c.message);
        EXPECT_TRUE(Snapshot::of(net) == before) << "K = " << c.K;
    }
    // With no classes the valid range is empty, so even class 0 is refused and the net stays
    // without nodes.
    artmap noClasses(1, 0);
    EXPECT_EQ(messageOf([&] { noClasses.train(sample, 0); }), "ARTMAP::train() - class 0 out of range [0, 0)");
    EXPECT_EQ(noClasses.getC(), 0);
}

// setNetworkType stores any value; training refuses one that names no model, with the
// message testing gives, before anything changes: it would commit nodes of no model.
TEST(TrainCycle, NetworkTypeOfNoModelIsRefusedChangingNothing) {
    const float rows[4] = {0.25f, 0.75f, 0.9f, 0.9f};
    const int labels[2] = {1, 0};
    // Both an empty net and one with two nodes are tried, because training takes a different path
    // in each: straight to a commitment, or through the search.
    for (int committed : {0, 2}) {
        artmap net(2, 3);
        const float other[2] = {0.6f, 0.1f};
        if (committed > 0) {
            net.train(kSample, 2);
            net.train(other, 0);
        }
        ASSERT_EQ(net.getC(), committed);
        // The four models have the values 0 to 3, so 4 is the first that names none. The snapshot
        // is taken after the type is set, so it isolates what the refused calls do.
        for (int type : {7, 4, -1}) {
            net.setNetworkType(static_cast<artmap::RunModeType>(type));
            const Snapshot before = Snapshot::of(net);
            const std::string message = "Called increasedGradientCAM() with NetworkType = " + std::to_string(type);
            EXPECT_EQ(messageOf([&] { net.train(kSample, 1); }), message);
            EXPECT_EQ(messageOf([&] { net.trainBatch(rows, labels, 2); }), message);
            EXPECT_TRUE(Snapshot::of(net) == before) << committed << " nodes, type " << type;
        }
    }
}

// A NaN or infinite feature would commit thresholds no weight file can hold: both cycles
// refuse it before anything changes, the tie-breaking generator included.
TEST(Cycles, NonFiniteFeaturesAreRefusedChangingNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        float sample[2];
        const char* complaint;
    };
    // The last case has two bad features, and the complaint names the first of them.
    const Case cases[] = {
        {{nan, 0.5f}, "feature 0 is not a finite number (nan)"},
        {{0.5f, inf}, "feature 1 is not a finite number (inf)"},
        {{-inf, nan}, "feature 0 is not a finite number (-inf)"},
    };
    for (artmap::RunModeType model : {artmap::FUZZY, artmap::DEFAULT, artmap::IC, artmap::DISTRIB}) {
        artmap net(2, 3);
        net.setNetworkType(model);
        net.train(kSample, 2);
        const float other[2] = {0.6f, 0.1f};
        net.train(other, 0);
        net.test(other);
        const Snapshot before = Snapshot::of(net);
        for (const Case& c : cases) {
            EXPECT_EQ(messageOf([&] { net.train(c.sample, 1); }), std::string("ARTMAP::train() - ") + c.complaint);
            EXPECT_EQ(messageOf([&] { net.test(c.sample); }), std::string("ARTMAP::test() - ") + c.complaint);
            EXPECT_TRUE(Snapshot::of(net) == before) << "model " << model << ": " << c.complaint;
        }
    }
    // Features outside [0, 1] stay accepted.
    artmap net(2, 3);
    const float outside[2] = {-3.0f, 1e30f};
    EXPECT_NO_THROW(net.train(outside, 1));
    EXPECT_NO_THROW(net.test(outside));

    // Two identical nodes of different classes tie on every fuzzy test: the picks of a fresh
    // thread are the same whether or not a refused call came first.
    auto picks = [&](bool refuseFirst) {
        std::vector<int> answers;
        std::thread([&] {
            artmap tied(2, 2);
            tied.setNetworkType(artmap::FUZZY);
            setNode(tied, 0, {0.5f, 0.5f, 0.5f, 0.5f}, 0);
            setNode(tied, 1, {0.5f, 0.5f, 0.5f, 0.5f}, 1);
            const float bad[2] = {nan, nan}, probe[2] = {0.2f, 0.3f};
            if (refuseFirst) {
                EXPECT_THROW(tied.test(bad), MsgException);
            }
            for (int r = 0; r < 16; ++r) {
                tied.test(probe);
                answers.push_back(tied.getMaxOutputIndex());
            }
        }).join();
        return answers;
    };
    const std::vector<int> plain = picks(false);
    // Both classes must turn up among the picks; if one node always won, the comparison below
    // would hold whatever the generator did.
    EXPECT_NE(std::count(plain.begin(), plain.end(), 0), 0);
    EXPECT_NE(std::count(plain.begin(), plain.end(), 1), 0);
    EXPECT_EQ(picks(true), plain);
}

TEST(TrainCycle, DistribWithMapWeightsThrowsOnlyWhenItWouldLearn) {
    artmap net(1, 2);
    net.setNetworkType(artmap::DISTRIB);
    const float near[1] = {0.2f};
    const float far[1] = {0.9f};
    net.train(near, 0);
    auto& map = TA::dMapWeights(net);
    // The map holds one row of two class weights per node. Node 0's row becomes {1, 0}, which
    // agrees with the class it was trained on.
    map.assign(static_cast<size_t>(TA::N(net)) * 2, 0.0f);
    map[0] = 1.0f;
    TA::dMapLoaded(net) = true;
    const std::vector<float> row = rowOf(net, 0, true);

    // The same sample and class resonate, which leads to learning, and that is where the refusal
    // comes. It must come before c or the thresholds of node 0 change.
    EXPECT_EQ(messageOf([&] { net.train(near, 0); }),
              "ARTMAP::creditAssignment() - distributed map weights not yet supported during training");
    EXPECT_EQ(TA::c(net)[0], 1.0f);
    EXPECT_EQ(rowOf(net, 0, true), row);

    // Node 0 answers for class 0 only, so class 1 ends in a commitment and never reaches the
    // learning step that throws. The new node gets its own row in the map, 1 at its class and 0
    // elsewhere, in entries 2 and 3.
    EXPECT_EQ(messageOf([&] { net.train(far, 1); }), "(nothing thrown)");
    ASSERT_EQ(net.getC(), 2);
    EXPECT_EQ(std::vector<float>(map.begin() + 2, map.begin() + 4), (std::vector<float>{0.0f, 1.0f}));
}

TEST(TestCycle, NoCommittedNodeMeansEveryClassAnswers) {
    for (int L : {3, 1}) {
        artmap net(2, L);
        net.setRhoBarTest(0.4f);
        net.test(kSample);
        EXPECT_EQ(TA::sigma_k(net), std::vector<float>(L, 1.0f));
        // With three equal outputs there is no single largest one, reported as -1. With one class
        // the same fill leaves class 0 as the plain maximum.
        EXPECT_EQ(net.getMaxOutputIndex(), L > 1 ? -1 : 0);
        EXPECT_EQ(TA::rho(net), 0.4f);
    }
}

TEST(TestCycle, IneligibleNodesLeaveTheActivationAlone) {
    artmap net(2, 2);
    const float corner[2] = {0.0f, 0.0f};
    const float opposite[2] = {1.0f, 1.0f};
    net.train(corner, 0);
    // Markers again: with no eligible node the test must stop before the activation step, which
    // would overwrite both.
    TA::y(net)[0] = 0.3f;
    TA::J(net) = 5;
    net.test(opposite);  // the point box at 0 costs 2 > (1 - alpha) M
    EXPECT_EQ(TA::eligible(net)[0], 0);
    EXPECT_EQ(TA::sigma_k(net), (std::vector<float>{1.0f, 1.0f}));
    EXPECT_EQ(TA::y(net)[0], 0.3f);
    EXPECT_EQ(TA::J(net), 5);
}

TEST_P(ModelCycle, TestVigilanceDecidesWhetherThereIsAnAnswer) {
    artmap net(2, 2);
    net.setNetworkType(GetParam());
    net.train(kSample, 1);
    const float nearby[2] = {0.3f, 0.7f};
    struct Case {
        float rhoBarTest;
        const float* input;
        int answer;
    };
    // The nearby point is 0.05 off in each feature, so its match is (2 - 0.1) / 2 = 0.95: enough
    // for vigilance 0, too little for 1. The trained sample itself matches with exactly 1 and
    // passes even then, as equality is enough.
    const Case cases[] = {{0.0f, nearby, 1}, {1.0f, nearby, -1}, {1.0f, kSample, 1}};
    for (const Case& c : cases) {
        net.setRhoBarTest(c.rhoBarTest);
        net.test(c.input);
        EXPECT_EQ(net.getMaxOutputIndex(), c.answer) << "rhoBarTest " << c.rhoBarTest;
        EXPECT_EQ(TA::rho(net), c.rhoBarTest);
    }
}

TEST(TestCycle, OnlyFuzzyTestsWithASingleWinner) {
    // The point between is 0.25 from low and 0.35 from high in each feature, so node 0 wins in
    // every model, but narrowly enough for node 1 to keep a share of a distributed output.
    const float low[2] = {0.2f, 0.2f}, high[2] = {0.8f, 0.8f}, between[2] = {0.45f, 0.45f};
    for (auto model : {artmap::FUZZY, artmap::DEFAULT, artmap::IC, artmap::DISTRIB}) {
        artmap net(2, 2);
        net.setNetworkType(model);
        net.train(low, 0);
        net.train(high, 1);
        ASSERT_EQ(net.getC(), 2);
        net.test(between);
        EXPECT_EQ(net.getMaxOutputIndex(), 0) << "model " << model;
        if (model == artmap::FUZZY) {
            EXPECT_EQ(TA::sigma_k(net), (std::vector<float>{1.0f, 0.0f}));
            // A winner-take-all choice takes its winner out of the eligible nodes, which is how a
            // search moves on to the next one. The distributed models leave the flags set.
            EXPECT_EQ(TA::eligible(net)[0], 0);
            EXPECT_EQ(TA::eligible(net)[1], 1);
        } else {
            EXPECT_GT(net.getOutput(1), 0.0f) << "model " << model;
            EXPECT_NEAR(net.getOutput(0) + net.getOutput(1), 1.0f, 1e-6) << "model " << model;
            EXPECT_EQ(TA::eligible(net)[0], 1);
        }
    }
}

TEST_P(ModelCycle, TestingChangesNoCommittedNode) {
    artmap net(2, 3);
    net.setNetworkType(GetParam());
    std::mt19937 generator(3);
    // Keeps the top 24 of the 32 random bits and divides by 2^24, giving values in [0, 1) that a
    // float holds exactly. The standard fixes the output of mt19937 but not that of its
    // distributions, so the samples are the same on every platform.
    auto unit = [&] { return static_cast<float>(generator() >> 8) * (1.0f / 16777216.0f); };
    for (int s = 0; s < 40; ++s) {
        const float sample[2] = {unit(), unit()};
        net.train(sample, static_cast<int>(generator() % 3));
    }
    net.train(kSample, 2);
    const Snapshot trained = Snapshot::of(net);
    for (int s = 0; s < 40; ++s) {
        const float sample[2] = {unit(), unit()};
        // Alternates between a vigilance that lets every match pass and one that rejects many, so
        // that both outcomes of a test are covered.
        net.setRhoBarTest(s % 2 == 0 ? 0.0f : 0.9f);
        net.test(sample);
    }
    const Snapshot tested = Snapshot::of(net);
    // Only what training owns is compared. Activations, rho and the outputs are working values
    // that a test is free to overwrite.
    EXPECT_EQ(tested.C, trained.C);
    EXPECT_EQ(tested.K, trained.K);
    EXPECT_EQ(tested.bottomUp, trained.bottomUp);
    EXPECT_EQ(tested.topDown, trained.topDown);
    EXPECT_EQ(tested.c, trained.c);
    EXPECT_EQ(tested.nodeClass, trained.nodeClass);
}

TEST(TestCycle, UnknownModelThrowsOnceANodeIsEligible) {
    artmap net(2, 2);
    net.setNetworkType(static_cast<artmap::RunModeType>(7));
    // With no node there is nothing to activate, so the unknown model goes unnoticed and every
    // class answers.
    net.test(kSample);
    EXPECT_EQ(TA::sigma_k(net), (std::vector<float>{1.0f, 1.0f}));
    // The node has to be committed under a real model, because training refuses type 7 outright.
    net.setNetworkType(artmap::FUZZY);
    net.train(kSample, 0);
    net.setNetworkType(static_cast<artmap::RunModeType>(7));
    EXPECT_EQ(messageOf([&] { net.test(kSample); }), "Called increasedGradientCAM() with NetworkType = 7");
}

// Both cycles clear the tie flag first, so a call that makes no choice at all
// (1.5 leaves every node ineligible) does not report the previous call's tie.
TEST(TieFlag, EveryCycleStartsWithTheFlagCleared) {
    artmap net(1, 2);
    net.setNetworkType(artmap::FUZZY);
    // The input 1.5 is 1 away from the nodes at 0.5, more than the (1 - alpha) M that still leaves
    // a node eligible when M is 1.
    const float sample[1] = {0.5f}, outside[1] = {1.5f};
    net.train(sample, 0);
    net.train(sample, 1);  // an identical second node: the two always tie
    ASSERT_EQ(net.getC(), 2);
    // Verbosity 4 may print, so standard output is captured and dropped. The flag is copied into a
    // local after each call, since the next cycle clears it, and is checked only once the output
    // is restored.
    testing::internal::CaptureStdout();
    artmap::setVerbosity(4);
    net.test(sample);
    const bool afterTiedTest = artmap::getTieBroken();
    net.test(outside);
    const bool afterEmptyTest = artmap::getTieBroken();
    net.test(sample);
    // No node is eligible, so this commits without a choice. The test just before it left a tie
    // behind, which must not be reported here.
    net.train(outside, 0);
    const bool afterCommitment = artmap::getTieBroken();
    artmap::setVerbosity(0);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(afterTiedTest);
    EXPECT_FALSE(afterEmptyTest);
    EXPECT_FALSE(afterCommitment);
}

// The cycles composed from their steps, as the search is defined.
void referenceTrain(artmap& net, const float* a, int K) {
    const bool distribModel = net.getNetworkType() == artmap::DISTRIB;
    // At most the first step of a search is distributed: it either learns and returns or clears
    // this flag, and later steps pick single winners.
    bool distributedStep = distribModel;
    TA::K(net) = K;
    TA::complementCode(net, a);
    if (net.getC() > 0) {
        TA::rho(net) = net.getRhoBar();
        // The count of eligible nodes bounds the winner-take-all steps. A distributed step does
        // not use one up, so with three eligible nodes DISTRIB may take four steps.
        for (int candidates = TA::F0_to_F2_signal(net); candidates > 0;) {
            if (distributedStep) {
                TA::CAM_distrib(net);
                TA::F1signal_distrib(net);
            } else {
                TA::CAM_WTA(net);
                TA::F1signal_WTA(net);
                --candidates;
            }
            if (!TA::passesVigilance(net)) {
                distributedStep = false;
                continue;
            }
            const int predicted = distributedStep ? TA::prediction_distrib(net) : TA::prediction_WTA(net);
            if (predicted == K) {
                // The model decides how to learn, not the kind of step: DISTRIB goes through
                // credit assignment even when a single winner resonated.
                if (distribModel) {
                    TA::creditAssignment(net);
                    TA::resonance_distrib(net);
                } else {
                    TA::resonance_WTA(net);
                }
                return;
            }
            // rho rises before the next step, so a later node must match better than the one that
            // predicted wrongly.
            TA::matchTracking(net);
            distributedStep = false;
        }
    }
    // Reached with no committed node, with none eligible, or when every candidate has failed.
    TA::newNode(net);
}

// A test is a single step with no search: one failure against rhoBarTest ends it, and every class
// then gets output 1, the same answer as when no node is eligible. rho is set first, so it changes
// even on an empty net.
void referenceTest(artmap& net, const float* a) {
    const bool distributed = net.getNetworkType() != artmap::FUZZY;
    TA::rho(net) = net.getRhoBarTest();
    TA::complementCode(net, a);
    bool answered = false;
    if (TA::F0_to_F2_signal(net) > 0) {
        if (distributed) {
            TA::CAM_distrib(net);
            TA::F1signal_distrib(net);
        } else {
            TA::CAM_WTA(net);
            TA::F1signal_WTA(net);
        }
        if (TA::passesVigilance(net)) {
            if (distributed)
                TA::prediction_distrib(net);
            else
                TA::prediction_WTA(net);
            answered = true;
        }
    }
    if (!answered) TA::sigma_k(net).assign(net.getL(), 1.0f);
}

struct Presentation {
    float a[2];
    int K;  // -1 for a test
};

// Circle-in-the-square samples, some repeated with the other label (which
// commits identical nodes and so brings ties), with a test after every fifth.
std::vector<Presentation> mixedPresentations() {
    std::mt19937 generator(20240611);
    auto unit = [&] { return static_cast<float>(generator() >> 8) * (1.0f / 16777216.0f); };
    std::vector<Presentation> sequence;
    std::vector<Presentation> trained;
    for (int s = 0; s < 400; ++s) {
        Presentation p{{unit(), unit()}, 0};
        const float dx = p.a[0] - 0.5f, dy = p.a[1] - 0.5f;
        // The circle's squared radius is 1 / (2 pi), about 0.159, which gives it half the area of
        // the unit square, so both classes are about equally common. The point (0.5, 0.8) has
        // squared distance 0.09 and is class 1; (0.1, 0.1) has 0.32 and is class 0.
        p.K = dx * dx + dy * dy < 1.0f / (2.0f * 3.14159265f) ? 1 : 0;
        // The first repeat comes at s = 6, when six samples are already stored, so the modulo
        // never divides by zero. Repeats are stored too and may be flipped back later.
        if (s % 7 == 6) {
            p = trained[generator() % trained.size()];
            p.K = 1 - p.K;
        }
        sequence.push_back(p);
        trained.push_back(p);
        if (s % 5 == 4) sequence.push_back({{unit(), unit()}, -1});
    }
    // 400 training samples and 80 tests, 480 presentations in all.
    return sequence;
}

struct Setting {
    artmap::RunModeType model;
    float rhoBar, beta, eps;
};

std::string settingName(const testing::TestParamInfo<Setting>& info) {
    // Indexed by the model's value, so the order must follow the enumerators. The index makes each
    // name unique, as GoogleTest requires: fuzzy0 is the first setting and distrib12 the last.
    const char* names[] = {"fuzzy", "default", "ic", "distrib"};
    return names[info.param.model] + std::to_string(info.index);
}

class CycleReplay : public testing::TestWithParam<Setting> {};

INSTANTIATE_TEST_SUITE_P(
    ModelsAndParameters, CycleReplay,
    testing::Values(Setting{artmap::FUZZY, 0.0f, 1.0f, -0.001f}, Setting{artmap::FUZZY, 0.7f, 0.6f, 0.001f},
                    Setting{artmap::DEFAULT, 0.0f, 1.0f, -0.001f}, Setting{artmap::DEFAULT, 0.7f, 0.6f, 0.001f},
                    Setting{artmap::IC, 0.0f, 1.0f, -0.001f}, Setting{artmap::IC, 0.7f, 0.6f, 0.001f},
                    Setting{artmap::DISTRIB, 0.0f, 1.0f, -0.001f}, Setting{artmap::DISTRIB, 0.7f, 0.6f, 0.001f},
                    Setting{artmap::DISTRIB, 0.4f, 0.8f, -0.01f},
                    // High vigilance: long searches through many nodes.
                    Setting{artmap::FUZZY, 1.0f, 1.0f, -0.001f}, Setting{artmap::FUZZY, 0.95f, 0.6f, 0.001f},
                    Setting{artmap::IC, 0.97f, 1.0f, -0.001f}, Setting{artmap::DISTRIB, 0.95f, 0.8f, -0.001f}),
    settingName);

// Each run starts a fresh thread, so both see the same tie-breaking draws.
TEST_P(CycleReplay, TrainAndTestMatchTheirStepsExactly) {
    const Setting setting = GetParam();
    artmap initial(2, 2);
    initial.setNetworkType(setting.model);
    initial.setRhoBar(setting.rhoBar);
    initial.setBeta(setting.beta);
    initial.setEps(setting.eps);
    initial.setRhoBarTest(0.5f);
    const std::vector<Presentation> sequence = mixedPresentations();

    auto run = [&](bool reference) {
        std::vector<Snapshot> snapshots;
        std::thread thread([&] {
            // Each run trains its own copy of the configured net, so the second does not start
            // from what the first learned.
            artmap net(initial);
            for (const Presentation& p : sequence) {
                if (p.K < 0)
                    reference ? referenceTest(net, p.a) : net.test(p.a);
                else
                    reference ? referenceTrain(net, p.a, p.K) : net.train(p.a, p.K);
                // A snapshot after every presentation, and not just at the end, lets the check
                // below name the first one where the two runs part.
                snapshots.push_back(Snapshot::of(net));
            }
        });
        // The thread fills a vector that belongs to this call, so it must finish before the vector
        // is returned.
        thread.join();
        return snapshots;
    };
    const std::vector<Snapshot> actual = run(false);
    const std::vector<Snapshot> expected = run(true);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t s = 0; s < actual.size(); ++s)
        ASSERT_TRUE(actual[s] == expected[s]) << "first difference after presentation " << s;
    // Guards against an empty comparison: with only a few nodes, the searches and ties that the
    // replay is meant to cover would hardly occur.
    EXPECT_GT(actual.back().C, 10);
}

}  // namespace
