// The weight file and the map weight file: exact format, lossless round trips on
// trained networks, a checked-in golden file, and every malformed input refused
// with the network left exactly as it was.
#include <artmap.h>
#include <test_access.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Access = ArtmapTestAccess;

// The macro must expand to a string literal naming the test data directory. The file holds a
// network with two features and three classes, so each test that reads it builds artmap(2, 3).
const std::string kGoldenPath = std::string(ARTMAP_TEST_DATA_DIR) + "/weights_m2_l3.txt";
const std::string kOutOfSlots = "Ran out of F2 nodes - increase default_initNumNodes";

// Comparing the bit patterns is stricter than == on floats: it tells -0 from +0 and treats a NaN
// as equal to itself. memcpy reads the representation without breaking the aliasing rules.
std::uint32_t bits(float value) {
    std::uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

std::vector<std::uint32_t> bitsOf(const std::vector<float>& values) {
    std::vector<std::uint32_t> words;
    for (float value : values) words.push_back(bits(value));
    return words;
}

// The stream is built at each call and so takes the global locale of that moment.
// GlobalLocaleDoesNotChangeTheFile depends on this to run fwrite under a decimal comma.
std::string saved(artmap& net) {
    std::ostringstream out;
    net.fwrite(out);
    return out.str();
}

// An empty request reads a weight file, "dMapWeights" a map weight file. Each call reads from a
// new stream, and an exception from fread passes straight to the caller, which the malformed input
// tests rely on.
void load(artmap& net, const std::string& text, const std::string& request = "") {
    std::istringstream in(text);
    net.fread(in, request);
}

// Binary mode keeps line ends as they are on disk, which a byte comparison needs. A file that
// can't be opened gives an empty string and no error, so GoldenFileBytesAndReadBack checks for
// that first.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Everything a weight or map weight file may touch, bit for bit, for the first `rows` slots
// (of the counts and classes, as many of those as the network holds).
struct NodeState {
    int C = 0;
    std::vector<std::uint32_t> tauIj, tauJi, counts, dMapWeights;
    std::vector<int> classes;
    bool dMapLoaded = false;
};

NodeState snapshot(artmap& net, int rows) {
    NodeState state;
    state.C = net.getC();
    const int twoM = Access::twoM(net);
    // Rows are appended node by node, twoM thresholds each, so two snapshots are comparable only
    // when they were taken with the same number of rows and features.
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < twoM; ++i) {
            state.tauIj.push_back(bits(net.tauIj(i, j)));
            state.tauJi.push_back(bits(net.tauJi(i, j)));
        }
    }
    // The count and class vectors can be shorter than the number of slots asked for. Without this
    // limit a snapshot of all slots would index past their end.
    const int held = std::min(rows, static_cast<int>(Access::c(net).size()));
    for (int j = 0; j < held; ++j) {
        state.counts.push_back(bits(Access::c(net)[j]));
        state.classes.push_back(Access::nodeClass(net)[j]);
    }
    // The map weights are taken whole, whatever rows is, so even a change to a row beyond the
    // asked slots shows up.
    state.dMapWeights = bitsOf(Access::dMapWeights(net));
    state.dMapLoaded = Access::dMapLoaded(net);
    return state;
}

// For comparing two networks, where only the nodes in use have to agree.
NodeState committedState(artmap& net) { return snapshot(net, net.getC()); }
// For comparing a network with its own past: it takes in the slots beyond C too, so a refused load
// that had already written into a free slot would be noticed.
NodeState wholeState(artmap& net) { return snapshot(net, Access::N(net)); }

void expectSameNodes(const NodeState& actual, const NodeState& expected) {
    EXPECT_EQ(actual.C, expected.C);
    // The vectors are compared inside EXPECT_TRUE, so a failure prints the short text and not
    // thousands of bit patterns.
    EXPECT_TRUE(actual.tauIj == expected.tauIj) << "bottom-up thresholds differ";
    EXPECT_TRUE(actual.tauJi == expected.tauJi) << "top-down thresholds differ";
    EXPECT_TRUE(actual.counts == expected.counts) << "instance counts differ";
    EXPECT_TRUE(actual.classes == expected.classes) << "node classes differ";
    EXPECT_TRUE(actual.dMapWeights == expected.dMapWeights) << "map weights differ";
    EXPECT_EQ(actual.dMapLoaded, expected.dMapLoaded);
}

// Sets one node's rows, class and count directly.
void setNode(artmap& net, int j, const std::vector<float>& bottomUp, const std::vector<float>& topDown,
             int nodeClass, float count) {
    // The loop runs over bottomUp, so topDown must be at least as long. Both need 2M values to
    // fill a row: four for the golden network with M = 2.
    for (std::size_t i = 0; i < bottomUp.size(); ++i) {
        net.tauIj(static_cast<int>(i), j) = bottomUp[i];
        net.tauJi(static_cast<int>(i), j) = topDown[i];
    }
    // C is not changed here. The callers set it with setC, since fwrite stores only the first C
    // nodes and would leave this one out otherwise.
    Access::nodeClass(net)[j] = nodeClass;
    Access::c(net)[j] = count;
}

// The network stored in the golden file: awkward floats that six digits would not keep.
artmap goldenNetwork() {
    artmap net(2, 3);
    Access::setC(net, 3);
    // The last bottom-up value is not 0.2f again: 1 - 0.2f is rounded to a multiple of 2^-24, and
    // subtracting that from 1 lands one float below 0.2f. Text that rounded it back to 0.2 would
    // fail the bit comparison.
    setNode(net, 0, {0.123456789f, 1.0f / 3.0f, 0.1f, 1.0f - (1.0f - 0.2f)}, {0.25f, 0.5f, 0.0f, 1.0f}, 2, 1.0f);
    setNode(net, 1, {0.7f, 1e-05f, 1.0f - 0.7f, 1.0f}, {0.7f, 0.5f, 0.3f, 1.0f}, 0, 2.5f);
    // Zero thresholds must come out as a bare 0, and the count 10/3 shows that instance counts are
    // stored as floats, not as whole numbers.
    setNode(net, 2, {0, 0, 0, 0}, {0, 0, 0, 0}, 1, 10.0f / 3.0f);
    return net;
}

// A decimal comma and grouped thousands: a host locale that must not leak into the file.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The group size is the character with value 3, not the digit '3', and the last size repeats.
    // An integer 20000 sent through such a stream would appear as 20.000.
    std::string do_grouping() const override { return "\3"; }
};

// The locale takes ownership of the facet and deletes it with the last locale that uses it, so the
// plain new needs no matching delete.
std::locale commaLocale() { return std::locale(std::locale::classic(), new CommaDecimal); }

class GlobalLocale {
public:
    // std::locale::global returns the locale it replaces, and that is kept for the destructor.
    // Restoring it there also covers an early return from a failed ASSERT, which would otherwise
    // leave the decimal comma on for later tests.
    explicit GlobalLocale(const std::locale& locale) : previous(std::locale::global(locale)) {}
    ~GlobalLocale() { std::locale::global(previous); }
    // A copy would restore the old locale a second time, at the end of its own life, so copying is
    // ruled out.
    GlobalLocale(const GlobalLocale&) = delete;
    GlobalLocale& operator=(const GlobalLocale&) = delete;

private:
    std::locale previous;
};

struct Sample {
    std::vector<float> features;
    int label;
};

// Points uniform in the unit square; class 1 inside the centred circle of area 1/2.
std::vector<Sample> circleInSquare(int count, std::uint32_t seed) {
    std::mt19937 generator(seed);
    // The top 24 bits times 2^-24 are exact in a float and lie in [0, 1), at most 1 - 2^-24. The
    // raw generator is used because its sequence is fixed by the standard, while the result of a
    // standard distribution may differ between libraries.
    auto unit = [&generator] { return static_cast<float>(generator() >> 8) * 0x1p-24f; };
    // acos(-1) is pi. An area of pi * r^2 = 1/2 gives r^2 = 1 / (2 * pi), about 0.159, so the two
    // classes are about equally frequent.
    const double radiusSquared = 1.0 / (2.0 * std::acos(-1.0));
    std::vector<Sample> samples;
    for (int n = 0; n < count; ++n) {
        // x and y are drawn in separate statements so that their order is fixed. As two arguments
        // of one call they could be drawn in either order, and the points would change with the
        // compiler.
        const float x = unit();
        const float y = unit();
        const double dx = x - 0.5, dy = y - 0.5;
        samples.push_back({{x, y}, dx * dx + dy * dy < radiusSquared ? 1 : 0});
    }
    return samples;
}

void trainOn(artmap& net, const std::vector<Sample>& samples) {
    for (const Sample& sample : samples) net.train(sample.features.data(), sample.label);
}

// The weight file carries neither the model nor the vigilance, so a copy that is to behave like
// the original must be configured the same way before the load.
artmap configured(artmap::RunModeType model) {
    artmap net(2, 2);
    net.setNetworkType(model);
    net.setRhoBar(0.5f);
    return net;
}

// Saving and loading a trained network keeps every node bit for bit, so the copy
// answers and goes on learning exactly as the original.
class RoundTrip : public testing::TestWithParam<artmap::RunModeType> {};

TEST_P(RoundTrip, TrainedNetworkReloadsBitForBit) {
    artmap original = configured(GetParam());
    trainOn(original, circleInSquare(300, 7));
    // Makes sure that training produced at least six nodes, since a nearly empty network would let
    // the comparisons below pass without testing much.
    ASSERT_GT(original.getC(), 5);

    const std::string text = saved(original);
    artmap copy = configured(GetParam());
    load(copy, text);
    expectSameNodes(committedState(copy), committedState(original));
    // Saving the copy must give the same text, so nothing is lost or reformatted on a second pass.
    EXPECT_EQ(saved(copy), text);

    // Seed 8 gives points that were not trained on. Outputs are compared by bits, and ASSERT stops
    // at the first difference instead of reporting up to 200 of them.
    for (const Sample& sample : circleInSquare(200, 8)) {
        original.test(sample.features.data());
        copy.test(sample.features.data());
        for (int k = 0; k < 2; ++k) ASSERT_EQ(bits(copy.getOutput(k)), bits(original.getOutput(k)));
        ASSERT_EQ(copy.getMaxOutputIndex(), original.getMaxOutputIndex());
    }

    // Further learning also uses the instance counts and the next free slot, which prediction
    // alone might not reveal. Both networks see the same 50 points in the same order, and the
    // saved texts must still agree.
    const std::vector<Sample> more = circleInSquare(50, 9);
    trainOn(original, more);
    trainOn(copy, more);
    EXPECT_EQ(saved(copy), saved(original));
}

std::string modelName(const testing::TestParamInfo<artmap::RunModeType>& info) {
    // Indexed by the enum value, so the order must follow the enumerators, and a new model needs a
    // name here before it is added to the list below. googletest accepts only letters, digits and
    // underscores in these names.
    static const char* const names[] = {"fuzzy", "default", "ic", "distrib"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Models, RoundTrip,
                         testing::Values(artmap::FUZZY, artmap::DEFAULT, artmap::IC, artmap::DISTRIB), modelName);

TEST(WeightFile, OneFeatureExampleByteForByte) {
    artmap net(1, 2);
    Access::setC(net, 1);
    // With one feature there are two thresholds in each direction, so a node line holds six
    // values: bottom-up 0.25 0.5, top-down 0.25 0.5, class 1, count 2.
    setNode(net, 0, {0.25f, 0.5f}, {0.25f, 0.5f}, 1, 2.0f);
    const std::string text = saved(net);
    EXPECT_EQ(text, "1\n0.25 0.5 0.25 0.5 1 2\n");

    artmap fresh(1, 2);
    load(fresh, text);
    ASSERT_EQ(fresh.getC(), 1);
    EXPECT_EQ(fresh.tauIj(0, 0), 0.25f);
    EXPECT_EQ(fresh.tauIj(1, 0), 0.5f);
    EXPECT_EQ(fresh.tauJi(0, 0), 0.25f);
    EXPECT_EQ(fresh.tauJi(1, 0), 0.5f);
    EXPECT_EQ(fresh.getNodeClass(0), 1);
    EXPECT_EQ(Access::c(fresh)[0], 2.0f);
}

// A stream buffer of a few bytes in front of a string, as a file's is in front of the
// file: it counts the flushes, and the drains of a full buffer (the overflows).
class CountingBuffer : public std::streambuf {
public:
    static constexpr int kSize = 16;
    std::string written;
    int syncs = 0;
    int overflows = 0;

    // The put area covers the whole array, so 16 bytes fit before the stream has to call overflow.
    CountingBuffer() { setp(buffer_, buffer_ + kSize); }

protected:
    // Called when a byte finds the buffer full. The buffer is drained first, so the sputc below
    // has room and can't call overflow again. not_eof turns a possible eof argument into another
    // value, since returning eof would mean failure.
    int overflow(int ch) override {
        ++overflows;
        drain();
        if (ch != traits_type::eof()) sputc(traits_type::to_char_type(ch));
        return traits_type::not_eof(ch);
    }
    // Runs on a flush. Returning 0 reports success, while -1 would set badbit on the stream.
    int sync() override {
        ++syncs;
        drain();
        return 0;
    }

private:
    // The bytes from pbase to pptr are those not yet passed on. setp then moves the write position
    // back to the start, without which the same bytes would be appended again.
    void drain() {
        written.append(pbase(), pptr());
        setp(buffer_, buffer_ + kSize);
    }
    char buffer_[kSize];
};

// One flush at the end; before it the bytes go out only as the buffer fills, once for
// every kSize bytes after the first ones.
TEST(WeightFile, FlushesOnceAtTheEnd) {
    artmap net = goldenNetwork();
    CountingBuffer buffer;
    std::ostream out(&buffer);
    net.fwrite(out);
    const std::string golden = fileBytes(kGoldenPath);
    EXPECT_EQ(buffer.written, golden);
    EXPECT_EQ(buffer.syncs, 1);
    // The first 16 bytes fit without an overflow and the 17th causes the first one: 16 bytes give
    // 15 / 16 = 0, 17 give 1, and 33 give 2. What is left in the buffer goes out with the flush,
    // which is not counted here.
    EXPECT_EQ(buffer.overflows, static_cast<int>(golden.size() - 1) / CountingBuffer::kSize);
}

TEST(WeightFile, EmptyNetworkIsOneLineAndLoadsAsEmpty) {
    artmap empty(2, 2);
    EXPECT_EQ(saved(empty), "0\n");

    // The load goes over a trained network, so it has to clear old nodes and not merely leave a
    // new network empty.
    artmap trained = configured(artmap::FUZZY);
    trainOn(trained, circleInSquare(20, 3));
    ASSERT_GT(trained.getC(), 0);
    load(trained, "0\n");
    EXPECT_EQ(trained.getC(), 0);
    // A slot without a node reports class -1, so slot 0 must have lost its trained class.
    EXPECT_EQ(trained.getNodeClass(0), -1);
}

TEST(WeightFile, GoldenFileBytesAndReadBack) {
    artmap net = goldenNetwork();
    const std::string golden = fileBytes(kGoldenPath);
    // Stops here if the file is missing, so that the failure names the path and not a difference
    // from an empty string.
    ASSERT_FALSE(golden.empty()) << "missing " << kGoldenPath;
    EXPECT_EQ(saved(net), golden);

    std::ifstream in(kGoldenPath);
    artmap fresh(2, 3);
    fresh.fread(in, "");
    expectSameNodes(committedState(fresh), committedState(net));
    EXPECT_EQ(saved(fresh), golden);
}

TEST(WeightFile, FloatsAreShortestRoundTripText) {
    artmap net(1, 2);
    Access::setC(net, 1);
    setNode(net, 0, {0.123456789f, 1.0f / 3.0f}, {0.5f, 1e-05f}, 0, 1.0f);
    const std::string text = saved(net);
    // Each number has the fewest digits that read back as the same float: 0.123456789f needs only
    // 0.12345679, and 1/3 needs 0.33333334. The value 1e-05 stays in exponent form, which is
    // shorter than 0.00001.
    EXPECT_EQ(text, "1\n0.12345679 0.33333334 0.5 1e-05 0 1\n");

    artmap fresh(1, 2);
    load(fresh, text);
    EXPECT_EQ(bits(fresh.tauIj(0, 0)), bits(0.123456789f));
    EXPECT_EQ(bits(fresh.tauIj(1, 0)), bits(1.0f / 3.0f));
    EXPECT_EQ(bits(fresh.tauJi(1, 0)), bits(1e-05f));
}

TEST(WeightFile, CallerStreamFormattingAndLocaleAreUntouched) {
    artmap net = goldenNetwork();
    const std::string golden = fileBytes(kGoldenPath);
    std::ostringstream out;
    out.imbue(commaLocale());
    out.precision(2);
    out.setf(std::ios::fixed | std::ios::showpos | std::ios::uppercase);
    const std::ios::fmtflags flags = out.flags();
    out.width(12);  // a pending field width pads nothing in the file

    net.fwrite(out);
    EXPECT_EQ(out.str(), golden);
    EXPECT_EQ(out.flags(), flags);
    EXPECT_EQ(out.precision(), 2);
    // A formatted << would have reset the width to 0, so 12 shows that fwrite neither used nor
    // cleared it.
    EXPECT_EQ(out.width(), 12);
    // Without this the pending width would pad the 0.5 written below to 12 characters.
    out.width(0);
    EXPECT_EQ(std::use_facet<std::numpunct<char>>(out.getloc()).decimal_point(), ',');
    out << 0.5;  // the caller's own formatting still applies after the file
    // The flags, precision and locale set above turn 0.5 into +0,50: sign shown, two fixed
    // decimals, decimal comma.
    EXPECT_EQ(out.str(), golden + "+0,50");

    std::istringstream in(golden);
    in.imbue(commaLocale());
    artmap fresh(2, 3);
    fresh.fread(in, "");
    expectSameNodes(committedState(fresh), committedState(net));
}

TEST(WeightFile, GlobalLocaleDoesNotChangeTheFile) {
    const std::string golden = fileBytes(kGoldenPath);
    // Set before any stream of saved() and load() exists, since a stream takes the global locale
    // when it is constructed and keeps it.
    GlobalLocale comma(commaLocale());
    artmap net = goldenNetwork();
    EXPECT_EQ(saved(net), golden);
    artmap fresh(2, 3);
    load(fresh, golden);
    expectSameNodes(committedState(fresh), committedState(net));
}

// Every node line has the six values of a one-feature network, with class 1, so the network must
// have at least two classes.
std::string uniformFile(int count) {
    std::string text = std::to_string(count) + "\n";
    for (int j = 0; j < count; ++j) text += "0.5 0.25 0.5 0.25 1 3\n";
    return text;
}

TEST(WeightFile, CountOfAllSlotsLoads) {
    artmap net(1, 2);
    const std::string text = uniformFile(20000);
    // 20000 is the largest count that loads: the last node sits in slot 19999, and a file with one
    // node more is refused as out of slots.
    load(net, text);
    EXPECT_EQ(net.getC(), 20000);
    EXPECT_EQ(net.getNodeClass(19999), 1);
    EXPECT_EQ(net.tauJi(1, 19999), 0.25f);

    std::ostringstream out;
    out.imbue(commaLocale());  // no thousands separator in the count
    net.fwrite(out);
    EXPECT_EQ(out.str(), text);
}

TEST(WeightFile, ValuesAreWhitespaceSeparatedTokens) {
    artmap net(1, 2);
    // Line ends mean nothing to the reader: one node may span several lines, with tabs or blank
    // lines between values. A leading plus sign and both exponent letters are accepted, for
    // integers as well as for floats.
    std::istringstream in("+1\n+0.25\t0.5\n\n  2.5e-1 5E-1 +1\n+2 rest");
    net.fread(in, "");
    ASSERT_EQ(net.getC(), 1);
    EXPECT_EQ(net.tauIj(0, 0), 0.25f);
    EXPECT_EQ(net.tauIj(1, 0), 0.5f);
    EXPECT_EQ(net.tauJi(0, 0), 0.25f);
    EXPECT_EQ(net.tauJi(1, 0), 0.5f);
    EXPECT_EQ(net.getNodeClass(0), 1);
    EXPECT_EQ(Access::c(net)[0], 2.0f);
    std::string rest;
    in >> rest;
    // The position after the last value matters because a map weight file may follow in the same
    // stream.
    EXPECT_EQ(rest, "rest") << "the reader must stop after the last value";
}

TEST(WeightFile, LoadReplacesNodesAndKeepsEverythingElse) {
    artmap net = configured(artmap::IC);
    net.setAlpha(0.25f);
    trainOn(net, circleInSquare(100, 5));
    ASSERT_GT(net.getC(), 2);
    // With two features a node has 4 + 4 thresholds, a class and a count, so ten values per line.
    // The second node is all zero except for its count, which must be positive.
    load(net, "2\n0.25 0.5 0.25 0.5 0.25 0.5 0.25 0.5 1 2\n0 0 0 0 0 0 0 0 0 1\n");
    EXPECT_EQ(net.getC(), 2);
    EXPECT_EQ(net.getNodeClass(1), 0);
    // More than two nodes were trained, so slot 2 was in use before the load. Its class must be
    // back to -1, or the old node would seem to be still there.
    EXPECT_EQ(net.getNodeClass(2), -1);
    EXPECT_EQ(net.getNetworkType(), artmap::IC);
    EXPECT_EQ(net.getRhoBar(), 0.5f);
    EXPECT_EQ(net.getAlpha(), 0.25f);
    EXPECT_FALSE(Access::dMapLoaded(net));
}

// One network through which to send malformed files: one feature, two classes,
// several trained nodes and, optionally, map weights already loaded.
artmap malformedTarget(bool withMapWeights) {
    // The same six values and labels are used at each call, so two calls give identical networks.
    // CountOverSlotsPrintsNothing uses that to get its expected node count.
    artmap net(1, 2);
    net.setNetworkType(artmap::FUZZY);
    net.setRhoBar(0.9f);
    const float values[] = {0.12f, 0.35f, 0.8f, 0.62f, 0.05f, 0.97f};
    for (int n = 0; n < 6; ++n) net.train(&values[n], n % 2);
    if (withMapWeights) {
        std::string weights;
        // A map weight file has no count line. It holds one row of L weights for each of the C
        // nodes the network has now, so the text is built from getC() after training.
        for (int j = 0; j < net.getC(); ++j) weights += "0.25 0.75\n";
        load(net, weights, "dMapWeights");
    }
    return net;
}

struct MalformedCase {
    const char* name;
    const char* text;
    const char* message;
};

// googletest finds this overload by the argument's type and prints the case name with it. Without
// it a failing case would be shown as raw bytes.
void PrintTo(const MalformedCase& malformed, std::ostream* out) { *out << malformed.name; }

// Each message names the place where reading stopped and, for a bad value, the value in
// parentheses. The order of checks shows too: "20001" is followed by no nodes, yet the error is
// about slots and not an early end, so the count is checked before any node is read.
const MalformedCase kMalformedWeightFiles[] = {
    {"empty", "", "ARTMAP::fread() - file ends early at the node count"},
    {"blank", " \n\t\n", "ARTMAP::fread() - file ends early at the node count"},
    {"count_word", "two\n", "ARTMAP::fread() - not an integer at the node count (two)"},
    {"count_fraction", "1.5\n0.25 0.5 0.25 0.5 1 2\n", "ARTMAP::fread() - not an integer at the node count (1.5)"},
    {"count_tail", "1x\n0.25 0.5 0.25 0.5 1 2\n", "ARTMAP::fread() - not an integer at the node count (1x)"},
    {"count_negative", "-1\n", "ARTMAP::fread() - negative node count (-1)"},
    {"count_over_slots", "20001\n", "Ran out of F2 nodes - increase default_initNumNodes"},
    {"no_node", "1\n", "ARTMAP::fread() - file ends early at node 0, bottom-up threshold 0"},
    {"cut_top_down", "1\n0.25 0.5 0.25", "ARTMAP::fread() - file ends early at node 0, top-down threshold 1"},
    {"cut_class", "1\n0.25 0.5 0.25 0.5", "ARTMAP::fread() - file ends early at node 0, class"},
    {"cut_second_count", "2\n0.25 0.5 0.25 0.5 1 2\n0.25 0.5 0.25 0.5 1\n",
     "ARTMAP::fread() - file ends early at node 1, instance count"},
    {"word", "1\n0.25 abc 0.25 0.5 1 2\n",
     "ARTMAP::fread() - not a number at node 0, bottom-up threshold 1 (abc)"},
    {"nan", "1\n0.25 0.5 nan 0.5 1 2\n", "ARTMAP::fread() - not a number at node 0, top-down threshold 0 (nan)"},
    {"inf", "1\n0.25 0.5 0.25 inf 1 2\n", "ARTMAP::fread() - not a number at node 0, top-down threshold 1 (inf)"},
    {"number_tail", "1\n0.5abc 0.5 0.25 0.5 1 2\n",
     "ARTMAP::fread() - not a number at node 0, bottom-up threshold 0 (0.5abc)"},
    {"decimal_comma", "1\n0,25 0.5 0.25 0.5 1 2\n",
     "ARTMAP::fread() - not a number at node 0, bottom-up threshold 0 (0,25)"},
    {"beyond_float", "1\n0.25 0.5 0.25 0.5 1 1e99\n",
     "ARTMAP::fread() - not a number at node 0, instance count (1e99)"},
    {"second_node_bad", "2\n0.25 0.5 0.25 0.5 1 2\n0.25 0.5 0.25 0.5 1 x\n",
     "ARTMAP::fread() - not a number at node 1, instance count (x)"},
    {"class_word", "1\n0.25 0.5 0.25 0.5 one 2\n", "ARTMAP::fread() - not an integer at node 0, class (one)"},
    {"class_fraction", "1\n0.25 0.5 0.25 0.5 1.5 2\n", "ARTMAP::fread() - not an integer at node 0, class (1.5)"},
    {"class_equal_L", "1\n0.25 0.5 0.25 0.5 2 2\n", "ARTMAP::fread() - class out of range [0, 2) at node 0 (2)"},
    {"class_negative", "1\n0.25 0.5 0.25 0.5 -1 2\n",
     "ARTMAP::fread() - class out of range [0, 2) at node 0 (-1)"},
    {"count_zero", "2\n0.25 0.5 0.25 0.5 1 2\n0.25 0.5 0.25 0.5 1 0\n",
     "ARTMAP::fread() - instance count not positive at node 1 (0)"},
    {"count_negative_zero", "1\n0.25 0.5 0.25 0.5 1 -0\n",
     "ARTMAP::fread() - instance count not positive at node 0 (-0)"},
    {"count_below_zero", "1\n0.25 0.5 0.25 0.5 1 -3\n",
     "ARTMAP::fread() - instance count not positive at node 0 (-3)"},
};

class MalformedWeightFile : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedWeightFile, ThrowsAndLeavesTheNetworkAsItWas) {
    // Run both ways because a refused load must neither drop map weights that are present nor mark
    // them as loaded when there are none.
    for (bool withMapWeights : {false, true}) {
        SCOPED_TRACE(withMapWeights ? "with map weights" : "without map weights");
        artmap net = malformedTarget(withMapWeights);
        // Taken over all slots, since several cases fail only at node 1, after node 0 was read
        // correctly.
        const NodeState before = wholeState(net);
        try {
            load(net, GetParam().text);
            // Does not end the test, so the state is still compared below if the load wrongly
            // succeeds.
            ADD_FAILURE() << "no error for " << GetParam().name;
        } catch (const MsgException& e) {
            EXPECT_EQ(e.msg, GetParam().message);
        }
        expectSameNodes(wholeState(net), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedWeightFile, testing::ValuesIn(kMalformedWeightFiles),
                         [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

// The test gives the network exactly two nodes, so four weights are expected, and "cut" breaks off
// at the fourth. In the last case the text -1e20 comes back as -1e+20, because a range error shows
// the parsed value and not the token.
const MalformedCase kMalformedMapFiles[] = {
    {"empty", "", "ARTMAP::fread() - map weight file ends early at node 0, class 0"},
    {"cut", "0.5 0.5\n1\n", "ARTMAP::fread() - map weight file ends early at node 1, class 1"},
    {"word", "0.5 x\n1 0\n", "ARTMAP::fread() - not a number at node 0, class 1 (x)"},
    {"nan", "0.5 0.5\nnan 0\n", "ARTMAP::fread() - not a number at node 1, class 0 (nan)"},
    {"number_tail", "0.5 0.5\n1 0x\n", "ARTMAP::fread() - not a number at node 1, class 1 (0x)"},
    {"beyond_bound", "0.5 0.5\n1 -1e20\n",
     "ARTMAP::fread() - map weight out of range [-2^64, 2^64] at node 1, class 1 (-1e+20)"},
};

class MalformedMapFile : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedMapFile, ThrowsAndLeavesTheNetworkAsItWas) {
    for (bool withMapWeights : {false, true}) {
        SCOPED_TRACE(withMapWeights ? "with map weights" : "without map weights");
        artmap net = malformedTarget(withMapWeights);
        // Replaces the trained nodes by two, which fixes the number of rows the map files must
        // have. Map weights loaded earlier stay in force.
        load(net, "2\n0.25 0.5 0.25 0.5 0 1\n0.75 0.5 0.75 0.5 1 1\n");
        const NodeState before = wholeState(net);
        try {
            load(net, GetParam().text, "dMapWeights");
            ADD_FAILURE() << "no error for " << GetParam().name;
        } catch (const MsgException& e) {
            EXPECT_EQ(e.msg, GetParam().message);
        }
        expectSameNodes(wholeState(net), before);
        // Once map weights are loaded a node has a weight for each class and no single class, so
        // -1 is reported. Without them node 1 keeps class 1 from the file above, since the refused
        // map file changed nothing.
        EXPECT_EQ(net.getNodeClass(1), withMapWeights ? -1 : 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedMapFile, testing::ValuesIn(kMalformedMapFiles),
                         [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

TEST(WeightFile, CountOverSlotsPrintsNothing) {
    artmap net = malformedTarget(false);
    // The error must reach the caller through the exception alone, so standard output is captured
    // around the call and expected to be empty.
    testing::internal::CaptureStdout();
    EXPECT_THROW(load(net, uniformFile(20001)), MsgException);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(net.getC(), malformedTarget(false).getC());
}

TEST(MapWeightFile, RequestNameIgnoresCaseOnly) {
    for (const char* request : {"dMapWeights", "DMAPWEIGHTS", "dmapweights"}) {
        artmap net(1, 2);
        // A map file has one row per node, so the node has to be there before the request with its
        // single row can succeed.
        load(net, "1\n0.25 0.5 0.25 0.5 1 2\n");
        load(net, "0.5 0.5\n", request);
        EXPECT_TRUE(Access::dMapLoaded(net)) << request;
    }
    // Near misses of the name: an extra space at either end, a missing letter, and other words.
    // The match is on the whole string, so each of them is refused.
    for (const char* request : {"dMapWeights ", " dMapWeights", "dMapWeight", "weights", "x"}) {
        artmap net(1, 2);
        load(net, "1\n0.25 0.5 0.25 0.5 1 2\n");
        const NodeState before = wholeState(net);
        // A stream of its own, not load(), so that its position can be looked at after the
        // refusal.
        std::istringstream in("0.5 0.5\n");
        try {
            net.fread(in, request);
            ADD_FAILURE() << "no error for '" << request << "'";
        } catch (const MsgException& e) {
            EXPECT_EQ(e.msg, std::string("ARTMAP::fread() - unknown request: ") + request);
        }
        expectSameNodes(wholeState(net), before);
        std::string first;
        in >> first;
        EXPECT_EQ(first, "0.5") << "nothing may be read for '" << request << "'";
    }
}

// Weights at the bound load, and no sum over them can overflow.
TEST(MapWeightFile, WeightsAtTheBoundLoadAndGiveFiniteOutputs) {
    artmap net(1, 2);
    // At vigilance 1 the two different points can't share a node, so there are two nodes for the
    // two rows below.
    net.setRhoBar(1.0f);
    const float low[] = {0.2f}, high[] = {0.8f}, between[] = {0.5f};
    net.train(low, 0);
    net.train(high, 1);
    // 18446744073709551616 is 2^64, which a float holds exactly, and both ends of the range are
    // allowed. Two such weights add up to 2^65, far below the largest float, about 3.4 * 10^38.
    load(net, "18446744073709551616 -18446744073709551616\n18446744073709551616 1\n", "dMapWeights");
    for (artmap::RunModeType model : {artmap::FUZZY, artmap::DEFAULT, artmap::IC, artmap::DISTRIB}) {
        net.setNetworkType(model);
        net.test(between);
        EXPECT_TRUE(std::isfinite(net.getOutput(0)) && std::isfinite(net.getOutput(1))) << model;
    }
}

TEST(MapWeightFile, WeightsDrivePredictions) {
    artmap net(2, 2);
    net.setNetworkType(artmap::FUZZY);
    net.setRhoBar(1.0f);
    const float nearOrigin[] = {0.2f, 0.2f}, farCorner[] = {0.8f, 0.8f}, middle[] = {0.45f, 0.5f};
    net.train(nearOrigin, 0);
    net.train(farCorner, 1);
    ASSERT_EQ(net.getC(), 2);

    // Node 0 gets the row 0.25, 0.75 and node 1 the row 1, -0.5. Rows need not sum to 1, and
    // negative weights are allowed.
    load(net, "0.25 0.75\n1 -0.5\n", "dMapWeights");
    EXPECT_EQ(net.getNodeClass(0), -1);
    EXPECT_EQ(net.getNodeClass(1), -1);

    net.test(nearOrigin);  // the winner's map row is the output
    EXPECT_EQ(net.getOutput(0), 0.25f);
    EXPECT_EQ(net.getOutput(1), 0.75f);
    // Node 0 was trained with class 0, yet the answer is 1 because 0.75 is the larger weight in
    // its row. This shows that the map weights and not the trained class decide.
    EXPECT_EQ(net.getMaxOutputIndex(), 1);
    net.test(farCorner);
    EXPECT_EQ(net.getOutput(0), 1.0f);
    EXPECT_EQ(net.getOutput(1), -0.5f);

    net.setNetworkType(artmap::DEFAULT);  // distributed: activations weight the rows
    net.test(middle);
    const std::vector<float>& Y = Access::Y(net);
    // Both nodes must be active, or one of the rows would drop out of the sums below and stay
    // untested.
    ASSERT_GT(Y[0], 0.0f);
    ASSERT_GT(Y[1], 0.0f);
    // The activations are not round numbers, so the sum may be rounded differently here and in the
    // network; the comparison therefore allows a few units in the last place.
    EXPECT_FLOAT_EQ(net.getOutput(0), 0.25f * Y[0] + 1.0f * Y[1]);
    EXPECT_FLOAT_EQ(net.getOutput(1), 0.75f * Y[0] - 0.5f * Y[1]);

    net.setNetworkType(artmap::FUZZY);  // a node committed now gets a one-hot map row
    const float third[] = {0.9f, 0.1f};
    // Trained with class 1, so the new node's row is 0, 1, which the test of the same point reads
    // back. The loaded rows have no entry for a third node.
    net.train(third, 1);
    ASSERT_EQ(net.getC(), 3);
    net.test(third);
    EXPECT_EQ(net.getOutput(0), 0.0f);
    EXPECT_EQ(net.getOutput(1), 1.0f);
}

TEST(MapWeightFile, FwriteRefusesOnceLoaded) {
    // With no nodes the map file has no rows and the empty text is complete. It still counts as
    // loaded, so fwrite refuses because of that state and not because of stored rows.
    for (int nodes : {0, 1}) {
        artmap net(1, 2);
        if (nodes == 1) load(net, "1\n0.25 0.5 0.25 0.5 1 2\n");
        load(net, nodes == 1 ? "0.5 0.5\n" : "", "dMapWeights");
        EXPECT_TRUE(Access::dMapLoaded(net));
        std::ostringstream out;
        try {
            net.fwrite(out);
            ADD_FAILURE() << "fwrite wrote a network with map weights";
        } catch (const MsgException& e) {
            EXPECT_EQ(e.msg, "ARTMAP::fwrite() - saving distributed map weights not implemented");
        }
        // The refusal has to come before the first byte, so that the caller is not left with half
        // a file.
        EXPECT_EQ(out.str(), "");
    }
}

TEST(MapWeightFile, FollowsTheWeightFileInOneStreamAndSurvivesLaterLoads) {
    artmap net(1, 2);
    // The first fread must stop right after the count of the second node, or the second one would
    // start in the middle of the map rows.
    std::istringstream in("2\n0.25 0.5 0.25 0.5 1 2\n0.75 0.5 0.75 0.5 0 1\n0.125 0.875\n0.5 0.5\n");
    net.fread(in, "");
    net.fread(in, "dMapWeights");
    const std::vector<float>& weights = Access::dMapWeights(net);
    // The vector may be longer than the four weights read. They are stored node after node:
    // entries 0 and 1 belong to node 0, entries 2 and 3 to node 1.
    ASSERT_GE(weights.size(), 4u);
    EXPECT_EQ(weights[0], 0.125f);
    EXPECT_EQ(weights[1], 0.875f);
    EXPECT_EQ(weights[2], 0.5f);
    EXPECT_EQ(weights[3], 0.5f);

    // Copied before the next load, so the expected bits can't change with the network.
    const std::vector<std::uint32_t> mapBits = bitsOf(weights);
    load(net, "1\n0.5 0.5 0.5 0.5 0 4\n");
    EXPECT_EQ(net.getC(), 1);
    EXPECT_TRUE(Access::dMapLoaded(net));
    // The later weight file has one node instead of two, and still the whole map weight vector
    // stays as it was, including the row of the node that is gone.
    EXPECT_TRUE(bitsOf(Access::dMapWeights(net)) == mapBits);
}

}  // namespace
