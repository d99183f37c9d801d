// Class outputs: the winner-take-all and distributed predictions, with and
// without map weights, the class choice rule, and getMaxOutputIndex.
#include <artmap.h>
#include <gtest/gtest.h>

#include "test_access.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using TA = ArtmapTestAccess;

// Commits nodes with the given classes and output activations.
void setNodes(artmap& net, const std::vector<int>& classes, const std::vector<float>& Y) {
    TA::setC(net, static_cast<int>(classes.size()));
    for (size_t j = 0; j < classes.size(); ++j) {
        TA::nodeClass(net)[j] = classes[j];
        TA::Y(net)[j] = Y[j];
    }
}

void loadMapWeights(artmap& net, const std::vector<float>& rows) {
    auto& map = TA::dMapWeights(net);
    map.assign(static_cast<size_t>(TA::N(net)) * net.getL(), 0.0f);
    std::copy(rows.begin(), rows.end(), map.begin());
    TA::dMapLoaded(net) = true;
}

TEST(MaxOutputIndex, BestClassOrACode) {
    struct Case {
        std::vector<float> outputs;
        int answer;
    };
    const float aboveHalf = std::nextafter(0.5f, 1.0f);
    const float belowHalf = std::nextafter(0.5f, 0.0f);
    const float aboveOne = std::nextafter(1.0f, 2.0f);
    const Case cases[] = {
        {{0.3f}, 0},
        {{0.2f, 0.5f, 0.5f}, -1},
        {{0.4f, 0.4f, 0.6f}, 2},
        {{0.5f, aboveHalf}, 1},   // a larger output restarts the count
        {{aboveHalf, 0.5f}, -1},  // a later output within 1e-7 ties
        {{0.5f, belowHalf}, -1},
        {{1.0f, aboveOne}, 1},
        {{aboveOne, 1.0f}, 0},  // one float step at 1 exceeds the tolerance
        {{0.0f, 0.0f, 0.0f}, -2},
        {{}, -3},
        {{1.0f}, 0},
        {{1.0f, 1.0f, 1.0f}, -1},
        {{0.0f, 0.3f}, 1},
        {{-0.5f, -0.25f}, 1},
        {{0.0f, -0.0f}, -2},
        {{1e-7f, 0.0f}, 0},  // a difference equal to the tolerance is no tie
        // The difference is formed in double and compared with the float 1e-7f:
        // a float difference or the double constant 1e-7 would answer 0.
        {{1e-7f, 1e-20f}, -1},
    };
    for (const Case& c : cases) {
        artmap net(1, static_cast<int>(c.outputs.size()));
        TA::sigma_k(net) = c.outputs;
        EXPECT_EQ(net.getMaxOutputIndex(), c.answer) << testing::PrintToString(c.outputs);
        EXPECT_EQ(TA::sigma_k(net), c.outputs);
    }
}

TEST(MaxOutputIndex, FreshNetworkAnswersAllZero) {
    artmap net(2, 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(net.getOutput(k), 0.0f);
    EXPECT_EQ(net.getMaxOutputIndex(), -2);
    artmap noClasses(2, 0);
    EXPECT_EQ(noClasses.getMaxOutputIndex(), -3);
}

TEST(PredictionWTA, NodeClassGivesAOneHotOutput) {
    artmap net(1, 3);
    setNodes(net, {2, 0, 1}, {0.3f, 0.3f, 0.4f});
    TA::sigma_k(net) = {5.0f, 5.0f, 5.0f};
    TA::J(net) = 2;
    EXPECT_EQ(TA::prediction_WTA(net), 1);
    EXPECT_EQ(TA::sigma_k(net), (std::vector<float>{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(net.getOutput(1), 1.0f);
}

TEST(PredictionWTA, MapWeightsCopyTheWinnersRow) {
    struct Case {
        std::vector<float> row;
        int predicted;
    };
    const Case cases[] = {
        {{-0.5f, 0.25f, 0.25f}, 1},  // equal outputs go to the lower class
        {{0.1f, -3.0f, 0.7f}, 2},
        {{-2.0f, -3.0f, -1.0f}, -1},  // an output must exceed -1 to be chosen
        {{0.0f, 0.0f, 0.0f}, 0},
    };
    for (const Case& c : cases) {
        artmap net(1, 3);
        setNodes(net, {0, 0}, {0.0f, 1.0f});
        std::vector<float> rows{9.0f, 9.0f, 9.0f};
        rows.insert(rows.end(), c.row.begin(), c.row.end());
        loadMapWeights(net, rows);
        TA::J(net) = 1;
        EXPECT_EQ(TA::prediction_WTA(net), c.predicted) << testing::PrintToString(c.row);
        EXPECT_EQ(TA::sigma_k(net), c.row);
    }
}

TEST(PredictionDistrib, OutputsSumTheActivationOfEachClass) {
    artmap net(1, 3);
    setNodes(net, {2, 0, 2, 1}, {0.125f, 0.25f, 0.5f, 0.125f});
    EXPECT_EQ(TA::prediction_distrib(net), 2);
    EXPECT_EQ(TA::sigma_k(net), (std::vector<float>{0.25f, 0.125f, 0.625f}));
}

TEST(PredictionDistrib, EqualOutputsGoToTheLowerClass) {
    artmap net(1, 2);
    setNodes(net, {1, 0}, {0.25f, 0.25f});
    EXPECT_EQ(TA::prediction_distrib(net), 0);

    setNodes(net, {1, 0}, {0.0f, 0.0f});
    EXPECT_EQ(TA::prediction_distrib(net), 0);
    EXPECT_EQ(net.getMaxOutputIndex(), -2);
}

// 0.75 plus three quarter steps, added one at a time, stays 0.75.
TEST(PredictionDistrib, OutputsRoundAfterEveryAddition) {
    const float quarterStep = std::ldexp(1.0f, -26);
    artmap net(1, 2);
    setNodes(net, {0, 0, 1, 0, 0}, {0.75f, quarterStep, 0.125f, quarterStep, quarterStep});
    ASSERT_NE(static_cast<float>(0.75 + 3.0 * quarterStep), 0.75f);
    EXPECT_EQ(TA::prediction_distrib(net), 0);
    EXPECT_EQ(TA::sigma_k(net), (std::vector<float>{0.75f, 0.125f}));
}

// Each weight times activation is formed in double before it is added; float
// products give another output for these values.
TEST(PredictionDistrib, MapWeightsWeighTheActivationExactly) {
    const std::vector<float> weights{0.321553946f, 0.46630919f, 0.506132782f};
    const std::vector<float> Y{0.945132136f, 0.581521451f, 0.328353763f};
    float expected = 0.0f, withFloatProducts = 0.0f;
    for (int j = 0; j < 3; ++j) {
        expected = static_cast<float>(expected + double{weights[j]} * Y[j]);
        withFloatProducts += weights[j] * Y[j];
    }
    ASSERT_NE(expected, withFloatProducts);

    artmap net(1, 2);
    setNodes(net, {1, 1, 1}, Y);
    loadMapWeights(net, {weights[0], -0.5f, weights[1], 0.25f, weights[2], 1.0f});
    const float second = static_cast<float>(static_cast<float>(-0.5 * Y[0] + 0.25 * Y[1]) + 1.0 * Y[2]);
    EXPECT_EQ(TA::prediction_distrib(net), expected > second ? 0 : 1);
    EXPECT_EQ(TA::sigma_k(net), (std::vector<float>{expected, second}));
}

}  // namespace
