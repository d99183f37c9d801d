// The state dumps: the exact text of each, written through the trace writer to
// standard output and the trace file alike, with no level test of their own.
#include <artmap.h>
#include <test_access.h>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Access = ArtmapTestAccess;

// Each test puts known values straight into a network's state through Access, or lets train set
// them, runs one or more dumps inside dumped, and compares the whole text. A changed space, digit
// or line break in a dump therefore fails here.
class Dumps : public testing::Test {
protected:
    // The trace file is static, shared by all networks, and dumped points it at a local stream. If
    // the body throws, dumped never reaches its own reset, so this one keeps later tests from
    // writing to a destroyed stream.
    void TearDown() override { artmap::setTraceFile(nullptr); }

    // Runs body at trace level 0 with standard output captured and a trace file set;
    // checks that both received the same text and returns it.
    static std::string dumped(const std::function<void()>& body) {
        std::ostringstream file;
        artmap::setTraceFile(&file);
        testing::internal::CaptureStdout();
        body();
        artmap::setTraceFile(nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        // A fatal ASSERT would not compile in a function that returns a value. EXPECT records the
        // mismatch and still hands the text to the caller's own comparison.
        EXPECT_EQ(file.str(), out) << "the trace file and standard output differ";
        return out;
    }

    // Writes node j's thresholds through the references that tauIj and tauJi return. Both vectors
    // hold 2M values, the M features first and then their complements; topDown must be at least as
    // long as bottomUp, whose size alone bounds the loop.
    static void setRow(artmap& net, int j, const std::vector<float>& bottomUp, const std::vector<float>& topDown) {
        for (std::size_t i = 0; i < bottomUp.size(); ++i) {
            net.tauIj(static_cast<int>(i), j) = bottomUp[i];
            net.tauJi(static_cast<int>(i), j) = topDown[i];
        }
    }
};

// Complement coding appends 1 - a for each feature, so 0.25 0.75 is followed by 0.75 0.25. No pass
// has run, so x is still zero.
TEST_F(Dumps, VectorsInFixedTwoDigits) {
    artmap net(2, 3);
    const float sample[] = {0.25f, 0.75f};
    Access::complementCode(net, sample);
    Access::sigma_i(net) = {1.0f, 0.5f, 1.0f / 3.0f, 2.5f};
    EXPECT_EQ(dumped([&] { Access::toStr_A(net); }), "A: (0.25 0.75 ) ( 0.75 0.25 )\n");
    EXPECT_EQ(dumped([&] { Access::toStr_x(net); }), "x: (0.00 0.00 ) ( 0.00 0.00 )\n");
    EXPECT_EQ(dumped([&] { Access::toStr_sigma_i(net); }), "sigma_i: (1.00 0.50 ) ( 0.33 2.50 )\n");
}

// With M = 0 there are no values to print between the brackets. One node is committed so that the
// threshold dumps have a node 0 to name.
TEST_F(Dumps, NoFeaturesLeavesOnlyTheFrames) {
    artmap net(0, 2);
    Access::setC(net, 1);
    EXPECT_EQ(dumped([&] {
                  Access::toStr_A(net);
                  Access::toStr_x(net);
                  Access::toStr_sigma_i(net);
                  Access::toStr_nodeJtauIj(net, 0);
                  Access::toStr_nodeJtauJi(net, 0);
              }),
              "A: () ( )\n"
              "x: () ( )\n"
              "sigma_i: () ( )\n"
              "tauIj[0]: ( ) ( )\n"
              "tauJi[0]: ( ) ( )\n");
}

TEST_F(Dumps, ClassOutputsInDefaultFloatFormat) {
    artmap net(2, 3);
    Access::sigma_k(net) = {1.0f, 0.0f, 0.0f};
    EXPECT_EQ(dumped([&] { Access::toStr_sigma_k(net); }), "sigma_k: 1 0 0 \n");
    Access::sigma_k(net) = {0.125f, 1.0f / 3.0f, 2.5f};
    EXPECT_EQ(dumped([&] { Access::toStr_sigma_k(net); }), "sigma_k: 0.125 0.333333 2.5 \n");
}

// Only node 1 gets values, so a dump that ignored its index and read node 0 would not match. The
// signals print with two fixed digits, the activations and thresholds in default format, where
// 0.123456789f becomes 0.123457.
TEST_F(Dumps, NodeSignalsActivationsAndThresholds) {
    artmap net(2, 3);
    Access::setC(net, 2);
    Access::S(net)[1] = 1.0f;
    Access::H(net)[1] = 0.5f;
    Access::T(net)[1] = 3.98f;
    Access::y(net)[1] = 0.25f;
    Access::c(net)[1] = 1.5f;
    Access::Y(net)[1] = 1.0f / 3.0f;
    Access::nodeClass(net)[1] = 2;
    setRow(net, 1, {0.75f, 0.25f, 0.123456789f, 0.5f}, {1.0f, 0.0f, 0.2f, 0.125f});
    EXPECT_EQ(dumped([&] { Access::toStr_nodeJTSH(net, 1); }), "(S: 1.00, H: 0.50) -> T: 3.98\n");
    EXPECT_EQ(dumped([&] { Access::toStr_nodeJdetails(net, 1); }), "y: 0.25 (c: 1.5) -> Y: 0.333333 (-> class 2)\n");
    EXPECT_EQ(dumped([&] { Access::toStr_nodeJtauIj(net, 1); }), "tauIj[1]: ( 0.75 0.25 ) ( 0.123457 0.5 )\n");
    EXPECT_EQ(dumped([&] { Access::toStr_nodeJtauJi(net, 1); }), "tauJi[1]: ( 1 0 ) ( 0.2 0.125 )\n");
}

// Here training fills the fields: the first sample commits node 0 with a count of 1 and the class
// passed to train.
TEST_F(Dumps, JustCommittedNodeDetails) {
    artmap net(2, 3);
    const float sample[] = {0.25f, 0.75f};
    net.train(sample, 2);
    EXPECT_EQ(dumped([&] { Access::toStr_nodeJdetails(net, 0); }), "y: 1 (c: 1) -> Y: 1 (-> class 2)\n");
}

// C follows the committed count, while N stays at 20000, the same as with 0 or 2 nodes below.
TEST_F(Dumps, Dimensions) {
    artmap net(2, 3);
    Access::setC(net, 5);
    EXPECT_EQ(dumped([&] { Access::toStr_dimensions(net); }), "M: 2, L: 3, C: 5N: 20000\n");
}

const char* const kStars = "*******************************************************\n";
const char* const kRule = "--------------------------------------------\n";
const char* const kEquals = "=======================================================\n";

TEST_F(Dumps, WholeNetworkWithoutNodes) {
    artmap net(2, 3);
    // The first operand must be a std::string, since two character pointers cannot be added; the
    // rest then appends from left to right.
    EXPECT_EQ(dumped([&] { Access::toStr(net); }),
              std::string(kStars) +
                  "M: 2, L: 3, C: 0N: 20000\n"
                  "J: 0, K: 0\n"
                  "\n"
                  "A: (0.00 0.00 ) ( 0.00 0.00 )\n"
                  "\n" +
                  kRule +
                  "x: (0.00 0.00 ) ( 0.00 0.00 )\n"
                  "sigma_i: (0.00 0.00 ) ( 0.00 0.00 )\n"
                  "sigma_k: 0 0 0 \n" +
                  kEquals);
}

// A rule precedes each node and one more follows the last, so two nodes give three rules. The
// 0.333333 after A's two-digit line also shows that the fixed format does not carry over to later
// values.
TEST_F(Dumps, WholeNetworkWithNodes) {
    artmap net(2, 3);
    Access::setC(net, 2);
    Access::J(net) = 1;
    Access::K(net) = 2;
    Access::A(net) = {0.5f, 0.1f, 0.5f, 0.9f};
    Access::sigma_i(net) = {0.25f, 0.75f, 0.75f, 0.25f};
    Access::sigma_k(net) = {0.0f, 0.25f, 0.75f};
    Access::y(net)[0] = 0.25f;
    Access::Y(net)[0] = 0.1f;
    Access::c(net)[0] = 3.0f;
    Access::nodeClass(net)[0] = 2;
    Access::y(net)[1] = 0.75f;
    Access::Y(net)[1] = 0.9f;
    Access::c(net)[1] = 1.0f;
    Access::nodeClass(net)[1] = 0;
    // The two directions differ in one value per node, 0.125 against 0.25 here and 1/3 against 0.4
    // below, so swapping tauIj and tauJi would be noticed.
    setRow(net, 0, {0.5f, 0.875f, 0.5f, 0.125f}, {0.5f, 0.875f, 0.5f, 0.25f});
    setRow(net, 1, {1.0f / 3.0f, 0.0f, 0.0f, 1.0f}, {0.4f, 0.0f, 0.0f, 1.0f});
    EXPECT_EQ(dumped([&] { Access::toStr(net); }),
              std::string(kStars) +
                  "M: 2, L: 3, C: 2N: 20000\n"
                  "J: 1, K: 2\n"
                  "\n"
                  "A: (0.50 0.10 ) ( 0.50 0.90 )\n"
                  "\n" +
                  kRule +
                  "Node 0\n"
                  "y: 0.25 (c: 3) -> Y: 0.1 (-> class 2)\n"
                  "tauIj[0]: ( 0.5 0.875 ) ( 0.5 0.125 )\n"
                  "tauJi[0]: ( 0.5 0.875 ) ( 0.5 0.25 )\n" +
                  kRule +
                  "Node 1\n"
                  "y: 0.75 (c: 1) -> Y: 0.9 (-> class 0)\n"
                  "tauIj[1]: ( 0.333333 0 ) ( 0 1 )\n"
                  "tauJi[1]: ( 0.4 0 ) ( 0 1 )\n" +
                  kRule +
                  "x: (0.00 0.00 ) ( 0.00 0.00 )\n"
                  "sigma_i: (0.25 0.75 ) ( 0.75 0.25 )\n"
                  "sigma_k: 0 0.25 0.75 \n" +
                  kEquals);
}

}  // namespace
