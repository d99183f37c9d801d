// The choice-signal pass: every route this machine runs, and the dispatched pass, give the
// plain loops' S, H, T, flags and count bit for bit, on random networks of every shape
// and on the thresholds that decide between float and double lanes.
#include <gtest/gtest.h>

#include "dynamics/passes/signal_pass.h"
#include "pass_routes.h"
#include "reference/signal_pass_reference.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using artmap_dynamics::SignalPassFn;
using artmap_dynamics::SignalRoute;

// The bits of x, with every NaN as one: where two NaNs of different sign meet in a sum
// (infinities of both signs give -NaN, a stored threshold +NaN), which one the sum keeps
// depends on the order in which the compiler puts the operands of a commutative addition,
// in the plain loops as much as in the lanes.
std::uint32_t bits(float x) {
    if (std::isnan(x)) return 0x7fc00000u;
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

struct Network {
    std::vector<float> input;
    std::vector<float> thresholds;  // exactly nodes * width: a read past the last row is a sanitizer error
    int width = 0;
    int nodes = 0;
    double choiceWeight = 0.99;
    float threshold = 0.0f;
};

// Every route, the dispatched pass last, each with the name a failure shows.
std::vector<SignalRoute> routesToCheck() {
    std::vector<SignalRoute> routes = artmap_dynamics::signalRoutes();
    routes.push_back({"dispatched", artmap_dynamics::signalPass});
    return routes;
}

// Runs `pass` on outputs sized to the node count, so a write past them is a sanitizer error,
// and compares every value's bits with the reference.
void expectReference(const Network& net, const SignalRoute& route, const std::string& what) {
    const ReferenceSignals want = referenceSignalPass(net.input.data(), net.thresholds.data(), net.width, net.nodes,
                                                      net.choiceWeight, net.threshold);
    std::vector<float> S(net.nodes, -7.0f), H(net.nodes, -7.0f), T(net.nodes, -7.0f);
    std::vector<unsigned char> eligible(net.nodes, 7);
    const int count = route.pass(net.input.data(), {net.thresholds.data(), net.width, net.nodes}, net.choiceWeight,
                                 net.threshold, {S.data(), H.data(), T.data(), eligible.data()});
    ASSERT_EQ(count, want.count) << route.name << ", " << what;
    for (int j = 0; j < net.nodes; ++j) {
        ASSERT_EQ(bits(S[j]), bits(want.S[j])) << route.name << ", " << what << ", S of node " << j;
        ASSERT_EQ(bits(H[j]), bits(want.H[j])) << route.name << ", " << what << ", H of node " << j;
        ASSERT_EQ(bits(T[j]), bits(want.T[j])) << route.name << ", " << what << ", T of node " << j;
        ASSERT_EQ(eligible[j], want.eligible[j]) << route.name << ", " << what << ", flag of node " << j;
    }
}

void expectAllRoutesMatch(const Network& net, const std::string& what) {
    for (const SignalRoute& route : routesToCheck()) {
        expectReference(net, route, what);
        if (testing::Test::HasFatalFailure()) return;
    }
}

// Values of every kind: in [0, 1] across all its binades down to the subnormals, the
// boundaries and their neighbours, and any bit pattern (both signs, every binade,
// infinities; NaNs as the one quiet NaN).
class Values {
public:
    explicit Values(unsigned seed) : rng(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    // In [0, 1], with every low bit of the significand in play.
    float unit() {
        if (below(16) == 0) return below(2) ? 1.0f : 0.0f;
        const double significand = std::uniform_int_distribution<std::uint32_t>(1u << 23, (1u << 24) - 1)(rng);
        return static_cast<float>(std::ldexp(significand, -23 - 1 - below(150)));
    }

    float special() {
        static const float table[] = {
            0.0f, -0.0f, 1.0f, 0.5f, 0.25f, 2.0f, -1.0f,
            std::nextafter(1.0f, 2.0f), std::nextafter(1.0f, 0.0f), std::nextafter(0.5f, 0.0f),
            std::nextafter(0.0f, -1.0f), std::numeric_limits<float>::denorm_min(),
            std::numeric_limits<float>::min(), std::nextafter(std::numeric_limits<float>::min(), 0.0f),
            std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
        return table[below(sizeof table / sizeof table[0])];
    }

    float any() {
        if (below(4) == 0) return special();
        const std::uint32_t b = std::uniform_int_distribution<std::uint32_t>()(rng);
        float x;
        std::memcpy(&x, &b, sizeof x);
        return std::isnan(x) ? std::numeric_limits<float>::quiet_NaN() : x;
    }

    // A threshold that fast learning or newNode leaves: one minus a float in [0, 1].
    float fastThreshold() { return 1.0f - unit(); }

private:
    std::mt19937 rng;
};

enum class Thresholds { fast, unit, any, fastWithStrays };

Network randomNetwork(Values& v, Thresholds kind) {
    Network net;
    const int M = v.below(4) == 0 ? 2 : 1 + v.below(40);  // M = 2 often: rows of four have lanes of their own
    net.width = v.below(8) == 0 ? 2 * M - 1 : 2 * M;  // odd widths too: every feature tail
    net.nodes = v.below(8) == 0 ? v.below(9) : v.below(301);
    if (v.below(3) == 0) {
        for (int i = 0; i < net.width; ++i) net.input.push_back(v.any());
    } else {  // complement-coded, features mostly in [0, 1]
        std::vector<float> a;
        for (int i = 0; i < (net.width + 1) / 2; ++i) a.push_back(v.below(10) == 0 ? v.special() : v.unit());
        for (int i = 0; i < net.width; ++i) net.input.push_back(i < M ? a[i] : 1.0f - a[i - M]);
    }
    for (int n = 0; n < net.nodes * net.width; ++n) {
        switch (kind) {
            case Thresholds::fast: net.thresholds.push_back(v.fastThreshold()); break;
            case Thresholds::unit: net.thresholds.push_back(v.unit()); break;
            case Thresholds::any: net.thresholds.push_back(v.any()); break;
            case Thresholds::fastWithStrays:
                net.thresholds.push_back(v.below(200) == 0 ? v.any() : v.fastThreshold());
                break;
        }
    }
    net.choiceWeight = v.below(8) == 0 ? static_cast<double>(v.any()) : 1.0 - static_cast<double>(v.unit());
    // M as the library sets it, any value, or some node's own signal, where >= decides.
    const int pick = v.below(3);
    net.threshold = static_cast<float>(M);
    if (pick == 1) net.threshold = v.any();
    if (pick == 2 && net.nodes > 0) {
        const ReferenceSignals r = referenceSignalPass(net.input.data(), net.thresholds.data(), net.width, net.nodes,
                                                       net.choiceWeight, 0.0f);
        net.threshold = r.T[v.below(net.nodes)];
    }
    return net;
}

TEST(SignalPass, RoutesMatchThePlainLoopsOnRandomNetworks) {
    const struct {
        Thresholds kind;
        const char* name;
    } kinds[] = {{Thresholds::fast, "fast thresholds"},
                 {Thresholds::unit, "general thresholds in [0, 1]"},
                 {Thresholds::any, "any thresholds"},
                 {Thresholds::fastWithStrays, "fast thresholds with strays"}};
    Values v(20261222);
    for (const auto& kind : kinds) {
        for (int n = 0; n < 1000; ++n) {
            const Network net = randomNetwork(v, kind.kind);
            expectAllRoutesMatch(net, std::string(kind.name) + " #" + std::to_string(n) + " (width " +
                                          std::to_string(net.width) + ", " + std::to_string(net.nodes) + " nodes)");
            if (HasFatalFailure()) return;
        }
    }
}

// One threshold that the float lanes cannot take exactly, in each lane and at each kind
// of feature position, among fast thresholds whose sums it would otherwise share: the
// whole block must give the double sums. The rows are rewritten in place between runs,
// so a route that kept anything from an earlier call would show it.
TEST(SignalPass, OneThresholdOutsideTheFloatTestSendsItsBlockToTheExactSums) {
    const float strays[] = {
        0.1f,                                       // 1 - 0.1f needs more than float's 24 bits
        std::ldexp(1.0f, -30),                      // 1 - 2^-30 likewise
        std::nextafter(0.5f, 0.0f) * 0.75f,         // just below 1/2, low bits set
        -0.0f,                                      // outside [+0, 1] by its sign
        std::nextafter(1.0f, 2.0f),                 // just above 1
        -std::numeric_limits<float>::denorm_min(),  // just below 0
        std::numeric_limits<float>::quiet_NaN(),
        // 2^24 + 4: 1 - tau = -(2^24 + 3) rounds to -(2^24 + 4) in float, and 1 minus that gives
        // tau back, so only the test of the range sees it; after a first term s in (0, 1) the
        // exact sum rounds to -(2^24 + 2), the float one to -(2^24 + 4).
        std::ldexp(1.0f, 24) + 4.0f,
    };
    // Rows of 22 (16 + 4 + 2, 8 + 8 + 4 + 2: every load width of both lane widths) and rows of
    // four, 37 of each: whole blocks of sixteen (of eight) and five nodes more, so that blocks
    // on either side of the stray's still take the float lanes, and the last block, which
    // may share nodes with the one before, too.
    const struct {
        int width;
        std::vector<int> features;
    } shapes[] = {{22, {0, 1, 7, 8, 15, 16, 19, 20, 21}}, {4, {0, 1, 2, 3}}};
    for (const auto& shape : shapes) {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> weight(0.0f, 1.0f);
        Network net;
        net.width = shape.width;
        net.nodes = 37;
        // Inputs of 1 make every term the weight 1 - tau, so a weight rounded to float shows
        // in the sums wherever it moves a rounding.
        net.input.assign(net.width, 1.0f);
        for (int n = 0; n < net.nodes * net.width; ++n) net.thresholds.push_back(1.0f - weight(rng));
        net.threshold = 0.5f * net.width;
        for (const float stray : strays) {
            for (int node = 0; node < net.nodes; ++node) {
                for (const int feature : shape.features) {
                    float& slot = net.thresholds[static_cast<size_t>(node) * net.width + feature];
                    const float kept = slot;
                    slot = stray;
                    expectAllRoutesMatch(net, "width " + std::to_string(net.width) + ", threshold " +
                                                  std::to_string(stray) + " at node " + std::to_string(node) +
                                                  ", feature " + std::to_string(feature));
                    slot = kept;
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

// What one run of a pass wrote.
struct SignalResults {
    int count;
    std::vector<std::uint32_t> bits;  // S, H and T of every node, then its flag
};

SignalResults run(SignalPassFn pass, const Network& net) {
    std::vector<float> S(net.nodes), H(net.nodes), T(net.nodes);
    std::vector<unsigned char> eligible(net.nodes);
    SignalResults r;
    r.count = pass(net.input.data(), {net.thresholds.data(), net.width, net.nodes}, net.choiceWeight, net.threshold,
                   {S.data(), H.data(), T.data(), eligible.data()});
    for (int j = 0; j < net.nodes; ++j) r.bits.insert(r.bits.end(), {bits(S[j]), bits(H[j]), bits(T[j]), eligible[j]});
    return r;
}

TEST(SignalPass, EveryRouteUnderDirectedRoundingGivesThePlainLoopsBitsInThatMode) {
    Values v(20270103);
    std::vector<Network> nets;
    for (int n = 0; n < 200; ++n) nets.push_back(randomNetwork(v, n % 2 ? Thresholds::unit : Thresholds::fast));
    underEveryDirectedRounding(artmap_dynamics::signalRoutes(), [&](const std::string& where) {
        for (std::size_t n = 0; n < nets.size(); ++n) {
            const SignalResults plain = run(artmap_dynamics::signalPass_plain, nets[n]);
            const SignalResults dispatched = run(artmap_dynamics::signalPass, nets[n]);
            ASSERT_EQ(dispatched.count, plain.count) << where << ", network " << n;
            ASSERT_EQ(dispatched.bits, plain.bits) << where << ", network " << n;
        }
    });
}

}  // namespace
