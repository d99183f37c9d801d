// The model layer's training loop gives each network the node slots its rows may need, the
// same bits as a network that had them from the start, and stops at a cap on the nodes at the
// row that needs one more, naming it.
#include <gtest/gtest.h>

#include <model/classifier.h>
#include <model/training.h>

#include <artmap.h>

#include <sstream>
#include <vector>

namespace {

using namespace artmap_model;

// Rows of two features on a lattice in an order that makes ties, four classes: at vigilance 1
// every distinct row needs a node of its own.
struct Rows {
    std::vector<float> features;
    std::vector<int> classes;
    std::vector<std::size_t> sequence;
};

Rows lattice(int side) {
    Rows rows;
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y) {
            rows.features.insert(rows.features.end(), {float(x) / side, float(y) / side});
            rows.classes.push_back((x + 3 * y) % 4);
        }
    for (std::size_t r = 0; r < rows.classes.size(); ++r) rows.sequence.push_back((r * 7) % rows.classes.size());
    return rows;
}

std::string weights(const artmap& network) {
    std::ostringstream out;
    network.fwrite(out);
    return out.str();
}

artmap network(const char* model, int slots) {
    artmap made(2, 4, slots);
    made.setParam("Model", model);
    made.setParam("RhoBar", "1");
    return made;
}

TEST(ModelTraining, NetworksGrowTheirSlotsToTheRowsAndTrainTheSameBits) {
    const Rows rows = lattice(9);  // 81 distinct rows, 81 nodes
    for (const char* model : {"fuzzy", "distrib"}) {
        ProgressSink silent;
        artmap roomy = network(model, 20000);
        const auto roomyDraws =
            trainSequence(roomy, rows.features.data(), rows.classes.data(), rows.sequence, 0, silent);
        // In two parts, so that the second rebuilds a network that holds nodes.
        artmap small = network(model, 10);
        const std::vector<std::size_t> first(rows.sequence.begin(), rows.sequence.begin() + 5);
        const std::vector<std::size_t> rest(rows.sequence.begin() + 5, rows.sequence.end());
        auto smallDraws = trainSequence(small, rows.features.data(), rows.classes.data(), first, 0, silent);
        EXPECT_EQ(small.getN(), 10) << model;
        smallDraws = trainSequence(small, rows.features.data(), rows.classes.data(), rest, smallDraws, silent);
        EXPECT_EQ(small.getC(), 81) << model;
        EXPECT_GE(small.getN(), 82) << model;
        EXPECT_EQ(smallDraws, roomyDraws) << model;
        EXPECT_EQ(weights(small), weights(roomy)) << model;
        EXPECT_EQ(small.getRhoBar(), 1.0f) << model;
        EXPECT_EQ(small.getNetworkType(), roomy.getNetworkType()) << model;
    }
}

TEST(ModelTraining, ACapStopsAtTheRowThatNeedsOneMoreNode) {
    const Rows rows = lattice(6);  // 36 distinct rows
    for (const int cap : {1, 5, 35}) {
        ProgressSink silent;
        artmap capped = network("default", 20000);
        try {
            trainSequence(capped, rows.features.data(), rows.classes.data(), rows.sequence, 0, silent, cap);
            ADD_FAILURE() << "cap " << cap << " not reached";
        } catch (const NodeSlotsExhausted& stop) {
            // Every row before it committed a node, so the cap is reached at the row after the cap'th.
            EXPECT_EQ(stop.row, rows.sequence[static_cast<std::size_t>(cap)]) << cap;
            EXPECT_EQ(stop.nodes, cap) << cap;
        }
        EXPECT_EQ(capped.getC(), cap);
        EXPECT_EQ(capped.getN(), cap + 1);
    }
}

TEST(ModelTraining, TrainNetworkNamesThePassAndTheVoterOfTheStop) {
    const Rows rows = lattice(4);  // 16 distinct rows: a second pass commits nothing new
    ProgressSink silent;
    artmap trained = network("fuzzy", 20000);
    TrainPlan plan;
    plan.epochs = 2;
    plan.maxNodes = 16;
    trainNetwork(trained, 3, rows.features.data(), rows.classes.data(), rows.sequence, plan, silent);
    EXPECT_EQ(trained.getC(), 16);

    artmap stopped = network("fuzzy", 20000);
    plan.maxNodes = 15;
    try {
        trainNetwork(stopped, 3, rows.features.data(), rows.classes.data(), rows.sequence, plan, silent);
        ADD_FAILURE() << "cap not reached";
    } catch (const NodeSlotsExhausted& stop) {
        EXPECT_EQ(stop.pass, 1);
        EXPECT_EQ(stop.voter, 3);
        EXPECT_EQ(stop.nodes, 15);
    }
}

}  // namespace
