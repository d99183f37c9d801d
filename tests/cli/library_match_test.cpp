// `artmap test` on a model saved by `artmap train` answers exactly as the library does
// when a host trains and tests a network directly on the same rows, and a model of several
// networks answers with their vote and gives their mean normalised outputs as class outputs.
#include <artmap.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>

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
    // Nine significant digits tell every float apart.
    auto* records = new std::ofstream(path("direct_act.txt"));
    records->precision(9);
    net.requestOutput("yjs", records);
    std::string expected;
    long none = 0;
    for (const auto& row : test.features) {
        net.test(row.data());
        const int best = net.getMaxOutputIndex();
        none += best < 0;
        expected += (best < 0 ? std::string("NA") : classNames[static_cast<std::size_t>(best)]) + "\n";
    }
    net.closeStreams();

    EXPECT_EQ(fieldOf(trained.out, "Committed nodes"), std::to_string(net.getC()));
    EXPECT_EQ(read("pred.txt"), expected);
    // The tool's records: a header of the nodes, then each row's activations as CSV, each in the
    // shortest text of the very float the library recorded.
    const std::vector<std::string> direct = linesOf(read("direct_act.txt"));
    const std::vector<std::string> tool = linesOf(read("act.txt"));
    ASSERT_EQ(tool.size(), direct.size() + 1);
    std::string header;
    for (int j = 0; j < net.getC(); ++j) header += (j ? ",node " : "node ") + std::to_string(j + 1);
    EXPECT_EQ(tool[0], header);
    for (std::size_t r = 0; r < direct.size(); ++r) {
        std::istringstream values(direct[r]);
        std::string expectedLine;
        for (float value; values >> value;) {
            char text[32];
            expectedLine += (expectedLine.empty() ? "" : ",") +
                            std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
        }
        EXPECT_EQ(tool[r + 1], expectedLine) << "row " << r;
    }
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

// The leader among the classes that count: the first with the largest value; no answer (-1) when
// a later one lies within the library's tolerance of the leader, unless a larger one follows.
template <class Counts>
int leaderOf(const std::vector<double>& values, Counts counts) {
    int chosen = -1;
    bool tied = false;
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (!counts(k)) continue;
        if (chosen < 0 || values[k] > values[static_cast<std::size_t>(chosen)]) {
            chosen = static_cast<int>(k);
            tied = false;
        } else if (values[static_cast<std::size_t>(chosen)] - values[k] < artmap::tolerance) {
            tied = true;
        }
    }
    return tied ? -1 : chosen;
}

// Hard voting: the class most of the networks name wins; between classes named equally often,
// the one with the largest output summed over the networks; no answer (-1) when that ties too or
// no network answers. tieBroken counts the rows that the summed outputs decided.
int voteOf(std::vector<std::unique_ptr<artmap>>& networks, int classes, const float* a, long& tieBroken) {
    std::vector<int> votes(static_cast<std::size_t>(classes), 0);
    std::vector<double> sums(static_cast<std::size_t>(classes), 0.0);
    for (auto& network : networks) {
        network->test(a);
        const int best = network->getMaxOutputIndex();
        if (best >= 0) ++votes[static_cast<std::size_t>(best)];
        for (int k = 0; k < classes; ++k) sums[static_cast<std::size_t>(k)] += network->getOutput(k);
    }
    const int most = *std::max_element(votes.begin(), votes.end());
    if (most == 0) return -1;
    const int chosen = leaderOf(sums, [&](std::size_t k) { return votes[k] == most; });
    tieBroken += chosen >= 0 && std::count(votes.begin(), votes.end(), most) > 1;
    return chosen;
}

// After a test of every network: each network's outputs divided by their sum (1 / classes each
// when the sum is not positive), averaged over the networks.
std::vector<double> meanNormalisedOutputs(const std::vector<std::unique_ptr<artmap>>& networks, int classes) {
    std::vector<double> mean(static_cast<std::size_t>(classes), 0.0);
    for (const auto& network : networks) {
        double sum = 0;
        for (int k = 0; k < classes; ++k) sum += network->getOutput(k);
        for (int k = 0; k < classes; ++k)
            mean[static_cast<std::size_t>(k)] += sum > 0 ? network->getOutput(k) / sum : 1.0 / classes;
    }
    for (double& value : mean) value /= double(networks.size());
    return mean;
}

// Soft voting: the class with the largest of meanNormalisedOutputs wins, no answer when that ties.
int softVoteOf(std::vector<std::unique_ptr<artmap>>& networks, int classes, const float* a) {
    for (auto& network : networks) network->test(a);
    return leaderOf(meanNormalisedOutputs(networks, classes), [](std::size_t) { return true; });
}

// The numbers of one CSV line.
std::vector<double> numbersOf(const std::string& line) {
    std::vector<double> numbers;
    const char* at = line.data();
    const char* end = at + line.size();
    while (at < end) {
        double value = 0;
        const auto read = std::from_chars(at, end, value);
        if (read.ec != std::errc()) break;
        numbers.push_back(value);
        at = read.ptr + (read.ptr < end && *read.ptr == ',');
    }
    return numbers;
}

struct VoteCase {
    const char* name;
    std::string model;
    int voters;
    std::string voting;  // --voting
    bool sumsDecide;     // hard: the summed outputs break some ties; a fuzzy network's outputs only repeat its vote
    bool rulesDiffer;    // soft: the rules decide some row differently; with one-hot outputs two voters agree
};

void PrintTo(const VoteCase& c, std::ostream* out) { *out << c.name; }

class VoteMatch : public ToolTest, public ::testing::WithParamInterface<VoteCase> {};

TEST_P(VoteMatch, PredictionsFollowTheVoteOfTheSavedNetworks) {
    const VoteCase& c = GetParam();
    const Rows train = makeRows(300, 7);
    const Rows test = makeRows(200, 8);
    write("train.csv", csvOf(train, true));
    write("test.csv", csvOf(test, false));
    const ToolResult trained = run({"train", "train.csv", "-o", "m.model", "--no-scale", "--model", c.model, "--voters",
                                    std::to_string(c.voters)});
    ASSERT_EQ(trained.status, 0) << trained.err;
    const ToolResult tested = run(
        {"test", "m.model", "test.csv", "--predictions", "pred.txt", "--outputs", "out.csv", "--voting", c.voting});
    ASSERT_EQ(tested.status, 0) << tested.err;

    // The networks as saved, read back into the library one weight file after another.
    std::vector<std::string> names;  // class k's label at k, in sorted order
    for (const std::string& label : train.labels)
        if (std::find(names.begin(), names.end(), label) == names.end()) names.push_back(label);
    std::sort(names.begin(), names.end());
    std::istringstream model(read("m.model"));
    std::vector<std::unique_ptr<artmap>> networks;
    for (std::string line; std::getline(model, line);) {
        if (line != "weights") continue;
        networks.push_back(std::make_unique<artmap>(3, 3));
        networks.back()->setParam("Model", c.model);
        networks.back()->fread(model, "");
    }
    ASSERT_EQ(networks.size(), static_cast<std::size_t>(c.voters));

    auto labelOf = [&](int k) { return (k < 0 ? std::string("NA") : names[static_cast<std::size_t>(k)]) + "\n"; };
    std::string hard;
    std::string soft;
    std::vector<std::vector<double>> expectedOutputs;
    long tieBroken = 0;
    long hardNone = 0;
    long softNone = 0;
    for (const auto& row : test.features) {
        const int byVotes = voteOf(networks, 3, row.data(), tieBroken);
        expectedOutputs.push_back(meanNormalisedOutputs(networks, 3));
        const int byMeans = softVoteOf(networks, 3, row.data());
        hardNone += byVotes < 0;
        softNone += byMeans < 0;
        hard += labelOf(byVotes);
        soft += labelOf(byMeans);
    }
    // The class outputs do not depend on the voting rule.
    const std::vector<std::string> outputLines = linesOf(read("out.csv"));
    ASSERT_EQ(outputLines.size(), test.features.size() + 1);
    EXPECT_EQ(outputLines[0], names[0] + "," + names[1] + "," + names[2]);
    for (std::size_t r = 0; r < expectedOutputs.size(); ++r)
        EXPECT_EQ(numbersOf(outputLines[r + 1]), expectedOutputs[r]) << "row " << r;
    if (c.voting == "soft") {
        EXPECT_EQ(read("pred.txt"), soft);
        EXPECT_EQ(fieldOf(tested.out, "No answer"), std::to_string(softNone));
        EXPECT_EQ(soft != hard, c.rulesDiffer);
        return;
    }
    EXPECT_EQ(read("pred.txt"), hard);
    EXPECT_EQ(fieldOf(tested.out, "No answer"), std::to_string(hardNone));
    if (c.voters == 1) {
        EXPECT_EQ(tieBroken, 0);
    } else if (c.sumsDecide) {
        EXPECT_GT(tieBroken, 0);
    } else {
        EXPECT_EQ(tieBroken, 0);
        EXPECT_GT(hardNone, 0);
    }
}

const VoteCase kVoteCases[] = {
    {"one", "default", 1, "hard", false, false},
    {"default_two", "default", 2, "hard", true, false},
    {"distrib_four", "distrib", 4, "hard", true, false},
    {"fuzzy_two", "fuzzy", 2, "hard", false, false},
    {"default_three_soft", "default", 3, "soft", false, true},
    {"distrib_four_soft", "distrib", 4, "soft", false, true},
    {"fuzzy_two_soft", "fuzzy", 2, "soft", false, false},
};
INSTANTIATE_TEST_SUITE_P(Voters, VoteMatch, ::testing::ValuesIn(kVoteCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
