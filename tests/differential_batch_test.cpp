// testBatch on every route this machine has against its plain twin, test() row by row on the
// plain route: whole batches of every model, bit for bit in every output and best index, and
// the same network state and tie-breaking draws afterwards. The networks hold identical nodes
// of different classes (ties that draws decide), thresholds as fast learning leaves them or
// widened by slow learning, rows just outside [0, 1] and a last block of rows left over.
#include "differential_harness.h"

#include <cfenv>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int kL = 3;

struct BatchFamily {
    const char* name;
    int M;
    float beta;  // 1: fast learning; below 1 leaves thresholds of no float form
    int rows;    // rows of the batch: whole blocks of 64 and a last one of fewer
};

std::ostream& operator<<(std::ostream& out, const BatchFamily& family) { return out << family.name; }

constexpr BatchFamily kFamilies[] = {
    {"fast_M2", 2, 1.0f, 64 * 3 + 37},
    {"fast_M16", 16, 1.0f, 64 * 2 + 21},
    {"general_M2", 2, 0.5f, 64 * 3 + 9},
    {"general_M16", 16, 0.5f, 64 * 2 + 50},
};

// Values in [0, 1], now and then one just outside it or at its ends.
float feature(std::mt19937& engine) {
    static const float edges[] = {0.0f, 1.0f, -1e-7f, 1.0000001f, -0.0f, 0.9999999f};
    if (engine() % 10 == 0) return edges[engine() % 6];
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(engine);
}

// Random rows, then points trained once per class: identical nodes of different classes.
artmap trainedNetwork(const BatchFamily& family, artmap::RunModeType model, std::vector<float>& points) {
    artmap net(family.M, kL);
    net.setNetworkType(model);
    net.setRhoBar(0.85f);
    net.setBeta(family.beta);
    std::mt19937 engine(7);
    points.clear();
    std::vector<float> rows;
    std::vector<int> labels;
    for (int r = 0; r < 300; ++r) {
        for (int i = 0; i < family.M; ++i) rows.push_back(feature(engine));
        labels.push_back(static_cast<int>(engine() % kL));
    }
    for (int p = 0; p < 40; ++p) {
        std::vector<float> point;
        for (int i = 0; i < family.M; ++i) point.push_back(feature(engine));
        points.insert(points.end(), point.begin(), point.end());
        for (int k = 0; k < kL; ++k) {
            rows.insert(rows.end(), point.begin(), point.end());
            labels.push_back(k);
        }
    }
    std::thread([&] { net.trainBatch(rows.data(), labels.data(), static_cast<int>(labels.size())); }).join();
    return net;
}

// The batch's rows: trained points (ties), their neighbours and random rows.
std::vector<float> batchRows(const BatchFamily& family, const std::vector<float>& points) {
    std::mt19937 engine(31);
    std::vector<float> rows;
    const int pointCount = static_cast<int>(points.size()) / family.M;
    for (int r = 0; r < family.rows; ++r) {
        const int p = static_cast<int>(engine() % pointCount);
        const int kind = static_cast<int>(engine() % 3);
        for (int i = 0; i < family.M; ++i) {
            const float at = points[static_cast<size_t>(p) * family.M + i];
            rows.push_back(kind == 0 ? at : kind == 1 ? at + (feature(engine) - 0.5f) * 0.02f : feature(engine));
        }
    }
    return rows;
}

struct Answers {
    std::vector<float> outputs;
    std::vector<int> best;
    std::vector<int> after;  // best indices of rows tested one by one after the batch: the draws left
    std::string weights;

    bool operator==(const Answers& o) const {
        return outputs.size() == o.outputs.size() &&
               std::memcmp(outputs.data(), o.outputs.data(), outputs.size() * sizeof(float)) == 0 &&
               best == o.best && after == o.after && weights == o.weights;
    }
};

// Scores the rows in a fresh thread, by testBatch on `threads` threads or (threads 0) row by
// row, then, in another, tests the first rows once more one by one.
Answers score(artmap& net, const std::vector<float>& rows, int M, int threads) {
    const int count = static_cast<int>(rows.size()) / M;
    Answers answers{std::vector<float>(static_cast<size_t>(count) * kL), std::vector<int>(count), {}, {}};
    std::thread([&] {
        if (threads > 0) {
            net.testBatch(rows.data(), count, answers.outputs.data(), answers.best.data(), threads);
        } else {
            for (int r = 0; r < count; ++r) {
                net.test(&rows[static_cast<size_t>(r) * M]);
                for (int k = 0; k < kL; ++k) answers.outputs[static_cast<size_t>(r) * kL + k] = net.getOutput(k);
                answers.best[r] = net.getMaxOutputIndex();
            }
        }
    }).join();
    std::thread([&] {
        answers.after.push_back(net.getMaxOutputIndex());
        for (int r = 0; r < 60; ++r) {
            net.test(&rows[static_cast<size_t>(r) * M]);
            answers.after.push_back(net.getMaxOutputIndex());
        }
    }).join();
    std::ostringstream out;
    net.fwrite(out);
    answers.weights = out.str();
    return answers;
}

class DifferentialBatch : public ::testing::TestWithParam<differential::OnRoute<BatchFamily>> {};

TEST_P(DifferentialBatch, BatchIsRowByRowOnThePlainRoute) {
    const BatchFamily& family = std::get<0>(GetParam());
    for (artmap::RunModeType model : differential::kModels) {
        std::vector<float> points;
        const artmap trained = trainedNetwork(family, model, points);
        const std::vector<float> rows = batchRows(family, points);
        Answers expected;
        {
            const differential::ForcedRoute plain("plain");
            artmap net(trained);
            expected = score(net, rows, family.M, 0);
        }
        const differential::ForcedRoute route(std::get<1>(GetParam()));
        if (!route.runs()) GTEST_SKIP() << "this machine lacks the " << std::get<1>(GetParam()) << " route";
        for (int threads : {1, 3}) {
            artmap net(trained);
            EXPECT_TRUE(score(net, rows, family.M, threads) == expected) << model << " threads " << threads;
        }
        // Under another rounding mode every route is the plain one, rounding in that mode.
        const int saved = std::fegetround();
        std::fesetround(FE_UPWARD);
        artmap upward(trained), upwardRows(trained);
        const Answers upwardBatch = score(upward, rows, family.M, 1);
        {
            const differential::ForcedRoute plain("plain");
            EXPECT_TRUE(upwardBatch == score(upwardRows, rows, family.M, 0)) << model << " rounding upward";
        }
        std::fesetround(saved);
    }
}

TEST(DifferentialBatch, FuzzyBatchesReallyBreakTies) {
    // Without ties the comparison above would not test the draws: one draw more before the
    // rows changes some answers.
    std::vector<float> points;
    artmap net = trainedNetwork(kFamilies[1], artmap::FUZZY, points);
    const std::vector<float> rows = batchRows(kFamilies[1], points);
    artmap shifted(net);
    const Answers fresh = score(net, rows, kFamilies[1].M, 1);
    std::vector<int> shiftedBest;
    std::thread([&] {
        shifted.test(rows.data());
        for (size_t r = 0; r < fresh.best.size(); ++r) {
            shifted.test(&rows[r * kFamilies[1].M]);
            shiftedBest.push_back(shifted.getMaxOutputIndex());
        }
    }).join();
    EXPECT_NE(shiftedBest, fresh.best);
}

INSTANTIATE_TEST_SUITE_P(Families, DifferentialBatch,
                         ::testing::Combine(::testing::ValuesIn(kFamilies), ::testing::ValuesIn(differential::kRoutes)),
                         differential::nameOnRoute<BatchFamily>);

}  // namespace
