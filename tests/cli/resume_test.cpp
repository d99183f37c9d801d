// artmap train --init: a saved model continues training on new rows as if it had never stopped.
#include <charconv>
#include <sstream>

#include "tool_fixture.h"

namespace {

std::string shortest(float value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Iris with its measurements divided by 8, so that they lie in [0, 1] for --no-scale: first
// part: every other row of the two species other than withheld; second part: the other rows,
// with every one of withheld, a label the first part lacks.
struct IrisParts {
    std::string first;
    std::string second;
};

IrisParts irisParts(const std::string& withheld) {
    std::istringstream iris(readFile(irisPath()));
    std::string header;
    std::getline(iris, header);
    IrisParts parts{header + "\n", header + "\n"};
    int row = 0;
    for (std::string line; std::getline(iris, line); ++row) {
        std::istringstream cells(line);
        std::string scaled;
        for (int i = 0; i < 4; ++i) {
            std::string cell;
            std::getline(cells, cell, ',');
            scaled += shortest(std::stof(cell) / 8.0f) + ",";
        }
        std::string label;
        std::getline(cells, label);
        (label != withheld && row % 2 == 0 ? parts.first : parts.second) += scaled + label + "\n";
    }
    return parts;
}

// The weight sections of a model file, one per network.
std::vector<std::string> networksOf(const std::string& model) {
    std::vector<std::string> networks;
    for (std::size_t at = model.find("\nweights\n"); at != std::string::npos;) {
        const std::size_t next = model.find("\nweights\n", at + 1);
        networks.push_back(model.substr(at + 1, next == std::string::npos ? next : next - at));
        at = next;
    }
    return networks;
}

// The model file without its lines that start with key and a blank.
std::string withoutKey(const std::string& model, const std::string& key) {
    std::string kept;
    for (const std::string& line : linesOf(model))
        if (line.rfind(key + " ", 0) != 0) kept += line + "\n";
    return kept;
}

using Resume = ToolTest;

// The model file keeps each network's tie-breaking draws, and resumed training continues them.
// A file without them (as older tools wrote) still loads, and resumes with draws that start
// afresh: on this data that gives another model, so the ties matter here.
TEST_F(Resume, ContinuesTheTieBreakingDrawsOfTheEarlierTraining) {
    // Points of a 3 x 3 grid, some with both labels: at vigilance 0.5, boxes tie for them in
    // both parts, and which box wins changes what the network learns.
    const std::string first = "0,0,b\n0.5,0,a\n0.5,1,b\n0,0.5,b\n0.5,0.5,a\n0.5,1,a\n";
    const std::string second = "0.5,1,a\n0,0,a\n0,1,b\n1,1,a\n1,0.5,a\n1,0.5,b\n";
    write("first.csv", "x,y,label\n" + first);
    write("second.csv", "x,y,label\n" + second);
    write("both.csv", "x,y,label\n" + first + second);
    for (const char* model : {"fuzzy", "default", "ic", "distrib"}) {
        const std::vector<std::string> settings = {"--no-scale", "--model", model, "--rhobar", "0.5", "-q"};
        std::vector<std::string> start = {"train", "first.csv", "-o", "first.model"};
        start.insert(start.end(), settings.begin(), settings.end());
        ASSERT_EQ(run(start).status, 0);
        std::vector<std::string> once = {"train", "both.csv", "-o", "once.model", "--threads", "1"};
        once.insert(once.end(), settings.begin(), settings.end());
        ASSERT_EQ(run(once).status, 0);

        const ToolResult resumed = run({"train", "second.csv", "--init", "first.model", "-o", "resumed.model"});
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_EQ(read("resumed.model"), read("once.model")) << model;

        write("old.model", withoutKey(read("first.model"), "draws"));
        ASSERT_NE(read("old.model"), read("first.model"));
        const ToolResult afresh = run({"train", "second.csv", "--init", "old.model", "-o", "afresh.model"});
        ASSERT_EQ(afresh.status, 0) << afresh.err;
        EXPECT_NE(networksOf(read("afresh.model")), networksOf(read("once.model"))) << model;
    }
}

TEST_F(Resume, EqualsOneRunOnBothFilesAndAddsTheNewLabels) {
    // The new label sorts after the others, then before them: classes stay in sorted order.
    for (const char* withheld : {"virginica", "setosa"}) {
        const IrisParts parts = irisParts(withheld);
        write("first.csv", parts.first);
        write("second.csv", parts.second);
        write("both.csv", parts.first + parts.second.substr(parts.second.find('\n') + 1));
        for (const char* model : {"fuzzy", "default", "ic", "distrib"}) {
            for (const char* rhobar : {"0", "0.7"}) {
                const std::vector<std::string> settings = {"--no-scale", "--model", model, "--rhobar", rhobar, "-q"};
                std::vector<std::string> first = {"train", "first.csv", "-o", "first.model"};
                first.insert(first.end(), settings.begin(), settings.end());
                ASSERT_EQ(run(first).status, 0);
                EXPECT_NE(read("first.model").find("\nclasses 2\n"), std::string::npos);

                const ToolResult resumed = run({"train", "second.csv", "--init", "first.model", "-o", "resumed.model"});
                ASSERT_EQ(resumed.status, 0) << resumed.err;
                EXPECT_EQ(fieldOf(resumed.out, "Classes"), "3");
                EXPECT_EQ(fieldOf(resumed.out, "Resumed").rfind("first.model (", 0), 0u) << resumed.out;

                std::vector<std::string> once = {"train", "both.csv", "-o", "once.model"};
                once.insert(once.end(), settings.begin(), settings.end());
                ASSERT_EQ(run(once).status, 0);
                EXPECT_EQ(read("resumed.model"), read("once.model"))
                    << withheld << " " << model << " rhobar " << rhobar;
            }
        }
        const ToolResult info = run({"info", "resumed.model"});
        EXPECT_EQ(fieldOf(info.out, "Label 0"), "setosa");
        EXPECT_EQ(fieldOf(info.out, "Label 2"), "virginica");
    }
}

TEST_F(Resume, NewRowsAreScaledWithTheModelsRangesAndClipped) {
    write("first.csv", "x,y,label\n0,10,a\n10,0,b\n2,6,a\n8,3,b\n");
    write("second.csv", "x,y,label\n-5,4,a\n12,1,b\n5,15,c\n");
    // The same rows divided by 10, the second part clipped into [0, 1].
    write("both.csv", "x,y,label\n0,1,a\n1,0,b\n0.2,0.6,a\n0.8,0.3,b\n0,0.4,a\n1,0.1,b\n0.5,1,c\n");
    ASSERT_EQ(run({"train", "first.csv", "-o", "first.model", "--rhobar", "0.6", "-q"}).status, 0);
    // Options that agree with the model are accepted, whatever their spelling.
    const ToolResult resumed = run({"train", "second.csv", "--init", "first.model", "-o", "resumed.model", "--model",
                                    "DEFAULT", "--rhobar", "0.60", "--voters", "1", "-q"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.err, "artmap: warning: second.csv: 3 cells lie outside the ranges of first.model's training data "
                           "and are clipped to them (x, y); to scale by the new ranges, train a new model on all the "
                           "rows\n");
    ASSERT_EQ(run({"train", "both.csv", "-o", "once.model", "--no-scale", "--rhobar", "0.6", "-q"}).status, 0);

    const std::string model = read("resumed.model");
    EXPECT_NE(model.find("\nmin 0 0\nmax 10 10\n"), std::string::npos) << model;
    EXPECT_EQ(networksOf(model), networksOf(read("once.model")));
    EXPECT_EQ(networksOf(model).size(), 1u);
}

TEST_F(Resume, EveryVoterContinuesItsOwnNetworkInItsOwnOrder) {
    const IrisParts parts = irisParts("virginica");
    write("first.csv", parts.first);
    write("second.csv", parts.second);
    ASSERT_EQ(run({"train", "first.csv", "-o", "first.model", "--model", "default", "--voters", "3", "--shuffle", "5",
                   "--epochs", "2", "-q"})
                  .status,
              0);
    const ToolResult resumed =
        run({"train", "second.csv", "--init", "first.model", "-o", "resumed.model", "--shuffle", "9", "-q"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    const std::vector<std::string> voters = networksOf(read("resumed.model"));
    ASSERT_EQ(voters.size(), 3u);

    // Voter v shuffles with seed SEED + v: a one-network model given that seed is voter v alone.
    for (int v = 0; v < 3; ++v) {
        ASSERT_EQ(run({"train", "first.csv", "-o", "alone.model", "--model", "default", "--shuffle",
                       std::to_string(5 + v), "--epochs", "2", "-q"})
                      .status,
                  0);
        ASSERT_EQ(run({"train", "second.csv", "--init", "alone.model", "-o", "alone_resumed.model", "--shuffle",
                       std::to_string(9 + v), "-q"})
                      .status,
                  0);
        EXPECT_EQ(networksOf(read("alone_resumed.model")), std::vector<std::string>{voters[static_cast<std::size_t>(v)]})
            << "voter " << v;
    }
}

}  // namespace
