// The signal pass alone, library against the reference's plain loops over the same
// rows: complement code, S, H, T, eligibility and the eligible count must agree bit for
// bit for every node, on networks of every width and node count (so that every block
// size and tail is met), thresholds of every kind mixed within a block, and thresholds
// the host writes through references taken before earlier passes. Slots past the
// committed nodes must keep what they held. Every family runs on each route of the
// passes that this machine has.
#include "differential_harness.h"

#include <test_access.h>

#include <algorithm>
#include <cfloat>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using differential::bitsOf;
using differential::RandomValues;
using differential::Thresholds;
using TA = ArtmapTestAccess;

// Parameters of one run of random networks. M is drawn from minM to maxM and the node count from 0
// to maxNodes; each network then takes `inputs` signal passes over the same nodes.
struct SignalFamily {
    const char* name;
    int minM, maxM;
    int maxNodes;
    Thresholds thresholds;
    int hostWrites;  // bottom-up thresholds the host overwrites halfway through the inputs
    int networks;
    int inputs;  // signal passes per network
};

std::ostream& operator<<(std::ostream& out, const SignalFamily& family) { return out << family.name; }

// Node counts around every multiple of a small power of two, and up to the largest.
int nodeCount(RandomValues& rng, int maxNodes) {
    // Half the draws stay at 19 or below, so small counts, 0 among them, come up often; with
    // maxNodes 300 an even draw alone would land there only about 7% of the time.
    if (rng.chance(0.5)) return rng.between(0, std::min(maxNodes, 19));
    return rng.between(0, maxNodes);
}

constexpr int kGuardSlots = 16;  // slots past C whose values the pass must leave alone
// Exactly representable as a float, so the plain != in compare can't fail through rounding.
constexpr float kGuard = -1234.5f;

// Marks the slots from C on before each pass, so that compare can tell whether the pass wrote
// there. The bound by N keeps the loop inside the network's slots; the 7 differs from both 0 and
// 1, so either flag written over it shows.
void fillGuards(artmap& net, int C) {
    TA::reserveNodes(net, C + kGuardSlots);
    for (int j = C; j < std::min(TA::N(net), C + kGuardSlots); ++j) {
        TA::S(net)[j] = TA::H(net)[j] = TA::T(net)[j] = kGuard;
        TA::eligible(net)[j] = 7;
    }
}

// Returns an empty string on agreement, otherwise the first difference found. The text in `out`
// doubles as the stop flag: once anything is written, the later loops end.
std::string compare(artmap& net, const std::vector<float>& A, const std::vector<float>& S,
                    const std::vector<float>& H, const std::vector<float>& T, const std::vector<unsigned char>& eligible,
                    int libraryCount, int referenceCount) {
    std::ostringstream out;
    if (libraryCount != referenceCount) out << "eligible count: library " << libraryCount << ", reference " << referenceCount;
    for (std::size_t i = 0; i < A.size() && out.str().empty(); ++i)
        if (bitsOf(TA::A(net)[i]) != bitsOf(A[i]))
            out << "A[" << i << "]: library " << differential::floatText(TA::A(net)[i]) << ", reference "
                << differential::floatText(A[i]);
    // One table lets S, H and T share a loop. It holds references to the caller's vectors, and its
    // lambdas capture nothing, so they convert to plain function pointers.
    const struct {
        const char* name;
        const std::vector<float>& expected;
        float (*library)(artmap&, int);
    } fields[] = {{"S", S, [](artmap& n, int j) { return float(TA::S(n)[j]); }},
                  {"H", H, [](artmap& n, int j) { return float(TA::H(n)[j]); }},
                  {"T", T, [](artmap& n, int j) { return float(TA::T(n)[j]); }}};
    const int C = int(eligible.size());
    // Goes node by node rather than field by field, so the report names the lowest differing node.
    for (int j = 0; j < C && out.str().empty(); ++j) {
        for (const auto& field : fields)
            if (out.str().empty() && !differential::sameFloat(field.library(net, j), field.expected[j]))
                out << field.name << "[" << j << "]: library " << differential::floatText(field.library(net, j))
                    << ", reference " << differential::floatText(field.expected[j]);
        // Flags are compared as zero or nonzero, so differing nonzero values count as equal.
        if (out.str().empty() && (TA::eligible(net)[j] != 0) != (eligible[j] != 0))
            out << "eligible[" << j << "]: library " << int(TA::eligible(net)[j]) << ", reference " << int(eligible[j]);
    }
    // The range must match the one in fillGuards; a slot never filled would be reported as
    // written.
    for (int j = C; j < std::min(TA::N(net), C + kGuardSlots) && out.str().empty(); ++j)
        if (TA::S(net)[j] != kGuard || TA::H(net)[j] != kGuard || TA::T(net)[j] != kGuard || TA::eligible(net)[j] != 7)
            out << "slot " << j << " past the " << C << " committed nodes was written";
    return out.str();
}

// Runs the family's networks for one seed and returns the first failure with its setting, or an
// empty string.
std::string checkNetworks(const SignalFamily& family, int seed) {
    // The unsigned product wraps modulo 2^32, so each seed gives a repeatable start value: seed 1
    // gives 2238012549.
    RandomValues rng(std::uint32_t(seed + 1) * 3266489917u + 11u);
    for (int network = 0; network < family.networks; ++network) {
        const int M = rng.between(family.minM, family.maxM), twoM = 2 * M;
        const int C = nodeCount(rng, family.maxNodes);
        artmap net(M, 2);
        const float alpha = rng.pick(std::vector<float>{0.01f, 0.0f, 0.5f, 1.0f, 0.001f, FLT_MIN, rng.unit()});
        net.setAlpha(alpha);
        std::vector<std::vector<float>> sources;
        reference::NodeSet nodes = differential::randomNodes(rng, family.thresholds, M, 2, C, sources);
        // The library loads the same nodes through the weight file text, so both sides start from
        // the same thresholds.
        std::istringstream file(reference::weightFileText(nodes, twoM));
        net.fread(file, "");

        // Ties a threshold's address in the library to its place in the reference's flat array:
        // with M 3, i 4 and j 2 the index is 2 * 6 + 4 = 16.
        struct Held {
            float* library;
            std::size_t index;
        };
        std::vector<Held> held;
        // Without nodes there is no j to draw, hence the test of C. A threshold may be picked
        // twice; the later write then wins on both sides.
        for (int w = 0; w < family.hostWrites && C > 0; ++w) {
            const int i = rng.between(0, twoM - 1), j = rng.between(0, C - 1);
            held.push_back({&net.tauIj(i, j), std::size_t(j) * twoM + i});
        }

        std::vector<float> A(twoM), S(C), H(C), T(C);
        std::vector<unsigned char> eligible(C);
        for (int input = 0; input < family.inputs; ++input) {
            // With 6 inputs, passes 0 to 2 use the loaded thresholds and 3 to 5 the overwritten
            // ones. One drawn value goes to both sides, so a pass still using anything derived
            // from the old thresholds would differ. The addresses must stay valid across
            // fillGuards and the earlier passes.
            if (input == family.inputs / 2)
                for (const Held& h : held) *h.library = nodes.bottomUp[h.index] = rng.anyBinade();
            const std::vector<float> a = differential::sample(rng, M, sources, differential::wideSamples(family.thresholds));
            fillGuards(net, C);
            // F0_to_F2_signal is given no input of its own, so the row must be coded into the
            // network first.
            TA::complementCode(net, a.data());
            const int libraryCount = TA::F0_to_F2_signal(net);
            reference::complementCode(a.data(), M, A.data());
            // The subtraction is done in double; for alpha FLT_MIN it rounds to exactly 1.0, the
            // same as for alpha 0.
            const int referenceCount = reference::signalPass(A.data(), nodes.bottomUp.data(), twoM, C, 1.0 - double(alpha), float(M),
                                                             reference::SignalRecord{S.data(), H.data(), T.data(), eligible.data()});
            const std::string failure = compare(net, A, S, H, T, eligible, libraryCount, referenceCount);
            if (!failure.empty()) {
                std::ostringstream where;
                where.precision(differential::kRoundTripDigits);
                where << family.name << " seed " << seed << ", network " << network << ": M " << M << ", C " << C
                      << ", alpha " << alpha << ", input " << input << " " << differential::rowText(a) << "\n  "
                      << failure;
                return where.str();
            }
        }
    }
    return "";
}

class DifferentialSignal : public ::testing::TestWithParam<differential::OnRoute<SignalFamily>> {};

// The route object lives to the end of the test, so every network is built and run under it. A
// missing route skips the test instead of failing it.
TEST_P(DifferentialSignal, LibraryMatchesReference) {
    const SignalFamily& family = std::get<0>(GetParam());
    const std::string& routeName = std::get<1>(GetParam());
    const differential::ForcedRoute route(routeName);
    if (!route.runs()) GTEST_SKIP() << "this machine lacks the " << routeName << " route";
    // ASSERT_EQ stops at the first failing seed and prints the text checkNetworks returned.
    for (int seed = 0; seed < differential::runScale(); ++seed) ASSERT_EQ(checkNetworks(family, seed), "");
}

// Each family makes 250 * 6 = 1500 passes per seed and route; only host_written overwrites
// thresholds.
const SignalFamily kFamilies[] = {
    SignalFamily{"fast_learning", 1, 40, 300, Thresholds::fastLearning, 0, 250, 6},
    SignalFamily{"general", 1, 40, 300, Thresholds::general, 0, 250, 6},
    SignalFamily{"every_binade", 1, 40, 100, Thresholds::everyBinade, 0, 250, 6},
    SignalFamily{"mixed_blocks", 1, 40, 200, Thresholds::mixed, 0, 250, 6},
    SignalFamily{"far_outside", 1, 40, 60, Thresholds::farOutside, 0, 250, 6},
    SignalFamily{"host_written", 1, 40, 100, Thresholds::fastLearning, 40, 250, 6},
};

INSTANTIATE_TEST_SUITE_P(Families, DifferentialSignal,
                         ::testing::Combine(::testing::ValuesIn(kFamilies), ::testing::ValuesIn(differential::kRoutes)),
                         differential::nameOnRoute<SignalFamily>);

}  // namespace
