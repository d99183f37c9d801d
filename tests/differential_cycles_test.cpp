// Whole train/test sequences of every model on random data, library against the
// scalar reference: every output, threshold, class, count and activation record must
// agree bit for bit after every call. Every family runs on each route of the passes
// that this machine has, the plain one included.
#include "differential_harness.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using differential::NetworkPair;
using differential::RandomValues;
using differential::Features;
using differential::Settings;
using differential::SettingsRange;

struct CycleFamily {
    const char* name;
    int minM, maxM;
    int minL, maxL;
    int calls;         // train and test calls per network
    int distinctRows;  // 0: a fresh row for every call; else rows drawn from a pool this size
    SettingsRange settings;
    differential::Features features;
    bool forcesTies;   // the sequences must break ties between equal nodes
    int minPeakNodes;  // the largest network of the family reaches at least this many nodes
    int seeds;
    double batchChance = 0;  // a call becomes a batch call of up to kMaxBatch rows
    bool records = true;     // activation records written and compared
};

constexpr int kMaxBatch = 40;

std::ostream& operator<<(std::ostream& out, const CycleFamily& family) { return out << family.name; }

struct Outcome {
    std::string failure;  // empty when the two agreed throughout
    long draws = 0;       // tie-breaking draws the sequence took
    int nodes = 0;
};

Outcome runSequence(const CycleFamily& family, int seed, artmap::RunModeType model) {
    RandomValues rng(std::uint32_t(seed * 4 + int(model)) * 2654435761u + 17u);
    const int M = rng.between(family.minM, family.maxM);
    const int L = rng.between(family.minL, family.maxL);
    Settings settings = randomSettings(rng, model, family.settings);
    NetworkPair pair(M, L,
                     std::string(family.name) + " seed " + std::to_string(seed) + ", M " + std::to_string(M) +
                         ", L " + std::to_string(L),
                     family.records);
    pair.configure(settings);

    std::vector<std::vector<float>> pool;
    std::vector<int> poolClass;
    for (int r = 0; r < family.distinctRows; ++r) {
        pool.push_back(rng.row(M, family.features));
        poolClass.push_back(rng.between(0, L - 1));
    }
    // A row and its class: from the pool, mostly with the pool's class, or a fresh one.
    auto nextRow = [&](std::vector<float>& a, int& K) {
        const int r = pool.empty() ? -1 : rng.between(0, int(pool.size()) - 1);
        a = r < 0 ? rng.row(M, family.features) : pool[r];
        K = r >= 0 && rng.chance(0.7) ? poolClass[r] : rng.between(0, L - 1);
    };
    Outcome outcome;
    std::vector<float> a;
    int K = 0;
    for (int call = 0; call < family.calls && outcome.failure.empty(); ++call) {
        if (rng.chance(0.02)) {
            settings = randomSettings(rng, model, family.settings);  // parameters change between calls
            pair.configure(settings);
        }
        const bool testing = rng.chance(0.3);
        if (rng.chance(family.batchChance)) {
            std::vector<std::vector<float>> rows(rng.between(1, kMaxBatch));
            std::vector<int> labels(rows.size());
            for (std::size_t r = 0; r < rows.size(); ++r) nextRow(rows[r], labels[r]);
            if (testing)
                outcome.failure = pair.testBatch(rows, rng.pick(std::vector<int>{0, 1, 2, 3}));
            else
                outcome.failure = pair.trainBatch(rows, labels, rng.between(0, int(rows.size())));
        } else {
            nextRow(a, K);
            if (testing) pair.test(a); else pair.train(a, K);
        }
        if (outcome.failure.empty()) outcome.failure = pair.firstDifference();
    }
    if (outcome.failure.empty()) outcome.failure = pair.filesDiffer();
    outcome.draws = reference::TieDraws::taken();
    outcome.nodes = pair.model().getC();
    return outcome;
}

class DifferentialCycles : public ::testing::TestWithParam<differential::OnRoute<CycleFamily>> {};

TEST_P(DifferentialCycles, LibraryMatchesReference) {
    const CycleFamily& family = std::get<0>(GetParam());
    const std::string& routeName = std::get<1>(GetParam());
    const differential::ForcedRoute route(routeName);
    if (!route.runs()) GTEST_SKIP() << "this machine lacks the " << routeName << " route";
    long draws = 0;
    int peakNodes = 0;
    for (int seed = 0; seed < family.seeds * differential::runScale(); ++seed) {
        for (artmap::RunModeType model : differential::kModels) {
            const Outcome outcome = differential::inFreshThread([&] { return runSequence(family, seed, model); });
            ASSERT_EQ(outcome.failure, "") << artmap::modelName(model);
            draws += outcome.draws;
            peakNodes = std::max(peakNodes, outcome.nodes);
        }
    }
    if (family.forcesTies) {
        EXPECT_GT(draws, 0) << "no sequence of the family broke a tie";
    }
    EXPECT_GE(peakNodes, family.minPeakNodes);
}

const CycleFamily kFamilies[] = {
    CycleFamily{"fast_learning", 1, 40, 2, 4, 150, 0, {0.0f, 0.95f, 1.0f, 1.0f, {1.0f}}, Features::unit, false, 20, 6},
    CycleFamily{"duplicates_high_vigilance", 1, 6, 2, 3, 200, 8, {0.9f, 1.0f, 1.0f, 1.0f, {1.0f, 2.0f}}, Features::unit, true, 8, 8},
    CycleFamily{"slow_learning", 1, 24, 2, 5, 150, 0, {0.5f, 0.95f, 0.05f, 0.95f, {0.5f, 1.0f, 3.0f}}, Features::unit, false, 20, 6},
    CycleFamily{"duplicates_slow_learning", 1, 8, 2, 4, 200, 12, {0.7f, 1.0f, 0.1f, 0.9f, {0.0f, 1.0f, 4.0f}}, Features::unit, true, 8, 6},
    CycleFamily{"every_binade_inputs", 1, 16, 2, 4, 150, 0, {0.0f, 1.0f, 0.3f, 1.0f, {1.0f, 2.5f}}, Features::everyBinade, false, 10, 6},
    CycleFamily{"duplicates_every_binade", 1, 8, 2, 3, 150, 6, {0.8f, 1.0f, 1.0f, 1.0f, {1.0f}}, Features::everyBinade, true, 6, 6},
    CycleFamily{"large_powers", 1, 24, 2, 5, 150, 0, {0.0f, 0.95f, 0.2f, 1.0f, {8.0f, 20.0f, 30.0f, 60.0f, 150.0f, -2.0f, -40.0f}}, Features::unit, false, 20, 6},
    CycleFamily{"far_outside_inputs", 1, 8, 2, 4, 150, 10, {0.0f, 1.0f, 0.5f, 2.0f, {1.0f, 2.0f}}, Features::farOutside, false, 4, 8},
    CycleFamily{"batches_with_ties", 1, 8, 2, 4, 120, 10, {0.8f, 1.0f, 0.5f, 1.0f, {1.0f, 2.0f}}, Features::unit, true, 6, 4, 0.3, false},
    CycleFamily{"batches_with_records", 1, 16, 2, 4, 120, 12, {0.5f, 1.0f, 0.5f, 1.0f, {1.0f, 20.0f}}, Features::everyBinade, true, 6, 3, 0.3, true},
    CycleFamily{"many_nodes", 2, 40, 3, 10, 400, 0, {0.97f, 1.0f, 0.5f, 1.0f, {1.0f, 2.0f}}, Features::unit, false, 150, 2},
};

INSTANTIATE_TEST_SUITE_P(Families, DifferentialCycles,
                         ::testing::Combine(::testing::ValuesIn(kFamilies), ::testing::ValuesIn(differential::kRoutes)),
                         differential::nameOnRoute<CycleFamily>);

}  // namespace
