// `artmap test` on a model saved by `artmap train` answers exactly as the library does
// when a host trains and tests a network directly on the same rows.
#include <artmap.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <random>

#include "tool_fixture.h"

namespace {

struct MatchCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> params;  // library name, value
    int epochs;
    bool scaled;     // min-max scaling on; the data spans [0, 1] in every column, so it changes nothing
    bool noAnswers;  // the parameters leave some test rows without an answer
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const MatchCase& c, std::ostream* out) { *out << c.name; }

std::string shortest(float value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Rows of three features in [0, 1] with labels that depend on them; the first two rows hold
// 0 and 1 in every column.
struct Rows {
    std::vector<std::vector<float>> features;
    std::vector<std::string> labels;
};

Rows makeRows(int count, std::uint32_t seed) {
    std::mt19937 generator(seed);
    Rows rows;
    const char* names[] = {"north", "south", "east"};
    for (int n = 0; n < count; ++n) {
        std::vector<float> row(3);
        for (float& value : row) value = static_cast<float>(generator() >> 8) * 0x1p-24f;
        if (n < 2) row.assign(3, n == 0 ? 0.0f : 1.0f);
        rows.labels.push_back(names[row[0] + row[1] < 0.8f ? 0 : row[2] < 0.5f ? 1 : 2]);
        rows.features.push_back(row);
    }
    return rows;
}

std::string csvOf(const Rows& rows, bool withLabels) {
    std::string text = withLabels ? "a,b,c,label\n" : "a,b,c\n";
    for (std::size_t r = 0; r < rows.features.size(); ++r) {
        for (std::size_t i = 0; i < 3; ++i) text += (i ? "," : "") + shortest(rows.features[r][i]);
        text += withLabels ? "," + rows.labels[r] + "\n" : "\n";
    }
    return text;
}

class LibraryMatch : public ToolTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(LibraryMatch, PredictionsAndActivationsEqualTheLibrarysOwn) {
    const MatchCase& c = GetParam();
    const Rows train = makeRows(300, 7);
    const Rows test = makeRows(200, 8);
    write("train.csv", csvOf(train, true));
    write("test.csv", csvOf(test, false));

    std::vector<std::string> trainArgs = {"train", "train.csv", "-o", "m.model", "--epochs", std::to_string(c.epochs)};
    const std::map<std::string, std::string> flags = {
        {"Model", "--model"}, {"RhoBar", "--rhobar"}, {"RhoBarTest", "--rhobar-test"},
        {"Alpha", "--alpha"}, {"Beta", "--beta"},     {"Eps", "--eps"},
        {"P", "--p"}};
    for (const auto& [name, value] : c.params) trainArgs.insert(trainArgs.end(), {flags.at(name), value});
    if (!c.scaled) trainArgs.push_back("--no-scale");
    const ToolResult trained = run(trainArgs);
    ASSERT_EQ(trained.status, 0) << trained.err;
    const ToolResult tested =
        run({"test", "m.model", "test.csv", "--predictions", "pred.txt", "--activations", "act.txt"});
    ASSERT_EQ(tested.status, 0) << tested.err;

    // The same network, trained and tested directly.
    std::vector<std::string> classNames;
    std::vector<int> classes;
    for (const std::string& label : train.labels) {
        auto found = std::find(classNames.begin(), classNames.end(), label);
        if (found == classNames.end()) found = classNames.insert(classNames.end(), label);
        classes.push_back(static_cast<int>(found - classNames.begin()));
    }
    artmap net(3, static_cast<int>(classNames.size()));
    for (const auto& [name, value] : c.params) net.setParam(name, value);
    for (int epoch = 0; epoch < c.epochs; ++epoch)
        for (std::size_t r = 0; r < train.features.size(); ++r) net.train(train.features[r].data(), classes[r]);
    auto* records = new std::ofstream(path("direct_act.txt"));
    net.requestOutput("yjs", records);
    std::string expected;
    long none = 0;
    for (const auto& row : test.features) {
        net.test(row.data());
        const int best = net.getMaxOutputIndex();
        none += best < 0;
        expected += (best < 0 ? std::string() : classNames[static_cast<std::size_t>(best)]) + "\n";
    }
    net.closeStreams();

    EXPECT_EQ(fieldOf(trained.out, "Committed nodes"), std::to_string(net.getC()));
    EXPECT_EQ(read("pred.txt"), expected);
    EXPECT_EQ(read("act.txt"), read("direct_act.txt"));
    EXPECT_EQ(fieldOf(tested.out, "No answer"), std::to_string(none));
    if (c.noAnswers) {
        EXPECT_GT(none, 0);
    }
}

const MatchCase kMatchCases[] = {
    {"fuzzy", {{"Model", "fuzzy"}}, 1, false, false},
    {"fuzzy_vigilant", {{"Model", "fuzzy"}, {"RhoBar", "0.7"}, {"Alpha", "0.001"}}, 2, true, false},
    {"fuzzy_no_answer", {{"Model", "fuzzy"}, {"RhoBarTest", "0.9"}}, 1, false, true},
    {"default", {{"Model", "default"}, {"RhoBar", "0.3"}}, 1, true, false},
    {"ic", {{"Model", "ic"}, {"Beta", "0.5"}}, 2, false, false},
    {"distrib", {{"Model", "distrib"}, {"P", "2"}, {"Eps", "-0.01"}}, 1, false, false},
};

INSTANTIATE_TEST_SUITE_P(Models, LibraryMatch, ::testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
