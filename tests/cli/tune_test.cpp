// artmap tune: the grid's order, its agreement with eval, and the model it saves.
#include <algorithm>
#include <regex>

#include "tool_fixture.h"

namespace {

// One entry of tune's JSON grid.
struct GridEntry {
    std::string model;
    std::string rhobar;
    // Numbers stay as the text the tool printed, so that comparing them with eval's output is
    // exact.
    std::string accuracy;
    std::string sd;
    std::string nodes;
};

// The "grid" entries of tune's JSON output, in their order.
std::vector<GridEntry> gridOf(const std::string& json) {
    // Entries match only with their fields in exactly this order. Alpha and seconds must be
    // present but are not captured, so the five groups line up with GridEntry's members.
    static const std::regex entry(
        R"re(\{"model":"(\w+)","rhobar":([^,]+),"alpha":[^,]+,"accuracy":([^,]+),"accuracy_sd":([^,]+),)re"
        R"re("nodes":([^,]+),"seconds":[^,}]+\})re");
    std::vector<GridEntry> grid;
    // The search starts at the grid so that nothing printed before it can be taken for an entry.
    // Without a grid the result is empty, which the callers' size checks catch.
    const std::size_t start = json.find(R"("grid":[)");
    if (start == std::string::npos) return grid;
    for (std::sregex_iterator it(json.begin() + static_cast<long>(start), json.end(), entry), end; it != end; ++it)
        grid.push_back({(*it)[1], (*it)[2], (*it)[3], (*it)[4], (*it)[5]});
    return grid;
}

// A JSON field's text in an object; empty when absent.
std::string jsonField(const std::string& json, const std::string& key) {
    std::smatch match;
    // Takes the first match and stops at a comma or closing brace. A string value keeps its
    // quotes: for "model":"ic" the result is "ic" with them. The quote after the key keeps
    // accuracy from matching accuracy_sd.
    return std::regex_search(json, match, std::regex("\"" + key + "\":([^,}]+)")) ? match[1].str() : "";
}

using Tune = ToolTest;

TEST_F(Tune, TiesGoToFewerNodesThenToTheEarlierSetting) {
    // Two far-apart clusters: every setting gets every row right, and a high vigilance
    // commits more nodes than none.
    std::string data = "x,y,label\n";
    // Each step adds one row per cluster: n = 3 gives 0.13,0.23,near and 0.83,0.73,far, so there
    // are 20 rows in all.
    for (int n = 0; n < 10; ++n) {
        const std::string step = std::to_string(n);
        data += "0.1" + step + ",0.2" + step + ",near\n0.8" + step + ",0.7" + step + ",far\n";
    }
    write("clusters.csv", data);

    struct Case {
        std::string models;
        std::vector<std::string> order;  // model and rhobar of the grid's entries, best first
    };
    // Vigilance is passed as 0.95,0, yet the entries at 0 come first: with equal accuracy, fewer
    // nodes outrank the earlier setting. Within one vigilance the nodes tie too, so the order of
    // --models decides, which is why the second case swaps the models.
    const Case cases[] = {
        {"fuzzy,default", {"fuzzy 0", "default 0", "fuzzy 0.95", "default 0.95"}},
        {"default,fuzzy", {"default 0", "fuzzy 0", "default 0.95", "fuzzy 0.95"}},
    };
    for (const Case& c : cases) {
        const ToolResult tuned = run({"tune", "clusters.csv", "--models", c.models, "--rhobar", "0.95,0", "--folds",
                                      "2", "--format", "json", "-q"});
        ASSERT_EQ(tuned.status, 0) << tuned.err;
        const std::vector<GridEntry> grid = gridOf(tuned.out);
        ASSERT_EQ(grid.size(), c.order.size()) << tuned.out;
        for (std::size_t n = 0; n < grid.size(); ++n) {
            EXPECT_EQ(grid[n].model + " " + grid[n].rhobar, c.order[n]) << tuned.out;
            EXPECT_EQ(grid[n].accuracy, "1") << tuned.out;
        }
        // The two models commit the same nodes at each vigilance, and more at 0.95.
        EXPECT_EQ(grid[0].nodes, grid[1].nodes);
        EXPECT_EQ(grid[2].nodes, grid[3].nodes);
        // Entries 1 and 2 are neighbours across the change from vigilance 0 to 0.95. The counts
        // are compared as numbers, since as text "10" would sort before "9".
        EXPECT_LT(std::stod(grid[1].nodes), std::stod(grid[2].nodes));
        // Cutting the output before the grid keeps jsonField from finding the key in a grid entry
        // instead of in the summary of the best setting.
        const std::string best = tuned.out.substr(0, tuned.out.find(R"(,"grid")"));
        EXPECT_EQ(jsonField(best, "model"), "\"" + grid[0].model + "\"");
        EXPECT_EQ(jsonField(best, "rhobar"), grid[0].rhobar);
    }
}

TEST_F(Tune, EveryCellScoresAsEvalDoesAndTheBestIsSaved) {
    // --folds and its value must stay last: the train command below drops the final two elements.
    // The rest is shared by tune, eval and train, because different voters, epochs or shuffling
    // would give different networks.
    const std::vector<std::string> plan = {"--voters", "2", "--epochs", "2", "--shuffle", "4", "--folds", "4"};
    std::vector<std::string> args = {"tune", irisPath(), "--models", "fuzzy,distrib", "--rhobar", "0,0.8",
                                     "--format", "json", "-q", "-o", "best.model"};
    args.insert(args.end(), plan.begin(), plan.end());
    const ToolResult tuned = run(args);
    ASSERT_EQ(tuned.status, 0) << tuned.err;
    const std::vector<GridEntry> grid = gridOf(tuned.out);
    ASSERT_EQ(grid.size(), 4u) << tuned.out;
    for (const char* key : {"folds\":4", "voters\":2", "epochs\":2"})
        EXPECT_NE(tuned.out.find(std::string("\"") + key), std::string::npos) << key;

    // Each cell is evaluated alone, with its vigilance passed on as tune printed it. Equal scores
    // show that the folds and shuffles do not depend on the other cells of the grid.
    for (const GridEntry& cell : grid) {
        std::vector<std::string> evalArgs = {"eval",     irisPath(),  "--model", cell.model, "--rhobar",
                                             cell.rhobar, "--format", "json",    "-q"};
        evalArgs.insert(evalArgs.end(), plan.begin(), plan.end());
        const ToolResult evaluated = run(evalArgs);
        ASSERT_EQ(evaluated.status, 0) << evaluated.err;
        EXPECT_EQ(jsonField(evaluated.out, "accuracy"), cell.accuracy) << cell.model << " " << cell.rhobar;
        EXPECT_EQ(jsonField(evaluated.out, "accuracy_sd"), cell.sd) << cell.model << " " << cell.rhobar;
        EXPECT_EQ(jsonField(evaluated.out, "committed_nodes_per_network"), cell.nodes);
    }

    // The saved model is the best setting trained on every row, as train makes it.
    std::vector<std::string> trainArgs = {"train", irisPath(), "-o", "same.model", "--model", grid[0].model,
                                          "--rhobar", grid[0].rhobar, "-q"};
    // Leaves out --folds 4, as this training uses all rows at once.
    trainArgs.insert(trainArgs.end(), plan.begin(), plan.end() - 2);
    ASSERT_EQ(run(trainArgs).status, 0);
    EXPECT_EQ(read("best.model"), read("same.model"));
}

TEST_F(Tune, TextListsTheCellsBestFirst) {
    const ToolResult tuned = run({"tune", irisPath(), "--models", "ic", "--rhobar", "0.5,0.9", "--alpha", "0.01,0.5",
                                  "-q"});
    ASSERT_EQ(tuned.status, 0) << tuned.err;
    EXPECT_EQ(fieldOf(tuned.out, "Grid"), "4 settings: models ic; rhobar 0.5,0.9; alpha 0.01,0.5");
    const std::vector<std::string> lines = linesOf(tuned.out);
    // The whole line must fit, which keeps the Grid and Best lines out. Group 3 is the accuracy in
    // percent; the columns after it are matched for their form only.
    const std::regex row(R"(ic +(0\.5|0\.9) +(0\.01|0\.5) +([0-9.]+)% +[0-9.]+% +[0-9.]+ +[0-9.]+ [mun]?s)");
    std::vector<double> accuracies;
    for (const std::string& line : lines) {
        std::smatch match;
        if (std::regex_match(line, match, row)) accuracies.push_back(std::stod(match[3]));
    }
    ASSERT_EQ(accuracies.size(), 4u) << tuned.out;
    // Read backwards the accuracies must not decrease, so from the top they fall or stay equal;
    // ties are allowed.
    EXPECT_TRUE(std::is_sorted(accuracies.rbegin(), accuracies.rend())) << tuned.out;
    std::smatch best;
    const std::regex bestLine(R"(Best = ic, rhobar \S+, alpha \S+: accuracy ([0-9.]+)%)");
    ASSERT_TRUE(std::regex_search(tuned.out, best, bestLine)) << tuned.out;
    // Both numbers are parsed from printed percentages, so they are equal only if the two lines
    // show the same precision.
    EXPECT_EQ(std::stod(best[1]), accuracies.front());
}

}  // namespace
