// The block passes of every vector route against their plain twin, the signal pass and the
// winner scan row by row: every signal bit for bit; a row's winner only where the scan lists
// that node alone, no winner where it lists several, and "no eligible node" exactly where none
// is; the distributed activation, and the F1 signal and class sums from it, bit for bit, in
// exactly the rows where the share passes form it from the cost totals. The networks crowd
// their nodes into a few boxes, so that signals differ by a unit in the last place and a
// match sum rounded otherwise than the plain loop's would change winners.
#include <gtest/gtest.h>

#include "dynamics/passes/block_passes.h"
#include "dynamics/passes/shares_pass.h"
#include "dynamics/passes/top_down_pass.h"
#include "dynamics/passes/winner_scan.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using artmap_dynamics::kBlockRows;
using artmap_dynamics::kNoEligibleNode;
using artmap_dynamics::kRowUnsettled;

// The plain scan and the vector routes must be given the same tolerance. Two different floats of 1
// or more are at least 2^-23 apart, about 1.2e-7, so up there only equal signals tie; below 1
// distinct floats can tie too.
constexpr float kTolerance = 1e-7f;

// The bits of x, with every NaN as one (signal_pass_test.cpp says why).
std::uint32_t bits(float x) {
    // Comparing bits instead of values tells -0.0f (0x80000000) from 0.0f, which == would call
    // equal, and lets a NaN match a NaN.
    if (std::isnan(x)) return 0x7fc00000u;
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// How the thresholds are made: fast gives one minus a float, general a float with low bits that
// such a difference need not have, and edges mixes in values outside [0, 1], a subnormal, NaN and
// infinity.
enum class Kind { fast, general, edges };

struct Case {
    const char* name;
    int M;
    Kind kind;
    double choiceWeight;
    bool thresholdM;  // the test cycle's threshold M; else 0, every number signal eligible
};

// Complement coding doubles M, so these cases give nodes of 2 to 32 thresholds.
const Case kCases[] = {
    {"fast M16", 16, Kind::fast, 0.99, true},     {"fast M2", 2, Kind::fast, 0.99, true},
    {"fast M5 all eligible", 5, Kind::fast, 0.5, false}, {"general M16", 16, Kind::general, 0.99, true},
    {"general M2", 2, Kind::general, 0.99, true}, {"general M1 all eligible", 1, Kind::general, 0.9, false},
    {"edges M16", 16, Kind::edges, 0.99, true},   {"edges M3", 3, Kind::edges, 0.99, false},
};

struct Network {
    int width;
    int nodes;
    // Node j's threshold i is at j * width + i.
    std::vector<float> thresholds;
    std::vector<float> rows;  // complement-coded, row r's feature i at r * width + i
};

// A threshold near `centre` of the kind asked for.
float threshold(Kind kind, float centre, std::mt19937& engine) {
    // At most eight steps of 2^-22 either way, about 1.9e-6, so the nodes of one box nearly
    // coincide and their signals nearly agree.
    const double nudge = std::uniform_int_distribution<int>(-8, 8)(engine) * 0x1p-22;
    const double value = std::min(1.0, std::max(0.0, centre + nudge));
    switch (kind) {
        case Kind::fast: return 1.0f - static_cast<float>(1.0 - value);  // 1 - a float in [0, 1]
        // The extra, below 1e-7, is added in double before the one rounding to float, so a small
        // threshold can use float's finer spacing. In the fast kind a value of 0.3 goes through
        // 0.7f, a multiple of 2^-24, and the threshold is then a multiple of 2^-24 as well.
        case Kind::general: return static_cast<float>(value + std::uniform_real_distribution<double>(0, 1e-7)(engine));
        case Kind::edges: break;
    }
    // The number of entries must stay equal to the 10 in the engine() % 10 that picks among them:
    // an entry added without raising it would not be drawn, and one removed would let the index
    // run past the end.
    static const float edges[] = {-0.0f, -1e-7f, 1.0000001f, 1.25f, -0.25f, 0x1p-149f, 1.0f, 0.0f,
                                  std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    // About one threshold in eight is an edge value, and so about one in eighty is NaN; the others
    // stay near the box.
    return engine() % 8 == 0 ? edges[engine() % 10] : static_cast<float>(value);
}

// 300 nodes about four boxes, some of them twice over; 64 rows about the same boxes, some on
// them, some just outside [0, 1].
Network network(const Case& c, unsigned seed) {
    // Each network has an engine of its own, so adding or reordering cases leaves the networks of
    // the other cases as they were.
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Network net{2 * c.M, 300, {}, {}};
    std::vector<std::vector<float>> boxes(4);
    for (auto& box : boxes)
        for (int i = 0; i < net.width; ++i) box.push_back(unit(engine) * 0.6f);
    for (int j = 0; j < net.nodes; ++j) {
        if (j > 0 && engine() % 10 == 0) {  // a node identical to the one before
            net.thresholds.insert(net.thresholds.end(), net.thresholds.end() - net.width, net.thresholds.end());
            continue;
        }
        const auto& box = boxes[engine() % boxes.size()];
        for (int i = 0; i < net.width; ++i) net.thresholds.push_back(threshold(c.kind, box[i], engine));
    }
    for (int r = 0; r < kBlockRows; ++r) {
        const auto& box = boxes[engine() % boxes.size()];
        for (int i = 0; i < c.M; ++i) {
            // The feature lies within 5e-6 or within 0.1 of 1 - box[i], decided anew for each
            // feature, so a row can be almost on a box in some features and well off it in others.
            float a = 1.0f - box[i] + (unit(engine) - 0.5f) * (engine() % 2 ? 1e-5f : 0.2f);
            // About one feature in twelve goes just outside [0, 1] instead, and its complement
            // follows: 1.0000001f gives a complement slightly below 0.
            if (engine() % 12 == 0) a = engine() % 2 ? -1e-7f : 1.0000001f;
            net.rows.push_back(a);
        }
        // The index looks back M places from an end that moves with every push, so it walks
        // through the first half. With M = 2 and a row starting at 0, the size is 2 and then 3,
        // which reads features 0 and 1.
        for (int i = 0; i < c.M; ++i) net.rows.push_back(1.0f - net.rows[net.rows.size() - c.M]);
    }
    return net;
}

// The rows of a network feature-major, as a block holds them.
std::vector<float> featureMajor(const Network& net) {
    // With 64 rows and a width of 4, feature 2 of row 3 moves from 3 * 4 + 2 = 14 in the network
    // to 2 * 64 + 3 = 131 in the block.
    std::vector<float> block(static_cast<size_t>(net.width) * kBlockRows);
    for (int r = 0; r < kBlockRows; ++r)
        for (int i = 0; i < net.width; ++i) block[i * kBlockRows + r] = net.rows[r * net.width + i];
    return block;
}

// For each network the plain passes first record signals, flags, tie list length and first tied
// node of all the rows; then each route runs on the same rows in block layout and is held against
// that record. The signal pass and the choice are called separately, so each is checked by itself.
TEST(BlockPasses, EveryRouteGivesTheSignalsAndSettlesOnlyTheScansSingleWinner) {
    const auto routes = artmap_dynamics::blockRoutes();
    // With no route the loops below would compare nothing and the counts at the end would fail, so
    // the test is skipped.
    if (routes.empty()) GTEST_SKIP() << "this machine has no vector route";
    int settled = 0, tiedRows = 0, rowsSeen = 0;
    for (const Case& c : kCases)
        for (unsigned seed = 1; seed <= 3; ++seed) {
            const Network net = network(c, seed);
            const float eligibility = c.thresholdM ? static_cast<float>(c.M) : 0.0f;
            const artmap_dynamics::SignalRows rows{net.thresholds.data(), net.width, net.nodes};
            const artmap_dynamics::BlockChoiceNodes nodes(rows, c.choiceWeight);
            const std::vector<float> block = featureMajor(net);

            // The plain twin's list for every row.
            std::vector<int> listLength(kBlockRows), first(kBlockRows), eligibleCount(kBlockRows);
            const int stride = artmap_dynamics::signalStride(net.nodes);
            // Node j's signal and flag of row r at r * stride + j.
            std::vector<float> signals(static_cast<size_t>(stride) * kBlockRows);
            std::vector<unsigned char> eligibleFlags(signals.size());
            std::vector<float> S(net.nodes), H(net.nodes), T(net.nodes), y(net.nodes), Y(net.nodes);
            std::vector<unsigned char> eligible(net.nodes);
            std::vector<int> ties(net.nodes);
            for (int r = 0; r < kBlockRows; ++r) {
                // The plain pass reads the row from the row-major copy, while the routes read the
                // feature-major block made from the same numbers.
                eligibleCount[r] = artmap_dynamics::signalPass_plain(&net.rows[r * net.width], rows, c.choiceWeight,
                                                                     eligibility,
                                                                     {S.data(), H.data(), T.data(), eligible.data()});
                listLength[r] = artmap_dynamics::winnerScan_plain({T.data(), eligible.data(), net.nodes}, kTolerance,
                                                                  {y.data(), Y.data(), ties.data()});
                // After an empty list ties[0] is just what the buffer held before. That does no
                // harm, because first[r] is read only where the list has exactly one node.
                first[r] = ties[0];
                for (int j = 0; j < net.nodes; ++j) {
                    // T and eligible are reused by the next row, so they are copied out here. Only
                    // the first net.nodes entries of each stride are filled, and only those are
                    // compared.
                    signals[static_cast<size_t>(r) * stride + j] = T[j];
                    eligibleFlags[static_cast<size_t>(r) * stride + j] = eligible[j];
                }
            }
            for (const auto& route : routes)
                for (int groups : {2, 3, 5, 8}) {
                    // 12345 is no node of a 300-node network, so a row the pass leaves unwritten
                    // shows up as a wrong winner.
                    std::vector<int> winners(kBlockRows, 12345);
                    route.pass.choose(block.data(), groups, {rows, nodes.weightedSize.data(), nodes.floatExact.data(),
                                                      eligibility},
                               kTolerance, winners.data());
                    std::vector<float> got(signals.size());
                    std::vector<unsigned char> gotEligible(signals.size());
                    std::vector<int> counts(kBlockRows);
                    route.pass.signals(block.data(), groups,
                                       {rows, nodes.weightedSize.data(), nodes.floatExact.data(), eligibility},
                                       {got.data(), gotEligible.data(), counts.data()});
                    // A group is eight rows, so 2, 3, 5 and 8 groups cover 16, 24, 40 and 64 rows.
                    // The rows beyond them were not asked for and are not looked at.
                    for (int r = 0; r < 8 * groups; ++r) {
                        const std::string where = std::string(c.name) + " seed " + std::to_string(seed) + " " +
                                                  route.name + " groups " + std::to_string(groups) + " row " +
                                                  std::to_string(r);
                        if (listLength[r] == 0) {
                            EXPECT_EQ(winners[r], kNoEligibleNode) << where;
                        } else if (listLength[r] > 1) {
                            // A tie needs a random draw, which the pass must leave to its caller.
                            // The rule for a single winner is looser: the pass may leave such a
                            // row unsettled, but if it names a node it must be the right one.
                            EXPECT_EQ(winners[r], kRowUnsettled) << where;
                        } else if (winners[r] != kRowUnsettled) {
                            EXPECT_EQ(winners[r], first[r]) << where;
                        }
                        for (int j = 0; j < net.nodes; ++j) {
                            const size_t at = static_cast<size_t>(r) * stride + j;
                            // A mismatch ends the test at once, as one wrong pass could otherwise
                            // report up to 300 nodes for every row.
                            ASSERT_EQ(bits(got[at]), bits(signals[at])) << where << " node " << j;
                            ASSERT_EQ(gotEligible[at], eligibleFlags[at]) << where << " node " << j;
                        }
                        EXPECT_EQ(counts[r], eligibleCount[r]) << where;
                        settled += winners[r] >= 0;
                        tiedRows += listLength[r] > 1;
                        ++rowsSeen;
                    }
                }
        }
    // Most rows settle in the lanes, and ties are among them.
    EXPECT_GT(settled, rowsSeen / 2);
    // These counts keep the test from passing on rows that prove little. One route sees 8 cases *
    // 3 seeds * 144 rows = 3456 rows, so more than 1728 must settle and more than 69 must be tied.
    EXPECT_GT(tiedRows, rowsSeen / 50);
}

// The point box test in double: float(c) < tolerance exactly where c < the bound, at the bound
// and the doubles around it, ties and overflow among them, and far from it.
TEST(BlockPasses, ThePointBoxBoundSplitsTheDoublesAsTheFloatTestDoes) {
    const float inf = std::numeric_limits<float>::infinity();
    const float largest = std::numeric_limits<float>::max();
    // Rounding to float sends halfway cases to the even neighbour, so the bound depends on the
    // tolerance's last bit. For 1.0f the halfway point 1 - 2^-25 rounds up to 1 and is not below
    // it, so the bound is that point itself. For 1 + 2^-23 the halfway point 1 + 2^-24 rounds down
    // to 1 and is below it, so the bound must be the next double above.
    const float tolerances[] = {kTolerance, 1.0f, 1.0f + 0x1p-23f, 0.75f,    3.0f, 0.0f, -0.0f,        -1e-7f,
                                0x1p-149f,  0x1p-126f, largest,  -largest, inf,  -inf, std::nanf("")};
    for (const float tolerance : tolerances) {
        const double bound = artmap_dynamics::pointBoxBound(tolerance);
        std::vector<double> costs = {0.0, -0.0, 1.0, -1.0, 1e300, -1e300, std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(), std::nan("")};
        double c = bound, d = bound;
        // The first step adds the bound itself twice, and the other three add its three nearest
        // doubles on each side, where a bound wrong by a single double would show.
        for (int step = 0; step < 4; ++step, c = std::nextafter(c, -INFINITY), d = std::nextafter(d, INFINITY)) {
            costs.push_back(c);
            costs.push_back(d);
        }
        for (const double cost : costs)
            EXPECT_EQ(static_cast<float>(cost) < tolerance, cost < bound)
                << "tolerance " << tolerance << " cost " << cost << " bound " << bound;
    }
}

// The plain share passes are run row by row to find out which rows the block pass must settle, and
// what the activation, F1 signal and class sums must be in them. The flag is checked for every
// row, the three results only where it is set.
TEST(BlockPasses, TheActivationAndWhatFollowsAreThePlainPassesWhereverTheyFormItFromTheTotal) {
    std::vector<artmap_dynamics::Route<artmap_dynamics::BlockPasses>> routes;
    // A route may leave its activation pass null, so those without one are dropped before anything
    // is called.
    for (const auto& route : artmap_dynamics::blockRoutes())
        if (route.pass.activation) routes.push_back(route);
    if (routes.empty()) GTEST_SKIP() << "this machine has no route of the activation pass";
    const artmap_dynamics::SharePasses& plain = artmap_dynamics::sharePasses_plain;
    int settled = 0, rowsSeen = 0;
    for (const Case& c : kCases)
        for (bool weighted : {false, true}) {
            const Network net = network(c, weighted ? 5 : 4);
            const float eligibility = c.thresholdM ? static_cast<float>(c.M) : 0.0f;
            const artmap_dynamics::SignalRows rows{net.thresholds.data(), net.width, net.nodes};
            const artmap_dynamics::BlockChoiceNodes nodes(rows, c.choiceWeight);
            const std::vector<float> block = featureMajor(net);
            const std::vector<float> lowestTopDown = artmap_dynamics::lowestThresholds(rows);
            std::vector<float> weights;
            // The counts run from 1 to 5.5 in a cycle of seven nodes. In the unweighted half the
            // pointer is null, and the same pointer goes to the block pass and to the plain
            // normalisation.
            for (int j = 0; j < net.nodes; ++j) weights.push_back(1.0f + static_cast<float>(j % 7) * 0.75f);
            const float* counts = weighted ? weights.data() : nullptr;
            // For M = 16 and a choice weight of 0.99 this is 1.99 * 16 = 31.84. Both sides must
            // get the same double, or their costs would differ in the last bits.
            const double largest = (1.0 + c.choiceWeight) * c.M;
            const int stride = artmap_dynamics::signalStride(net.nodes);
            for (const auto& route : routes) {
                std::vector<float> activation(static_cast<size_t>(stride) * kBlockRows);
                std::vector<float> scratch(static_cast<size_t>(net.nodes) * kBlockRows);
                std::vector<unsigned char> rowSettled(kBlockRows);
                std::vector<int> eligibleCounts(kBlockRows);
                // The bottom-up thresholds serve as top-down ones; classes in turn.
                constexpr int kClasses = 3;
                std::vector<int> nodeClass;
                // Integer division scatters the classes: nodes 0 to 8 get 0, 2, 1, 1, 0, 2, 2, 1,
                // 0, and the pattern repeats, so a class is not one run of neighbouring nodes.
                for (int j = 0; j < net.nodes; ++j) nodeClass.push_back((j * 7 / 3) % kClasses);
                // The -7 fill exposes an output that is left unwritten, or added to without being
                // cleared first.
                std::vector<float> sigma(static_cast<size_t>(net.width) * kBlockRows, -7.0f);
                std::vector<float> classSums(static_cast<size_t>(kClasses) * kBlockRows, -7.0f);
                route.pass.activation(
                    block.data(), 8, {rows, nodes.weightedSize.data(), nodes.floatExact.data(), eligibility},
                    {largest, counts, kTolerance},
                    {activation.data(), rowSettled.data(), eligibleCounts.data(), scratch.data(),
                     {rows, lowestTopDown.data(), nodeClass.data(), kClasses, sigma.data(), classSums.data()}});
                std::vector<float> S(net.nodes), H(net.nodes), T(net.nodes), y(net.nodes), Y(net.nodes);
                std::vector<unsigned char> eligible(net.nodes), pointBox(net.nodes);
                std::vector<double> powered(net.nodes);
                for (int r = 0; r < kBlockRows; ++r) {
                    const std::string where = std::string(c.name) + (weighted ? " weighted " : " ") + route.name +
                                              " row " + std::to_string(r);
                    const int count =
                        artmap_dynamics::signalPass_plain(&net.rows[r * net.width], rows, c.choiceWeight, eligibility,
                                                          {S.data(), H.data(), T.data(), eligible.data()});
                    ASSERT_EQ(eligibleCounts[r], count) << where;
                    const artmap_dynamics::CostInputs costs{T.data(), eligible.data(), net.nodes, largest, 1.0};
                    const int boxes = plain.pointBoxes(costs, kTolerance, pointBox.data());
                    const float total = plain.inverseCostTotal(costs, powered.data());
                    // A row is formed from the total only if it has an eligible node, no point
                    // box, and a total that is positive and finite. A NaN total fails the
                    // comparison with 0. The block pass must set its flag in exactly these rows,
                    // neither more nor fewer.
                    const bool fromTotal = count > 0 && boxes == 0 && total > 0.0f && std::isfinite(total);
                    ASSERT_EQ(rowSettled[r] != 0, fromTotal) << where;
                    // In the other rows nothing is asked of the block pass's outputs.
                    if (!fromTotal) continue;
                    // The order matters: inverseCostTotal has filled powered and returned the
                    // total, costShares turns the two into y, and normaliseActivation makes Y from
                    // y.
                    plain.costShares(eligible.data(), powered.data(), total, net.nodes, y.data());
                    plain.normaliseActivation(y.data(), counts, net.nodes, Y.data());
                    for (int j = 0; j < net.nodes; ++j)
                        ASSERT_EQ(bits(activation[static_cast<size_t>(r) * stride + j]), bits(Y[j]))
                            << where << " node " << j;
                    std::vector<float> wantSigma(net.width), wantSums(kClasses, 0.0f);
                    artmap_dynamics::positiveTopDown_plain(Y.data(), rows, wantSigma.data());
                    // Float addition rounds at each step, so the sum depends on its order. Adding
                    // in ascending node order is what the block pass has to reproduce to match bit
                    // for bit.
                    for (int j = 0; j < net.nodes; ++j) wantSums[nodeClass[j]] += Y[j];
                    for (int i = 0; i < net.width; ++i)
                        ASSERT_EQ(bits(sigma[static_cast<size_t>(i) * kBlockRows + r]), bits(wantSigma[i]))
                            << where << " feature " << i;
                    for (int k = 0; k < kClasses; ++k)
                        ASSERT_EQ(bits(classSums[static_cast<size_t>(k) * kBlockRows + r]), bits(wantSums[k]))
                            << where << " class " << k;
                    ++settled;
                }
                rowsSeen += kBlockRows;
            }
        }
    // Rows not formed from the total skip the comparisons, so this makes sure they are the
    // minority: one route sees 8 cases * 2 * 64 = 1024 rows, and more than 512 must have been
    // compared.
    EXPECT_GT(settled, rowsSeen / 2);
}

}  // namespace
