// The batch calls against the row-by-row sequence in a fresh thread, bit for bit, for
// every model and thread count; their argument checks; the caller's generator.
#include <artmap.h>
#include <gtest/gtest.h>

#include "message_of.h"
#include "test_access.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using Access = ArtmapTestAccess;

constexpr int kM = 4;
constexpr int kL = 3;

// The same seed gives the same rows within one build, but the standard leaves the distribution's
// algorithm open. The tests therefore compare computed results with each other and not with stored
// numbers.
std::vector<float> randomRows(int count, unsigned seed, float low, float high) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> value(low, high);
    std::vector<float> rows(static_cast<size_t>(count) * kM);
    for (float& v : rows) v = value(engine);
    return rows;
}

template <class Body>
void inFreshThread(Body body) {
    // Joining before the return lets the body capture the caller's locals by reference. A new
    // thread's tie-breaking draws start from the beginning, whatever the calling thread has drawn
    // before.
    std::thread(body).join();
}

// Every point trained once per class at high vigilance: identical nodes of different
// classes, so tests near a point tie between them and the draws decide the answer. A
// large alpha leaves rows far from every point without an eligible node.
artmap tiedNetwork(artmap::RunModeType model) {
    artmap net(kM, kL);
    net.setNetworkType(model);
    net.setRhoBar(0.9f);
    net.setAlpha(0.5f);
    const std::vector<float> points = randomRows(30, 11, 0.0f, 0.5f);
    std::vector<float> rows;
    std::vector<int> labels;
    // 30 points times 3 classes give 90 rows, the three copies of a point following one another.
    for (int p = 0; p < 30; ++p)
        for (int k = 0; k < kL; ++k) {
            // Copies the kM features of point p; point 2 is elements 8 to 11.
            rows.insert(rows.end(), points.begin() + p * kM, points.begin() + (p + 1) * kM);
            labels.push_back(k);
        }
    inFreshThread([&] { net.trainBatch(rows.data(), labels.data(), static_cast<int>(labels.size())); });
    // Enough nodes that the batches below are split over several threads (distributed
    // learning commits fewer).
    EXPECT_GE(net.getC(), 45);
    return net;
}

// Rows near the trained points, and last one far from every node, which none find eligible.
std::vector<float> testRows(int count) {
    // The count must be at least 1, since one row is reserved for the far point; a count of 0
    // would ask for -1 random rows.
    std::vector<float> rows = randomRows(count - 1, 23, 0.0f, 0.55f);
    rows.insert(rows.end(), kM, 1.0f);
    return rows;
}

// Results in the layout testBatch fills: kL outputs per row, row after row, and one best-class
// code per row.
struct Answers {
    std::vector<float> outputs;
    std::vector<int> best;
};

// Produces the reference results. The network keeps the state of the last row tested, which the
// callers compare through ownState.
Answers rowByRow(artmap& net, const std::vector<float>& rows) {
    const int count = static_cast<int>(rows.size() / kM);
    Answers answers{std::vector<float>(static_cast<size_t>(count) * kL), std::vector<int>(count)};
    inFreshThread([&] {
        for (int r = 0; r < count; ++r) {
            // Each test overwrites the network's outputs, so they are copied out before the next
            // row.
            net.test(&rows[static_cast<size_t>(r) * kM]);
            for (int k = 0; k < kL; ++k) answers.outputs[static_cast<size_t>(r) * kL + k] = net.getOutput(k);
            answers.best[r] = net.getMaxOutputIndex();
        }
    });
    return answers;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    // Comparing the bytes is stricter than ==, which takes 0.0 and -0.0 as equal, and it lets
    // identical NaNs match. The sizes come first so that memcmp stays inside both vectors.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// What a test leaves in the network's own working state, as the dumps show it.
std::string ownState(artmap& net) {
    // Floats are printed with the stream's default six significant digits, so two states are equal
    // here when they agree to that precision.
    std::ostringstream out;
    out << Access::J(net) << ' ' << Access::rho(net) << ' ' << Access::sum_x(net);
    for (auto* vector : {&Access::A(net), &Access::sigma_i(net), &Access::sigma_k(net)})
        for (float v : *vector) out << ' ' << v;
    // Stops at the committed nodes; entries beyond getC() are not part of the comparison.
    for (int j = 0; j < net.getC(); ++j)
        out << ' ' << Access::y(net)[j] << ' ' << Access::Y(net)[j] << ' ' << Access::T(net)[j] << ' '
            << Access::S(net)[j] << ' ' << Access::H(net)[j] << ' ' << int(Access::eligible(net)[j]);
    return out.str();
}

std::string weights(const artmap& net) {
    std::ostringstream out;
    net.fwrite(out);
    return out.str();
}

const artmap::RunModeType kModels[] = {artmap::FUZZY, artmap::DEFAULT, artmap::IC, artmap::DISTRIB};

TEST(Batch, TestBatchIsTheSequenceForEveryModelAndThreadCount) {
    const std::vector<float> rows = testRows(2000);
    const int count = static_cast<int>(rows.size() / kM);
    for (artmap::RunModeType model : kModels) {
        // This network runs the rows one at a time and serves as the reference for all thread
        // counts of its model.
        artmap sequenced = tiedNetwork(model);
        const Answers expected = rowByRow(sequenced, rows);
        for (int threads : {1, 2, 3, 0}) {
            // Built anew for each thread count, so no state from an earlier batch can carry over
            // into the comparison.
            artmap net = tiedNetwork(model);
            // The caller has broken ties of its own before the batch.
            for (int r = 0; r < 5; ++r) net.test(&rows[static_cast<size_t>(r) * kM]);
            Answers got{std::vector<float>(expected.outputs.size()), std::vector<int>(count)};
            net.testBatch(rows.data(), count, got.outputs.data(), got.best.data(), threads);
            EXPECT_TRUE(sameBits(got.outputs, expected.outputs)) << model << " threads " << threads;
            EXPECT_EQ(got.best, expected.best) << model << " threads " << threads;
            // The last row is the far one with no eligible node, so the batch must leave that
            // row's state behind, whichever thread worked on it.
            EXPECT_EQ(ownState(net), ownState(sequenced)) << model << " threads " << threads;
        }
    }
}

TEST(Batch, FuzzyTiesReallyDependOnTheDraws) {
    // Without ties the comparison above would not test the draws at all.
    artmap net = tiedNetwork(artmap::FUZZY);
    const std::vector<float> rows = testRows(200);
    const Answers fresh = rowByRow(net, rows);
    // Only the best-class codes are filled and compared below; the outputs stay zero.
    Answers shifted{std::vector<float>(fresh.outputs.size()), std::vector<int>(fresh.best.size())};
    inFreshThread([&] {
        // This test lies near tied nodes and uses up a draw, so the rows that follow get later
        // draws than in the reference run.
        net.test(&rows[0]);  // one draw more before the rows
        for (size_t r = 0; r < fresh.best.size(); ++r) {
            net.test(&rows[r * kM]);
            shifted.best[r] = net.getMaxOutputIndex();
        }
    });
    EXPECT_NE(shifted.best, fresh.best);
}

TEST(Batch, TheCallersGeneratorIsLeftAsItWas) {
    const std::vector<float> rows = testRows(2000);
    const int count = static_cast<int>(rows.size() / kM);
    // Runs the same 41 single tests in a fresh thread, with or without a batch in between, and
    // returns the last 40 answers. If the batch moved the caller's generator, those answers would
    // shift.
    const auto afterwards = [&](bool batch, int threads) {
        artmap net = tiedNetwork(artmap::FUZZY);
        std::vector<int> best;
        inFreshThread([&] {
            // Moves the generator off its starting point first, so a batch that merely reset it
            // would be noticed too.
            net.test(&rows[0]);
            // Both result pointers may be null when only the effects of the batch matter.
            if (batch) net.testBatch(rows.data(), count, nullptr, nullptr, threads);
            for (int r = 0; r < 40; ++r) {
                net.test(&rows[static_cast<size_t>(r) * kM]);
                best.push_back(net.getMaxOutputIndex());
            }
        });
        return best;
    };
    const std::vector<int> without = afterwards(false, 1);
    EXPECT_EQ(afterwards(true, 1), without);
    EXPECT_EQ(afterwards(true, 3), without);
}

TEST(Batch, TrainBatchIsTheSequence) {
    const std::vector<float> rows = randomRows(600, 5, 0.0f, 1.0f);
    std::vector<int> labels;
    // As 7 leaves remainder 1 when divided by 3, the labels run 0, 1, 2, 0 and so on.
    for (int r = 0; r < 600; ++r) labels.push_back((r * 7) % kL);
    for (artmap::RunModeType model : kModels) {
        artmap sequenced(kM, kL), batched(kM, kL);
        for (artmap* net : {&sequenced, &batched}) {
            net->setNetworkType(model);
            net->setRhoBar(0.6f);
        }
        inFreshThread([&] {
            // Run in a fresh thread because trainBatch, called without a draw count, has to match
            // a sequence whose draws start from the beginning.
            for (int r = 0; r < 600; ++r) sequenced.train(&rows[static_cast<size_t>(r) * kM], labels[r]);
        });
        // The batch runs on the test's own thread after this draw, and must give the same weights
        // regardless.
        batched.test(&rows[0]);  // a draw of the caller's own first
        batched.trainBatch(rows.data(), labels.data(), 600);
        EXPECT_EQ(weights(batched), weights(sequenced)) << model;
        EXPECT_EQ(ownState(batched), ownState(sequenced)) << model;
    }
}

TEST(Batch, TrainingInBatchesContinuesTheDrawsOfTheEarlierOnes) {
    // Coarse values on two features at a high vigilance: many exact ties, whose draws decide
    // which node learns.
    std::mt19937 engine(3);
    std::vector<float> rows;
    std::vector<int> labels;
    for (int r = 0; r < 600; ++r) {
        // The remainder is 0 to 4, so the features are 0, 0.25, 0.5, 0.75 or 1. That makes only 25
        // distinct points for 600 rows, hence many repeats under different labels.
        rows.push_back(static_cast<float>(engine() % 5) / 4);
        rows.push_back(static_cast<float>(engine() % 5) / 4);
        labels.push_back(r % kL);
    }
    const int half = 300;
    const auto network = [] {
        artmap net(2, kL);
        net.setNetworkType(artmap::FUZZY);
        net.setRhoBar(0.7f);
        return net;
    };
    artmap whole = network(), inParts = network(), afresh = network();
    // With two features per row the second half starts at element 600 of rows but at element 300
    // of labels. The last argument is the number of draws already made, from which training
    // continues.
    const auto secondHalf = [&](artmap& net, unsigned long long draws) {
        return net.trainBatch(&rows[2 * half], &labels[half], half, draws);
    };
    const unsigned long long allDraws = whole.trainBatch(rows.data(), labels.data(), 2 * half);
    const unsigned long long firstDraws = inParts.trainBatch(rows.data(), labels.data(), half);
    // If the first half drew nothing, continuing and starting afresh would be the same and the
    // test would show nothing.
    ASSERT_GT(firstDraws, 0u);
    // The return value counts the draws of that call alone, so the two halves must add up to the
    // count of the single batch.
    EXPECT_EQ(firstDraws + secondHalf(inParts, firstDraws), allDraws);
    EXPECT_TRUE(weights(inParts) == weights(whole));
    afresh.trainBatch(rows.data(), labels.data(), half);
    // The control run: with 0 the second half repeats the draws of the first, and the weights must
    // come out different.
    secondHalf(afresh, 0);
    EXPECT_FALSE(weights(afresh) == weights(whole)) << "the draws of the second half decide nothing here";
}

TEST(Batch, ActivationRecordsComeInRowOrder) {
    artmap net = tiedNetwork(artmap::DEFAULT);
    const std::vector<float> rows = testRows(1500);
    const std::string path = ::testing::TempDir() + "batch_yjs_" + std::to_string(::getpid()) + ".txt";
    auto* stream = new std::ofstream(path);
    net.requestOutput("yjs", stream);
    net.testBatch(rows.data(), static_cast<int>(rows.size() / kM), nullptr, nullptr, 0);
    // Closing deletes the stream and completes the file before it is read. It also ends the
    // registration, so the tests below add no records.
    net.closeStreams();
    std::ifstream batched(path);
    const std::string records((std::istreambuf_iterator<char>(batched)), std::istreambuf_iterator<char>());

    std::ostringstream expected;
    for (size_t r = 0; r < rows.size() / kM; ++r) {
        net.test(&rows[r * kM]);
        // Formats Y as the records do, each value followed by a blank, with the default precision
        // of both streams.
        for (int j = 0; j < net.getC(); ++j) expected << Access::Y(net)[j] << " ";
        expected << "\n";
    }
    EXPECT_EQ(records, expected.str());
    std::remove(path.c_str());
}

TEST(Batch, BadArgumentsAreRefusedBeforeAnyRow) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> rows = testRows(4);
    std::vector<float> badRow = rows;
    // Element 2 * 4 + 1 = 9 is row 2, feature 1, the position the messages must name.
    badRow[2 * kM + 1] = nan;
    const int labels[4] = {0, 1, 2, 0};
    // The 3 in row 2 is the first value beyond the valid classes 0 to 2.
    const int badLabels[4] = {0, 1, 3, 0};
    // The calls are plain function pointers, which the generic lambdas below convert to because
    // they capture nothing. Each receives both good and bad data and uses what its case needs.
    struct Case {
        const char* name;
        void (*call)(artmap&, const std::vector<float>&, const std::vector<float>&, const int*, const int*);
        const char* message;
    };
    const Case cases[] = {
        {"negative count", [](artmap& n, auto& r, auto&, auto, auto) { n.testBatch(r.data(), -1, nullptr, nullptr); },
         "ARTMAP::testBatch() - count -1 is negative"},
        {"null rows", [](artmap& n, auto&, auto&, auto, auto) { n.testBatch(nullptr, 2, nullptr, nullptr); },
         "ARTMAP::testBatch() - rows is null for 2 rows"},
        {"negative threads", [](artmap& n, auto& r, auto&, auto, auto) { n.testBatch(r.data(), 4, nullptr, nullptr, -2); },
         "ARTMAP::testBatch() - threads -2 is negative"},
        {"non-finite test row", [](artmap& n, auto&, auto& b, auto, auto) { n.testBatch(b.data(), 4, nullptr, nullptr); },
         "ARTMAP::testBatch() - row 2, feature 1 is not a finite number (nan)"},
        {"null labels", [](artmap& n, auto& r, auto&, auto, auto) { n.trainBatch(r.data(), nullptr, 4); },
         "ARTMAP::trainBatch() - labels is null for 4 rows"},
        {"label out of range", [](artmap& n, auto& r, auto&, auto, auto bad) { n.trainBatch(r.data(), bad, 4); },
         "ARTMAP::trainBatch() - row 2, class 3 out of range [0, 3)"},
        {"non-finite train row", [](artmap& n, auto&, auto& b, auto good, auto) { n.trainBatch(b.data(), good, 4); },
         "ARTMAP::trainBatch() - row 2, feature 1 is not a finite number (nan)"},
    };
    for (const Case& c : cases) {
        artmap net = tiedNetwork(artmap::FUZZY);
        // Gives the working state real values first, so that a change to it would show.
        net.test(&rows[0]);
        const std::string before = weights(net) + ownState(net);
        EXPECT_EQ(messageOf([&] { c.call(net, rows, badRow, labels, badLabels); }), c.message) << c.name;
        // The faulty row is the third, so unchanged weights and state prove that the two good rows
        // before it were not processed either.
        EXPECT_EQ(weights(net) + ownState(net), before) << c.name;
    }
    // Null pointers are refused only when there are rows to read; with a count of 0 both calls
    // accept them and commit no node.
    artmap net(kM, kL);
    net.testBatch(nullptr, 0, nullptr, nullptr);  // an empty batch is no error
    net.trainBatch(nullptr, nullptr, 0);
    EXPECT_EQ(net.getC(), 0);
}

}  // namespace
