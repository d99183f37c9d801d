// Winner-take-all choice: the winner, the one-sided tie rule, the per-thread
// tie-breaking generator, the activation pattern, and the F1 signal of the winner.
#include <artmap.h>
#include <gtest/gtest.h>

#include "test_access.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using TA = ArtmapTestAccess;

// The generator the choice must follow: state * 214013 + 2531011 mod 2^32,
// value (state >> 16) & 0x7FFF, state 1 in a fresh thread.
class ReferenceDraws {
public:
    // The state advances before the value is taken, and unsigned arithmetic gives the mod 2^32 by
    // wrapping. From state 1 the first step gives 214013 + 2531011 = 2745024, and 2745024 >> 16 is
    // 41.
    unsigned next() {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFFu;
    }

private:
    std::uint32_t state = 1;
};

// Commits nodes 0 to T.size() - 1 with the given signals; all eligible unless told otherwise.
void setSignals(artmap& net, const std::vector<float>& T, const std::vector<unsigned char>& eligible = {}) {
    TA::setC(net, static_cast<int>(T.size()));
    for (size_t j = 0; j < T.size(); ++j) {
        TA::T(net)[j] = T[j];
        TA::eligible(net)[j] = eligible.empty() ? 1 : eligible[j];
    }
}

// CAM_WTA clears the winner's eligible flag, so the flags are written afresh for each call. What
// carries over from one call to the next is the thread's generator.
int choose(artmap& net, const std::vector<float>& T, const std::vector<unsigned char>& eligible = {}) {
    setSignals(net, T, eligible);
    TA::CAM_WTA(net);
    return TA::J(net);
}

// The pick of a five-way tie tells how many draws the thread made before it:
// 41 % 5 = 1 for none, 18467 % 5 = 2 after one.
int fiveWayTiePick(artmap& net) { return choose(net, {3.0f, 3.0f, 3.0f, 3.0f, 3.0f}); }

// A new thread is the way to get the generator back to its first state. Joining before the return
// keeps variables captured by reference alive while the body runs. An exception must be caught
// inside the body, since one that leaves a thread's function ends the program.
template <class Body>
void inFreshThread(Body body) {
    std::thread thread(body);
    thread.join();
}

// Floats just below 0.5 are 2^-25 apart, about 3e-8, so these two lie about 3e-8 and 6e-8 under
// 0.5, both within the tolerance of 1e-7.
const float below05 = std::nextafter(0.5f, 0.0f);
const float twoBelow05 = std::nextafter(below05, 0.0f);

// Each check has its own thread, because a second tie in the same thread would use the second
// draw, 18467, and not 41.
TEST(TieBreaking, FirstDrawOfAFreshThreadIs41) {
    inFreshThread([] {
        artmap net(1, 2);
        EXPECT_EQ(choose(net, {2.0f, 2.0f}), 1);  // 41 % 2
    });
    inFreshThread([] {
        artmap net(1, 2);
        EXPECT_EQ(choose(net, {2.0f, 2.0f, 2.0f}), 2);  // 41 % 3
    });
}

// The reference makes one draw for each tie, in step with the choices. The networks take turns by
// round, so a generator kept in each network would fall out of step in the second round.
TEST(TieBreaking, DrawsFollowTheGeneratorAcrossCallsAndNetworks) {
    inFreshThread([] {
        artmap first(1, 2), second(1, 2);
        ReferenceDraws draws;
        struct Tie {
            std::vector<float> T;
            std::vector<int> tied;  // the tie list, ascending
        };
        const Tie ties[] = {
            {{5.0f, 7.0f, 6.0f, 7.0f, 7.0f}, {1, 3, 4}},
            {{4.0f, 4.0f}, {0, 1}},
            {{1.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f}, {1, 2, 3, 4, 5, 6, 7}},
            {{2.0f, 2.0f, 2.0f, 2.0f, 2.0f}, {0, 1, 2, 3, 4}},
            {{6.0f, 6.0f, 6.0f, 1.0f, 6.0f, 6.0f}, {0, 1, 2, 4, 5}},
            {{8.0f, 3.0f, 8.0f}, {0, 2}},
        };
        for (int round = 0; round < 3; ++round) {
            for (const Tie& tie : ties) {
                artmap& net = (round % 2 == 0) ? first : second;
                const unsigned r = draws.next();
                // The draw picks a place in the tie list, not a node index: 41 % 3 = 2 in the
                // first list {1, 3, 4} means node 4.
                EXPECT_EQ(choose(net, tie.T), tie.tied[r % tie.tied.size()]) << "draw " << r;
            }
        }
    });
}

TEST(TieBreaking, EachThreadHasItsOwnStateUntouchedByRand) {
    artmap mainNet(1, 2);
    // Five draws in this thread move its own state on; the fresh threads below must still begin
    // with 41.
    for (int i = 0; i < 5; ++i) choose(mainNet, {1.0f, 1.0f, 1.0f});
    inFreshThread([] {
        std::srand(12345);
        for (int i = 0; i < 3; ++i) static_cast<void>(std::rand());
        artmap net(1, 2);
        EXPECT_EQ(fiveWayTiePick(net), 1);
    });
    // The second thread starts after the first has made four draws and must not continue from
    // them.
    for (int t = 0; t < 2; ++t)
        inFreshThread([] {
            artmap net(1, 2);
            EXPECT_EQ(fiveWayTiePick(net), 1);
            for (int i = 0; i < 3; ++i) choose(net, {1.0f, 1.0f});
        });
}

TEST(TieRule, WinnersAndDrawsFollowTheOneSidedTolerance) {
    struct Case {
        const char* what;
        std::vector<float> T;
        std::vector<unsigned char> eligible;
        int winner;
        bool drew;
    };
    // The order of the nodes counts. 0.5 followed by below05 is a tie, while below05 followed by
    // 0.5 is not, because a higher signal discards the list gathered so far. For the same reason
    // 5, 5, 6 makes no draw: only the final list matters.
    const Case cases[] = {
        {"single eligible node", {4.0f}, {}, 0, false},
        {"5, 5, 6", {5.0f, 5.0f, 6.0f}, {}, 2, false},
        {"two equal", {2.0f, 2.0f}, {}, 1, true},
        {"lower by less than the tolerance joins", {0.5f, below05}, {}, 1, true},
        {"three within the tolerance of the first", {0.5f, below05, twoBelow05}, {}, 2, true},
        {"higher by any amount starts anew", {below05, 0.5f}, {}, 1, false},
        {"restart, then a lower one joins", {below05, 0.5f, below05}, {}, 2, true},
        {"lower by more than the tolerance is passed over", {0.5f, 0.5f - 1.2e-7f}, {}, 0, false},
        {"difference equal to the tolerance is no tie", {1e-7f, 0.0f}, {}, 0, false},
        // |1e-20 - 1e-7f| in double is just below the float tolerance 1e-7f; a
        // float difference or the double constant 1e-7 would see no tie.
        {"difference formed in double", {1e-7f, 1e-20f}, {}, 1, true},
        {"ineligible best never wins", {3.0f, 9.0f, 3.0f}, {1, 0, 1}, 2, true},
        {"ineligible equal does not tie", {3.0f, 3.0f}, {0, 1}, 1, false},
    };
    for (const Case& c : cases) {
        inFreshThread([&c] {
            artmap net(1, 2);
            EXPECT_EQ(choose(net, c.T, c.eligible), c.winner) << c.what;
            // The next tie in the thread shows whether the case made a draw: 18467 % 5 = 2 if it
            // did, 41 % 5 = 1 if not. This catches a needless draw that left the winner right.
            EXPECT_EQ(fiveWayTiePick(net), c.drew ? 2 : 1) << c.what << ": draw made or missed";
        });
    }
}

TEST(WinnerTakeAll, WritesTheActivationOfCommittedNodesOnly) {
    artmap net(1, 2);
    TA::reserveNodes(net, 4);
    // The 0.7 marks what the choice writes. Nodes 0 to 2 are committed and must be overwritten,
    // while node 3 is only reserved and must keep its 0.7.
    for (int j = 0; j < 4; ++j) TA::y(net)[j] = TA::Y(net)[j] = 0.7f;
    EXPECT_EQ(choose(net, {2.0f, 5.0f, 3.0f}, {1, 0, 1}), 2);
    EXPECT_EQ(TA::y(net), TA::Y(net));
    EXPECT_EQ(std::vector<float>(TA::y(net).begin(), TA::y(net).begin() + 4),
              (std::vector<float>{0.0f, 0.0f, 1.0f, 0.7f}));
    // Node 1 was ineligible from the start, and node 2 lost its flag by winning.
    EXPECT_EQ(std::vector<unsigned char>(TA::eligible(net).begin(), TA::eligible(net).begin() + 3),
              (std::vector<unsigned char>{1, 0, 0}));
}

TEST(WinnerTakeAll, SuccessiveChoicesFollowDecreasingSignalUntilNoneIsLeft) {
    artmap net(1, 2);
    setSignals(net, {2.0f, 4.0f, 3.0f, 1.0f});
    std::vector<int> winners;
    for (int step = 0; step < 4; ++step) {
        // The signals are not set again between choices, so it is the cleared flag of each winner
        // that lets the next lower signal win.
        TA::CAM_WTA(net);
        winners.push_back(TA::J(net));
    }
    EXPECT_EQ(winners, (std::vector<int>{1, 2, 0, 3}));

    // With all four flags used up the fifth choice throws. It leaves J at the last winner but has
    // already cleared the activation, as the checks below require.
    EXPECT_THROW(TA::CAM_WTA(net), std::out_of_range);
    EXPECT_EQ(TA::J(net), 3);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(TA::y(net)[j], 0.0f);
        EXPECT_EQ(TA::Y(net)[j], 0.0f);
        EXPECT_EQ(TA::eligible(net)[j], 0);
    }
}

// A long search takes its later choices from a ranking; each must be the choice the scan
// makes, draws included, on signals with exact and one-sided near ties (below 1, where
// distinct floats lie within the tolerance) in every order of index.
TEST(WinnerTakeAll, RankedChoicesAreTheScansChoices) {
    // Being within the tolerance does not carry along a chain: twoBelow05 ties with 0.5, 6e-8
    // above it, but not with the float just above 0.5, about 1.2e-7 away. A ranking that merely
    // grouped neighbouring values would go wrong here.
    const float values[] = {0.5f, below05, twoBelow05, std::nextafter(0.5f, 1.0f), 0.25f, 0.75f, 2.0f};
    std::srand(5);
    for (int round = 0; round < 300; ++round) {
        std::vector<float> signals(1 + std::rand() % 12);
        std::vector<unsigned char> eligible(signals.size());
        for (size_t j = 0; j < signals.size(); ++j) {
            signals[j] = values[std::rand() % 7];
            eligible[j] = std::rand() % 5 != 0;
        }
        // Runs one whole search and returns y, Y and J after every choice. Both searches get a
        // fresh thread, so their draws start from the same state and can be compared.
        const auto steps = [&](bool ranked) {
            std::vector<std::vector<float>> seen;
            inFreshThread([&] {
                artmap net(1, 2);
                setSignals(net, signals, eligible);
                // The loop has no bound of its own: every choice uses up one eligible node, and
                // the exception after the last one ends it.
                for (int step = 0;; ++step) {
                    try {
                        // The first choice comes from the scan in both searches. The flag is true
                        // for the first ranked choice and false for the later ones.
                        if (ranked && step > 0)
                            TA::CAM_WTA_ranked(net, step == 1);
                        else
                            TA::CAM_WTA(net);
                    } catch (const std::out_of_range&) {
                        break;
                    }
                    std::vector<float> state(TA::y(net).begin(), TA::y(net).begin() + signals.size());
                    state.insert(state.end(), TA::Y(net).begin(), TA::Y(net).begin() + signals.size());
                    state.push_back(static_cast<float>(TA::J(net)));
                    seen.push_back(state);
                }
            });
            return seen;
        };
        // Vectors of different length are unequal, so this also checks that both searches make the
        // same number of choices.
        ASSERT_EQ(steps(true), steps(false)) << "round " << round;
    }
}

TEST(WinnerTakeAll, NoCommittedNodeIsAnOutOfRangeError) {
    artmap net(1, 2);
    EXPECT_THROW(TA::CAM_WTA(net), std::out_of_range);
}

// The flag is set only when the trace level is above 3 and a tie was broken.
TEST(WinnerTakeAll, TieBrokenFlagNeedsTraceLevelFour) {
    artmap net(1, 2);
    // Captures whatever the trace levels print. The flags are kept in variables and checked after
    // the capture ends, so that failure messages are not swallowed with the trace.
    testing::internal::CaptureStdout();
    artmap::setVerbosity(3);
    choose(net, {2.0f, 2.0f});
    const bool atThree = artmap::getTieBroken();
    artmap::setVerbosity(4);
    choose(net, {2.0f, 2.0f});
    const bool atFourTie = artmap::getTieBroken();
    choose(net, {2.0f, 3.0f});
    const bool atFourNoTie = artmap::getTieBroken();
    // The choice before this left the flag false, so a tie at level 4 has to set it again;
    // otherwise the check at level 0 would prove nothing.
    choose(net, {2.0f, 2.0f});
    artmap::setVerbosity(0);
    choose(net, {2.0f, 2.0f});
    const bool clearedAtZero = !artmap::getTieBroken();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(atThree);
    EXPECT_TRUE(atFourTie);
    EXPECT_FALSE(atFourNoTie);
    EXPECT_TRUE(clearedAtZero);
}

TEST(WinnerTakeAll, F1SignalIsOneMinusTheWinnersTopDownRow) {
    artmap net(2, 2);
    const float row[4] = {0.0f, 1.0f, 0.25f, 0.8f};
    for (int i = 0; i < 4; ++i) {
        net.tauJi(i, 1) = row[i];
        // Node 0 gets a different row, so a signal read from the wrong node would come out as 0.5.
        net.tauJi(i, 0) = 0.5f;
    }
    TA::J(net) = 1;
    TA::F1signal_WTA(net);
    // The last value is written as the same float subtraction, because 1.0f - 0.8f is not the
    // float 0.2f and the comparison is exact.
    EXPECT_EQ(TA::sigma_i(net), (std::vector<float>{1.0f, 0.0f, 0.75f, 1.0f - 0.8f}));
}

}  // namespace
