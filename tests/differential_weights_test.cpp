// Networks loaded from weight files (and map weights), with thresholds the host
// writes through tauIj/tauJi, tested and trained side by side with the scalar
// reference: the library must agree bit for bit on every output and threshold, and
// write back the same weight file and activation records. Every family runs on each
// route of the passes that this machine has.
#include "differential_harness.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using differential::NetworkPair;
using differential::RandomValues;
using differential::SettingsRange;
using differential::Thresholds;

struct WeightFamily {
    const char* name;
    int minM, maxM;
    int maxL;
    int maxNodes;  // committed nodes per loaded network, from 0
    Thresholds thresholds;
    int hostWrites;  // thresholds the host overwrites with edge values after loading
    bool mapWeights;
    int networks;        // networks loaded one after another into each object
    int objects;         // network objects, each with its own M and L
    int calls;           // test and train calls per loaded network
    SettingsRange settings;
    int minNodes = 0;   // when above 0, every loaded network has minNodes to maxNodes nodes
    int batchRows = 0;  // then one testBatch of this many rows and a test after it
};

std::ostream& operator<<(std::ostream& out, const WeightFamily& family) { return out << family.name; }

std::vector<float> randomMapWeights(RandomValues& rng, int count, int L) {
    std::vector<float> weights(std::size_t(count) * L);
    for (float& w : weights) w = rng.chance(0.1) ? -rng.anyBinade() : rng.chance(0.5) ? rng.anyBinade() : rng.unit();
    return weights;
}

std::string runNetworks(const WeightFamily& family, int object) {
    RandomValues rng(std::uint32_t(object + 1) * 2246822519u + 7u);
    const int M = rng.between(family.minM, family.maxM);
    const int L = rng.between(1, family.maxL);
    // Without activation records a large batch is split among threads.
    NetworkPair pair(M, L,
                     std::string(family.name) + " object " + std::to_string(object) + ", M " + std::to_string(M) +
                         ", L " + std::to_string(L),
                     family.batchRows == 0);
    for (int network = 0; network < family.networks; ++network) {
        const artmap::RunModeType model = differential::kModels[network % 4];
        pair.configure(randomSettings(rng, model, family.settings));
        const int count = family.minNodes > 0 ? rng.between(family.minNodes, family.maxNodes)
                           : rng.chance(0.1)  ? 0
                                              : rng.between(1, rng.chance(0.7) ? 30 : family.maxNodes);
        std::vector<std::vector<float>> sources;
        pair.readWeights(randomNodes(rng, family.thresholds, M, L, count, sources));
        if (family.mapWeights) pair.readMapWeights(randomMapWeights(rng, count, L));
        std::string failure;

        // References taken now, written only after the first half of the calls.
        std::vector<NetworkPair::HeldThreshold> held;
        for (int w = 0; w < family.hostWrites && count > 0; ++w) {
            const bool bottomUp = rng.chance(0.5);
            const int i = rng.between(0, 2 * M - 1);
            held.push_back(pair.hold(bottomUp, i, rng.between(0, count - 1)));
        }
        const bool mayTrain = !(family.mapWeights && model == artmap::DISTRIB);  // that throws by design
        for (int call = 0; call < family.calls && failure.empty(); ++call) {
            if (call == family.calls / 2)
                for (const NetworkPair::HeldThreshold& h : held) pair.writeThrough(h, rng.anyBinade());
            const std::vector<float> a = sample(rng, M, sources, differential::wideSamples(family.thresholds));
            if (mayTrain && rng.chance(0.25)) pair.train(a, rng.between(0, L - 1)); else pair.test(a);
            failure = pair.firstDifference();
        }
        if (failure.empty() && family.batchRows > 0) {
            std::vector<std::vector<float>> rows(family.batchRows);
            for (std::vector<float>& row : rows) row = sample(rng, M, sources, differential::wideSamples(family.thresholds));
            failure = pair.testBatch(rows, rng.pick(std::vector<int>{0, 2, 3, 1}));
            if (failure.empty()) failure = pair.firstDifference();
            if (failure.empty()) {
                pair.test(rng.pick(rows));  // draws from the thread's own generator again
                failure = pair.firstDifference();
            }
        }
        if (failure.empty()) failure = pair.filesDiffer();
        if (!failure.empty()) return failure;
    }
    return "";
}

class DifferentialWeights : public ::testing::TestWithParam<differential::OnRoute<WeightFamily>> {};

TEST_P(DifferentialWeights, LibraryMatchesReference) {
    const WeightFamily& family = std::get<0>(GetParam());
    const std::string& routeName = std::get<1>(GetParam());
    const differential::ForcedRoute route(routeName);
    if (!route.runs()) GTEST_SKIP() << "this machine lacks the " << routeName << " route";
    for (int object = 0; object < family.objects * differential::runScale(); ++object)
        ASSERT_EQ(differential::inFreshThread([&] { return runNetworks(family, object); }), "");
}

const SettingsRange kTestRange{0.0f, 1.0f, 0.2f, 1.0f, {1.0f, 0.5f, 2.0f, 0.0f}};
const SettingsRange kLargePowers{0.0f, 1.0f, 0.2f, 1.0f, {20.0f, 45.0f, 100.0f, -30.0f}};

const WeightFamily kFamilies[] = {
    WeightFamily{"fast_learning_thresholds", 1, 40, 5, 300, Thresholds::fastLearning, 0, false, 16, 10, 12, kTestRange},
    WeightFamily{"general_thresholds", 1, 40, 5, 300, Thresholds::general, 0, false, 16, 10, 12, kTestRange},
    WeightFamily{"every_binade_thresholds", 1, 24, 4, 60, Thresholds::everyBinade, 0, false, 40, 8, 12, kTestRange},
    WeightFamily{"host_written_edges", 1, 24, 4, 120, Thresholds::fastLearning, 60, false, 32, 8, 12, kTestRange},
    WeightFamily{"large_powers", 1, 24, 4, 120, Thresholds::general, 0, false, 24, 8, 12, kLargePowers},
    WeightFamily{"mixed_thresholds", 1, 40, 5, 200, Thresholds::mixed, 0, false, 16, 8, 12, kTestRange},
    WeightFamily{"far_outside_thresholds", 1, 6, 3, 40, Thresholds::farOutside, 0, false, 40, 8, 12, kTestRange},
    WeightFamily{"test_batches_on_threads", 9, 24, 4, 300, Thresholds::mixed, 20, false, 8, 4, 12, kTestRange, 100, 300},
    WeightFamily{"long_searches", 1, 16, 4, 300, Thresholds::mixed, 0, false, 8, 6, 24, {0.9f, 1.0f, 0.5f, 1.0f, {1.0f}}, 100},
    WeightFamily{"map_weights", 1, 16, 5, 80, Thresholds::fastLearning, 0, true, 32, 8, 12, kTestRange},
};

INSTANTIATE_TEST_SUITE_P(Families, DifferentialWeights,
                         ::testing::Combine(::testing::ValuesIn(kFamilies), ::testing::ValuesIn(differential::kRoutes)),
                         differential::nameOnRoute<WeightFamily>);

}  // namespace
