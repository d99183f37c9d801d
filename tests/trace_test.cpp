// The trace: exact lines on standard output and on the trace file, their levels,
// their indentation, and the depth kept across thrown errors.
#include <artmap.h>
#include <test_access.h>

#include "message_of.h"

#include <gtest/gtest.h>

#include <functional>
#include <locale>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using Access = ArtmapTestAccess;

// One node of class 1 coding the sample (0.25, 0.75) exactly.
const char* const kOneNode = "1\n0.75 0.25 0.25 0.75 0.75 0.25 0.25 0.75 1 1\n";
// Three such nodes: every choice among them is a tie.
const char* const kThreeTiedNodes =
    "3\n"
    "0.75 0.25 0.25 0.75 0.75 0.25 0.25 0.75 1 1\n"
    "0.75 0.25 0.25 0.75 0.75 0.25 0.25 0.75 1 1\n"
    "0.75 0.25 0.25 0.75 0.75 0.25 0.25 0.75 1 1\n";
// Complement coding turns this into 0.25 0.75 0.75 0.25. Each value is one minus the matching
// weight in kOneNode, so the overlap is the full 2.00 that the traces show as S.
const float kSample[] = {0.25f, 0.75f};

// The text holds a node count, then for each node 4 * M weights and two more numbers: ten per node
// when M is 2, six when M is 1. The empty name given to fread selects the weight file itself, as
// opposed to "dMapWeights".
artmap network(int M, int L, artmap::RunModeType model, const std::string& weightFile) {
    artmap net(M, L);
    net.setNetworkType(model);
    std::istringstream in(weightFile);
    net.fread(in, "");
    return net;
}

// A decimal comma and grouped thousands, to show that trace text ignores the global locale.
struct CommaDecimal : std::numpunct<char> {
    // Under this facet 0.5 would print as 0,5 and 20000 as 20.000, so one number formatted through
    // the global locale is enough to break an exact comparison.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// Sets the global locale for one scope and puts the old one back on exit, also when an assertion
// returns early. Without commas it still installs the classic locale, so the result does not
// depend on the locale that was active before.
class GlobalLocale {
public:
    // The initialiser does both jobs: std::locale::global installs the new locale and returns the
    // one it replaced, which is kept for the destructor. The new std::locale takes ownership of
    // the CommaDecimal facet, so nothing here deletes it.
    explicit GlobalLocale(bool comma)
        : previous(std::locale::global(comma ? std::locale(std::locale::classic(), new CommaDecimal)
                                             : std::locale::classic())) {}
    ~GlobalLocale() { std::locale::global(previous); }
    // A copy would restore the saved locale a second time, possibly after another one had been
    // installed.
    GlobalLocale(const GlobalLocale&) = delete;
    GlobalLocale& operator=(const GlobalLocale&) = delete;

private:
    std::locale previous;
};

// Used inside traced bodies: the error has to end here, so that the body can go on and show at
// which depth the next line starts.
void expectError(const std::function<void()>& call, const std::string& message) {
    EXPECT_EQ(messageOf(call), message);
}

class Trace : public testing::Test {
protected:
    // Level and trace file are static state that outlives a test. StartsSilent, for one, leaves
    // the level at 6 and the trace file pointing to a local stream that is gone by now, so both
    // are reset before another network can write.
    void TearDown() override {
        artmap::setVerbosity(0);
        artmap::setTraceFile(nullptr);
    }

    // Runs body at the trace level with standard output captured and a trace file set,
    // checks that the file got the same characters and that the depth is back at 0,
    // and returns the text.
    static std::string traced(int level, const std::function<void()>& body) {
        // Networks built before the call and destroyed after it write nothing, because the level
        // is raised only around the body. Calls must not be nested: GoogleTest allows one capture
        // of standard output at a time.
        std::ostringstream file;
        artmap::setTraceFile(&file);
        artmap::setVerbosity(level);
        testing::internal::CaptureStdout();
        try {
            // A MsgException that escapes the body becomes a test failure here, so the level, the
            // trace file and the capture are still wound up below.
            body();
        } catch (const MsgException& e) {
            ADD_FAILURE() << "unexpected error: " << e.msg;
        }
        artmap::setVerbosity(0);
        artmap::setTraceFile(nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(file.str(), out) << "the trace file and standard output differ";
        // Every operation that indents must step back out, whether it returns or throws. A depth
        // left above 0 would shift all later lines.
        EXPECT_EQ(artmap::getTraceIndent(), 0);
        return out;
    }
};

TEST_F(Trace, StartsSilent) {
    EXPECT_EQ(artmap::getVerbosity(), 0);
    EXPECT_EQ(artmap::getTraceFile(), nullptr);
    EXPECT_EQ(artmap::getTraceIndent(), 0);
    EXPECT_FALSE(artmap::getTieBroken());
    std::ostringstream file;
    artmap::setTraceFile(&file);
    EXPECT_EQ(artmap::getTraceFile(), &file);
    // Only the stored level is checked. No network runs while it is 6, and TearDown lowers it
    // again.
    artmap::setVerbosity(6);
    EXPECT_EQ(artmap::getVerbosity(), 6);
}

// Takes each model through settings, queries, training, testing, both kinds of file input and
// several thrown errors. Failing calls are included because they too must stay silent and leave
// the depth at 0.
TEST_F(Trace, LevelZeroWritesNothing) {
    const std::string out = traced(0, [] {
        for (artmap::RunModeType model : {artmap::FUZZY, artmap::DEFAULT, artmap::IC, artmap::DISTRIB}) {
            artmap net = network(2, 2, model, kThreeTiedNodes);
            net.setParam("RhoBar", "0.5");
            EXPECT_THROW(net.setParam("Rho", "1"), MsgException);
            EXPECT_EQ(net.getInt("f2Nodes"), 3);
            EXPECT_THROW(net.getFloat("f2Nodes"), MsgException);
            net.requestOutput("yjs", nullptr);
            const float samples[][2] = {{0.25f, 0.75f}, {0.9f, 0.1f}, {0.5f, 0.5f}};
            for (int n = 0; n < 3; ++n) {
                net.train(samples[n], n % 2);
                // The three loaded nodes tie on the first sample, yet the flag stays false, since
                // it is set only from level 4 on.
                EXPECT_FALSE(artmap::getTieBroken());
                net.test(samples[n]);
                EXPECT_FALSE(artmap::getTieBroken());
            }
            std::string weights;
            // Training may have committed nodes beyond the three loaded, so the rows are counted
            // with getC: one row per node, one value for each of the two classes.
            for (int j = 0; j < net.getC(); ++j) weights += "0.5 0.5 ";
            std::istringstream in(weights);
            net.fread(in, "dMapWeights");
            net.test(kSample);
            std::ostringstream saved;
            // Writing is expected to fail once distributed map weights are loaded, which adds one
            // more error path that has to leave the depth at 0.
            EXPECT_THROW(net.fwrite(saved), MsgException);
            EXPECT_EQ(artmap::getTraceIndent(), 0);
        }
    });
    EXPECT_EQ(out, "");
}

TEST_F(Trace, ConstructionAndDestruction) {
    // The network lives inside the body so that its destructor also runs while the trace is on.
    EXPECT_EQ(traced(4, [] { artmap net(2, 3); }), "artmap::artmap(M = 2, L = 3)\nartmap::~artmap()\n");
}

// One train call on a small network, traced at one level, with the whole expected text.
struct TrainCase {
    const char* name;
    int level;
    artmap::RunModeType model;
    float rhoBar;
    // The sample needs M values and each node row 4 * M + 2 numbers, so these three fields have to
    // be changed together.
    int M;
    const char* weightFile;
    std::vector<float> sample;
    int label;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TrainCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const TrainCase& trainCase, std::ostream* out) { *out << trainCase.name; }

// Level 4 names the steps, level 5 adds vectors and node signals, level 6 adds Si, Hi and sum_x.
// For failed_vigilance the sample codes to four times 0.5 and the node covers 0.25 0.75 0.75 0.25,
// so the match is 0.25 + 0.5 + 0.5 + 0.25 = 1.5, and 1.5 / 2 = 0.75 misses 0.9. In
// wrong_class_then_commit the match is 2 / 2, and tracking sets rho 0.001 below that, to 0.999.
const TrainCase kTrainCases[] = {
    {"commit_on_fresh_network", 4, artmap::DEFAULT, 0.0f, 2, "0\n", {0.25f, 0.75f}, 1,
     "train([0.25 0.75 ] --> 1)\n"
     "  Committing new node: 1 mapping to category 1\n"},
    {"wrong_class_then_commit", 4, artmap::FUZZY, 0.0f, 2, kOneNode, {0.25f, 0.75f}, 0,
     "train([0.25 0.75 ] --> 0)\n"
     "  F0_to_F2_signal() - evaluating 1 nodes\n"
     "  CAM_WTA() - Node 0 wins\n"
     "  F1signal_WTA()\n"
     "  passesVigilance()\n"
     "    Passed vigilance w/ rho = 0\n"
     "  prediction_WTA()\n"
     "    Predicting class 1\n"
     "  matchTracking() Raised vigilance to 0.999\n"
     "  Predicted wrong class! Reverting to WTA\n"
     "  Out of eligible nodes, allocating new one\n"
     "  Committing new node: 2 mapping to category 0\n"},
    {"failed_vigilance", 4, artmap::FUZZY, 0.9f, 2, kOneNode, {0.5f, 0.5f}, 1,
     "train([0.50 0.50 ] --> 1)\n"
     "  F0_to_F2_signal() - evaluating 1 nodes\n"
     "  CAM_WTA() - Node 0 wins\n"
     "  F1signal_WTA()\n"
     "  passesVigilance()\n"
     "    Failed vigilance, 1.5 / 2 < 0.89999998\n"
     "  Match not good enough! Reverting to WTA\n"
     "  Out of eligible nodes, allocating new one\n"
     "  Committing new node: 2 mapping to category 1\n"},
    {"passed_vigilance", 4, artmap::IC, 0.5f, 2, kOneNode, {0.25f, 0.75f}, 1,
     "train([0.25 0.75 ] --> 1)\n"
     "  F0_to_F2_signal() - evaluating 1 nodes\n"
     "  CAM_WTA() - Node 0 wins\n"
     "  F1signal_WTA()\n"
     "  passesVigilance()\n"
     "    Passed vigilance, 2 / 2 >= 0.5\n"
     "  prediction_WTA()\n"
     "    Predicting class 1\n"
     "  resonance_wta()\n"},
    {"no_eligible_node", 5, artmap::FUZZY, 0.0f, 1, "1\n1 0 1 0 0 1\n", {1.0f}, 0,
     "train([1.00 ] --> 0)\n"
     "  complementCode():     A: (1.00 ) ( 0.00 )\n"
     "  F0_to_F2_signal() - evaluating 1 nodes\n"
     "    No nodes are similar enough!  Out of eligible nodes, allocating new one\n"
     "  Committing new node: 2 mapping to category 0\n"},
    {"resonance_level_5", 5, artmap::FUZZY, 0.0f, 2, kOneNode, {0.25f, 0.75f}, 1,
     "train([0.25 0.75 ] --> 1)\n"
     "  complementCode():     A: (0.25 0.75 ) ( 0.75 0.25 )\n"
     "  F0_to_F2_signal() - evaluating 1 nodes\n"
     "    Node 0 - (S: 2.00, H: 2.00) -> T: 3.98\n"
     "  CAM_WTA() - Node 0 wins\n"
     "  F1signal_WTA()\n"
     "    sigma_i: (0.25 0.75 ) ( 0.75 0.25 )\n"
     "  passesVigilance()\n"
     "    Passed vigilance w/ rho = 0\n"
     "  prediction_WTA()\n"
     "    Predicting class 1\n"
     "  resonance_wta()\n"
     "    IC = 2, tauIj[0]: ( 0.75 0.25 ) ( 0.25 0.75 )\n"},
    {"resonance_level_6", 6, artmap::FUZZY, 0.0f, 2, kOneNode, {0.25f, 0.75f}, 1,
     "train([0.25 0.75 ] --> 1)\n"
     "  complementCode():     A: (0.25 0.75 ) ( 0.75 0.25 )\n"
     "  F0_to_F2_signal() - evaluating 1 nodes\n"
     "    Si0: 0.25 0.75 0.75 0.25 \n"
     "    Hi0: 0.75 0.25 0.25 0.75 \n"
     "    Node 0 - (S: 2.00, H: 2.00) -> T: 3.98\n"
     "  CAM_WTA() - Node 0 wins\n"
     "  F1signal_WTA()\n"
     "    sigma_i: (0.25 0.75 ) ( 0.75 0.25 )\n"
     "  passesVigilance()\n"
     "    sum_x = 2\n"
     "    Passed vigilance w/ rho = 0\n"
     "  prediction_WTA()\n"
     "    Predicting class 1\n"
     "  resonance_wta()\n"
     "    IC = 2, tauIj[0]: ( 0.75 0.25 ) ( 0.25 0.75 )\n"},
    {"distributed_level_6", 6, artmap::DISTRIB, 0.0f, 2, kOneNode, {0.25f, 0.75f}, 1,
     "train([0.25 0.75 ] --> 1)\n"
     "  complementCode():     A: (0.25 0.75 ) ( 0.75 0.25 )\n"
     "  F0_to_F2_signal() - evaluating 1 nodes\n"
     "    Si0: 0.25 0.75 0.75 0.25 \n"
     "    Hi0: 0.75 0.25 0.25 0.75 \n"
     "    Node 0 - (S: 2.00, H: 2.00) -> T: 3.98\n"
     "  CAM_distrib()\n"
     "    Input is contained in point box at node 0\n"
     "    Input is contained in 1 point boxes\n"
     "    Node 0 - y: 1 (c: 1) -> Y: 1 (-> class 1)\n"
     "  F1signal_distrib()\n"
     "    sigma_i: (0.25 0.75 ) ( 0.75 0.25 )\n"
     "  passesVigilance()\n"
     "    sum_x = 2\n"
     "    Passed vigilance w/ rho = 0\n"
     "  prediction_distrib()\n"
     "    sigma_k: 0 1 \n"
     "    Predicting class 1\n"
     "  creditAssignment()\n"
     "    y: 1 (c: 1) -> Y: 1 (-> class 1)\n"
     "    sigma_i: (0.25 0.75 ) ( 0.75 0.25 )\n"
     "  resonance_distrib()\n"
     "    tauIj[0]: ( 0.75 0.25 ) ( 0.25 0.75 )\n"
     "    tauJi[0]: ( 0.75 0.25 ) ( 0.25 0.75 )\n"},
};

// Each case runs under the classic and under a decimal-comma global locale.
class TrainTrace : public Trace, public testing::WithParamInterface<std::tuple<TrainCase, bool>> {};

TEST_P(TrainTrace, WritesExactlyTheseLines) {
    const TrainCase& tc = std::get<0>(GetParam());
    // Set before the network is built, so the stream that holds the weight text is created under
    // this locale too. The decimal points in that text must still be read correctly when the
    // global decimal sign is a comma.
    GlobalLocale locale(std::get<1>(GetParam()));
    artmap net = network(tc.M, 2, tc.model, tc.weightFile);
    // Set outside the traced body, because the expected text begins with the line of the train
    // call.
    net.setRhoBar(tc.rhoBar);
    EXPECT_EQ(traced(tc.level, [&] { net.train(tc.sample.data(), tc.label); }), tc.expected);
}

// Combine pairs each case with both locales, so the eight cases give sixteen tests. The suffix
// keeps the two names of a pair apart, as GoogleTest requires unique names.
INSTANTIATE_TEST_SUITE_P(Cases, TrainTrace, testing::Combine(testing::ValuesIn(kTrainCases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<TrainCase, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_comma_locale" : "");
                         });

// Follows test calls from a network without nodes, where the trace stops after the F2 signal,
// through one node that codes the input exactly and one that does not, to three nodes that share
// the activation.
TEST_F(Trace, TestCallLines) {
    artmap fresh(2, 2);
    EXPECT_EQ(traced(4, [&] { fresh.test(kSample); }),
              "\ntest(  [0.25 0.75 ])\n"
              "  F0_to_F2_signal() - evaluating 0 nodes\n");

    artmap net = network(2, 2, artmap::DEFAULT, kOneNode);
    EXPECT_EQ(traced(4, [&] { net.test(kSample); }),
              "\ntest(  [0.25 0.75 ])\n"
              "  F0_to_F2_signal() - evaluating 1 nodes\n"
              "  CAM_distrib()\n"
              "    Input is contained in point box at node 0\n"
              "    Input is contained in 1 point boxes\n"
              "  F1signal_distrib()\n"
              "  passesVigilance()\n"
              "    Passed vigilance w/ rho = 0\n"
              "  prediction_distrib()\n"
              "    Predicting class 1\n");

    // This input lies off the node's point. S falls from 2.00 to 1.50 while H stays 2.00, so T
    // falls by the same half, from 3.98 to 3.48. The single node still receives all the
    // activation, y = 1.
    const float between[] = {0.5f, 0.5f};
    EXPECT_EQ(traced(5, [&] { net.test(between); }),
              "\ntest(  [0.50 0.50 ])\n"
              "  complementCode():     A: (0.50 0.50 ) ( 0.50 0.50 )\n"
              "  F0_to_F2_signal() - evaluating 1 nodes\n"
              "    Node 0 - (S: 1.50, H: 2.00) -> T: 3.48\n"
              "  CAM_distrib()\n"
              "    No point boxes contain the input\n"
              "    Node 0 - y: 1 (c: 1) -> Y: 1 (-> class 1)\n"
              "  F1signal_distrib()\n"
              "    sigma_i: (0.25 0.75 ) ( 0.75 0.25 )\n"
              "  passesVigilance()\n"
              "    Passed vigilance w/ rho = 0\n"
              "  prediction_distrib()\n"
              "    sigma_k: 0 1 \n"
              "    Predicting class 1\n");

    artmap tied = network(2, 2, artmap::DEFAULT, kThreeTiedNodes);
    const std::string nodeSignal = "(S: 2.00, H: 2.00) -> T: 3.98\n";
    // Three equal nodes get a third each. Each F1 value sums what the share exceeds the top-down
    // weight by: 1/3 - 0.25 from three nodes gives 0.25, and a weight of 0.75 gives nothing, hence
    // sigma_i (0.00 0.25 ) ( 0.25 0.00 ).
    const std::string share = "y: 0.333333 (c: 1) -> Y: 0.333333 (-> class 1)\n";
    EXPECT_EQ(traced(5, [&] { tied.test(kSample); }),
              "\ntest(  [0.25 0.75 ])\n"
              "  complementCode():     A: (0.25 0.75 ) ( 0.75 0.25 )\n"
              "  F0_to_F2_signal() - evaluating 3 nodes\n"
              "    Node 0 - " + nodeSignal + "    Node 1 - " + nodeSignal + "    Node 2 - " + nodeSignal +
                  "  CAM_distrib()\n"
                  "    Input is contained in point box at node 0\n"
                  "    Input is contained in point box at node 1\n"
                  "    Input is contained in point box at node 2\n"
                  "    Input is contained in 3 point boxes\n"
                  "    Node 0 - " + share + "    Node 1 - " + share + "    Node 2 - " + share +
                  "  F1signal_distrib()\n"
                  "    sigma_i: (0.00 0.25 ) ( 0.25 0.00 )\n"
                  "  passesVigilance()\n"
                  "    Passed vigilance w/ rho = 0\n"
                  "  prediction_distrib()\n"
                  "    sigma_k: 0 1 \n"
                  "    Predicting class 1\n");
}

// Tied winners, in a fresh thread so that the draws are the generator's first: 41, 18467, 6334.
TEST_F(Trace, TieAndItsFromTieLine) {
    artmap quiet = network(2, 2, artmap::FUZZY, kThreeTiedNodes);
    // Starts as true so that the check below can pass only if the thread really stored false.
    bool tieAtLevel3 = true;
    EXPECT_EQ(traced(3, [&] {
                  std::thread([&] {
                      quiet.train(kSample, 1);
                      tieAtLevel3 = artmap::getTieBroken();
                  }).join();
              }),
              "");
    EXPECT_FALSE(tieAtLevel3) << "a tie sets the flag only at level 4 and above";

    // The second part needs a new thread as well as a new network: the generator is per thread,
    // and the expected winners rest on its first three draws. The remainders of 41, 18467 and 6334
    // by 3 are 2, 2 and 1, which are the nodes chosen by the train call and the two test calls.
    artmap net = network(2, 2, artmap::FUZZY, kThreeTiedNodes);
    std::vector<bool> tieBroken;
    const std::string out = traced(4, [&] {
        std::thread([&] {
            // The sample is already coded exactly, so learning leaves node 2 as it was and all
            // three nodes tie again in the tests that follow. Another call placed among these
            // three could use up a draw and change the later winners.
            net.train(kSample, 1);
            tieBroken.push_back(artmap::getTieBroken());
            net.test(kSample);
            tieBroken.push_back(artmap::getTieBroken());
            net.test(kSample);
            tieBroken.push_back(artmap::getTieBroken());
        }).join();
    });
    // Ends just before the chosen node, which differs between calls. The "Node 2 wins" line that
    // follows it is expected without indentation.
    const std::string tie = "  CAM_WTA() - 3 nodes tied: 0 (3.98), 1 (3.98), 2 (3.98),  -> chose ";
    const std::string step =
        "  F1signal_WTA()\n"
        "  passesVigilance()\n"
        "    Passed vigilance w/ rho = 0\n"
        "  prediction_WTA()\n"
        "    Predicting class 1\n";
    const std::string testStart = "\ntest(  [0.25 0.75 ])\n  F0_to_F2_signal() - evaluating 3 nodes\n";
    EXPECT_EQ(out, "train([0.25 0.75 ] --> 1)\n"
                   "  F0_to_F2_signal() - evaluating 3 nodes\n" +
                       tie + "2 at random\nNode 2 wins\n" + step +
                       "Node 2 (from tie) wins\n"
                       "  resonance_wta()\n" +
                       testStart + tie + "2 at random\nNode 2 wins\n" + step + "Node 2 (from tie) wins\n" +
                       testStart + tie + "1 at random\nNode 1 wins\n" + step + "Node 1 (from tie) wins\n");
    EXPECT_EQ(tieBroken, std::vector<bool>({true, true, true}));

    artmap single = network(2, 2, artmap::FUZZY, kOneNode);
    // With one node there is nothing to tie. The call runs at level 4, where the flag is kept up
    // to date, and its text is not compared here.
    traced(4, [&] { single.test(kSample); });
    EXPECT_FALSE(artmap::getTieBroken()) << "a choice without a tie clears the flag";
}

// The expected text covers only the call's own lines. The test appends the line of the query it
// makes afterwards.
struct QueryCase {
    const char* name;
    std::function<void(artmap&)> call;
    const char* expected;
};

void PrintTo(const QueryCase& query, std::ostream* out) { *out << query.name; }

// The trace line comes before the request is checked, so unknown names and rejected values still
// appear, spelled as the caller gave them. Names match without regard to case, as F2NODES and Yjs
// show, but a trailing space makes "yjs " unknown. A known name asked for as the wrong type, such
// as f2Nodes through getFloat, also counts as unknown.
const QueryCase kQueryCases[] = {
    {"setParam", [](artmap& n) { n.setParam("RhoBar", "0.5"); }, "artmap::setParam()\nSetting RhoBar to 0.5\n"},
    {"setParam_unknown_name",
     [](artmap& n) { expectError([&] { n.setParam("Rho", "x"); }, "artmap::setParam() - Unknown param (Rho)"); },
     "artmap::setParam()\nSetting Rho to x\n"},
    {"setParam_out_of_range",
     [](artmap& n) {
         expectError([&] { n.setParam("RhoBar", "2"); }, "ArtmapParams::setValue() - Rhobar out of range [0, 1]");
     },
     "artmap::setParam()\nSetting RhoBar to 2\n"},
    {"getOutputType", [](artmap& n) { EXPECT_EQ(n.getOutputType("memory"), 0); }, "artmap::getOutputType(memory)\n"},
    {"getInt", [](artmap& n) { EXPECT_EQ(n.getInt("F2NODES"), 1); }, "artmap::getInt(F2NODES)\n"},
    {"getInt_unknown",
     [](artmap& n) { expectError([&] { n.getInt("bogus"); }, "artmap::getInt() - Unknown request (bogus)"); },
     "artmap::getInt(bogus)\n"},
    {"getFloat",
     [](artmap& n) { expectError([&] { n.getFloat("f2Nodes"); }, "artmap::getFloat() - Unknown request (f2Nodes)"); },
     "artmap::getFloat(f2Nodes)\n"},
    {"getString",
     [](artmap& n) { expectError([&] { n.getString("memory"); }, "artmap::getString() - Unknown request (memory)"); },
     "artmap::getString(memory)\n"},
    {"requestOutput", [](artmap& n) { n.requestOutput("Yjs", nullptr); }, "artmap::requestOutput(Yjs)\n"},
    {"requestOutput_unknown",
     [](artmap& n) {
         expectError([&] { n.requestOutput("yjs ", nullptr); }, "artmap::requestOutput() - unknown request (yjs )");
     },
     "artmap::requestOutput(yjs )\n"},
};

class QueryTrace : public Trace, public testing::WithParamInterface<QueryCase> {};

TEST_P(QueryTrace, WritesItsLinesAndKeepsTheDepth) {
    artmap net = network(2, 2, artmap::DEFAULT, kOneNode);
    // The next call's line must start at depth 0 again, also after an error.
    EXPECT_EQ(traced(4, [&] {
                  GetParam().call(net);
                  net.getInt("f2Nodes");
              }),
              std::string(GetParam().expected) + "artmap::getInt(f2Nodes)\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, QueryTrace, testing::ValuesIn(kQueryCases),
                         [](const testing::TestParamInfo<QueryCase>& info) { return info.param.name; });

// Does not use traced, which always sets a trace file. Here the pointer is null, and the line must
// reach standard output all the same.
TEST_F(Trace, WithoutTraceFileOnlyStandardOutput) {
    artmap net(2, 2);
    artmap::setVerbosity(4);
    testing::internal::CaptureStdout();
    net.getInt("memory");
    // Lowered before net goes out of scope, since its destructor would otherwise write a line too.
    artmap::setVerbosity(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "artmap::getInt(memory)\n");
}

// Both errors are thrown several levels deep. The getInt call after each one shows that the depth
// was unwound, because its line must start in the first column.
TEST_F(Trace, ErrorsInNestedOperationsRestoreTheDepth) {
    artmap learner = network(2, 2, artmap::DISTRIB, kOneNode);
    // One row for the single node: 0 for class 0 and 1 for class 1. With these weights loaded,
    // training runs as far as creditAssignment and is refused there.
    std::istringstream map("0 1\n");
    learner.fread(map, "dMapWeights");
    EXPECT_EQ(traced(4, [&] {
                  expectError([&] { learner.train(kSample, 1); },
                              "ARTMAP::creditAssignment() - distributed map weights not yet supported during training");
                  learner.getInt("f2Nodes");
              }),
              "train([0.25 0.75 ] --> 1)\n"
              "  F0_to_F2_signal() - evaluating 1 nodes\n"
              "  CAM_distrib()\n"
              "    Input is contained in point box at node 0\n"
              "    Input is contained in 1 point boxes\n"
              "  F1signal_distrib()\n"
              "  passesVigilance()\n"
              "    Passed vigilance w/ rho = 0\n"
              "  prediction_distrib()\n"
              "    Predicting class 1\n"
              "  creditAssignment()\n"
              "artmap::getInt(f2Nodes)\n");

    artmap unknownModel = network(2, 2, artmap::DEFAULT, kOneNode);
    // The node is loaded under a valid model first. The value 7 follows the distributed route and
    // is refused only inside CAM_distrib, when the activation rule is chosen.
    unknownModel.setNetworkType(static_cast<artmap::RunModeType>(7));
    // Only the start and the end of this text are pinned down, so lines written between them do
    // not matter to the test.
    const std::string out = traced(4, [&] {
        expectError([&] { unknownModel.test(kSample); }, "Called increasedGradientCAM() with NetworkType = 7");
        unknownModel.getInt("f2Nodes");
    });
    const std::string start = "\ntest(  [0.25 0.75 ])\n  F0_to_F2_signal() - evaluating 1 nodes\n  CAM_distrib()\n";
    EXPECT_EQ(out.substr(0, start.size()), start);
    const std::string end = "\nartmap::getInt(f2Nodes)\n";
    // Without this check a shorter text would make the unsigned subtraction below wrap around, and
    // substr would throw instead of reporting a failure.
    ASSERT_GE(out.size(), end.size());
    EXPECT_EQ(out.substr(out.size() - end.size()), end);
}

TEST_F(Trace, MapWeightsLineAtLevelTwoOnly) {
    for (int level : {1, 2, 4}) {
        artmap net(2, 2);
        // Both inputs sit in one stream, so the first fread must stop right after its single node
        // and leave "0.5 0.5" for the second.
        std::istringstream files(std::string(kOneNode) + "0.5 0.5\n");
        EXPECT_EQ(traced(level,
                         [&] {
                             net.fread(files, "");  // a weight file is read silently at every level
                             net.fread(files, "dMapWeights");
                         }),
                  level >= 2 ? "Distributed map weights loaded...\n" : "")
            << "level " << level;
    }

    // At level 2 the map weights line is the only one, even when loading, parameters, training,
    // testing and queries surround it.
    artmap net = network(2, 2, artmap::FUZZY, kOneNode);
    EXPECT_EQ(traced(2, [&] {
                  std::istringstream weights(kThreeTiedNodes);
                  net.fread(weights, "");
                  net.setParam("RhoBar", "0.5");
                  // All three nodes predict class 1, so training on class 0 commits a fourth node.
                  // That is why the map below has four rows.
                  net.train(kSample, 0);
                  net.test(kSample);
                  net.getInt("f2Nodes");
                  std::istringstream map("0 1\n1 0\n0.5 0.5\n0.25 0.75\n");
                  net.fread(map, "DMAPWEIGHTS");
                  net.test(kSample);
              }),
              "Distributed map weights loaded...\n");
}

// C at the last slot that training may fill: node slots run out at the next commitment.
artmap fullNetwork() {
    std::string weights = "19999\n";
    // With M = 1 these weights cover only the complement half of the input, so a sample of 1
    // overlaps no node.
    for (int j = 0; j < 19999; ++j) weights += "1 0 1 0 0 1\n";
    return network(1, 2, artmap::FUZZY, weights);
}

// Running out of slots must leave the network as it was. The first failure is silent, and the
// second, at level 4, can produce the same steps only because the count of nodes did not move.
TEST_F(Trace, OutOfSlotsKeepsOnlyTheGrowLine) {
    const std::string message = "Ran out of F2 nodes - increase default_initNumNodes";
    GlobalLocale comma(true);  // counts must not come out grouped
    artmap net = fullNetwork();
    // Codes to (1.00 ) ( 0.00 ), which shares nothing with any loaded node. Training therefore
    // goes straight to a commitment, the step that needs a new slot.
    const float far[] = {1.0f};
    EXPECT_EQ(traced(0, [&] { expectError([&] { net.train(far, 0); }, message); }), "");
    EXPECT_EQ(net.getC(), 19999);
    // The reason "No nodes are similar enough!" belongs to level 5, so at level 4 the line starts
    // with "Out of eligible nodes". The numbers 19999 and 20000 must appear without the separators
    // of the comma locale.
    EXPECT_EQ(traced(4, [&] { expectError([&] { net.train(far, 0); }, message); }),
              "train([1.00 ] --> 0)\n"
              "  F0_to_F2_signal() - evaluating 19999 nodes\n"
              "  Out of eligible nodes, allocating new one\n"
              "  Committing new node: 20000 mapping to category 0\n"
              "  growF2()\n");
    EXPECT_EQ(net.getC(), 19999);

    // The count alone is enough to be refused, as no rows follow it. Reading a file writes no line
    // of its own, so growF2() appears at depth 0.
    std::istringstream tooMany("20001\n");
    EXPECT_EQ(traced(4, [&] { expectError([&] { net.fread(tooMany, ""); }, message); }), "growF2()\n");
    EXPECT_EQ(net.getC(), 19999);
}

}  // namespace
