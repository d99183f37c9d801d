// artmap tune: the grid's order, its agreement with eval, and the model it saves.
#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

#include "tool_fixture.h"

namespace {

// One entry of tune's JSON grid.
struct GridEntry {
    std::string model;
    std::string rhobar;
    std::string accuracy;
    std::string sd;
    std::string nodes;
    std::string text;  // the whole entry
};

// A JSON field's text in an object; empty when absent.
std::string jsonField(const std::string& json, const std::string& key) {
    std::smatch match;
    // Takes the first match and stops at a comma or closing brace. A string value keeps its
    // quotes: for "model":"ic" the result is "ic" with them. The quote after the key keeps
    // accuracy from matching accuracy_sd.
    return std::regex_search(json, match, std::regex("\"" + key + "\":([^,}]+)")) ? match[1].str() : "";
}

// The "grid" entries of tune's JSON output, in their order.
std::vector<GridEntry> gridOf(const std::string& json) {
    static const std::regex entry(R"re(\{"model":[^}]*\})re");
    std::vector<GridEntry> grid;
    const std::size_t start = json.find(R"("grid":[)");
    if (start == std::string::npos) return grid;
    for (std::sregex_iterator it(json.begin() + static_cast<long>(start), json.end(), entry), end; it != end; ++it) {
        const std::string text = it->str();
        std::string model = jsonField(text, "model");
        model = model.substr(1, model.size() - 2);
        grid.push_back({model, jsonField(text, "rhobar"), jsonField(text, "accuracy"), jsonField(text, "accuracy_sd"),
                        jsonField(text, "nodes"), text});
    }
    return grid;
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
    const std::vector<std::string> plan = {"--voters", "2", "--epochs", "2", "--shuffle", "4", "--folds", "4"};
    std::vector<std::string> args = {"tune", irisPath(), "--models", "fuzzy,distrib", "--rhobar", "0,0.8",
                                     "--format", "json", "-q", "-o", "best.model"};
    args.insert(args.end(), plan.begin(), plan.end());
    const ToolResult tuned = run(args);
    ASSERT_EQ(tuned.status, 0) << tuned.err;
    const std::vector<GridEntry> grid = gridOf(tuned.out);
    ASSERT_EQ(grid.size(), 4u) << tuned.out;
    EXPECT_NE(tuned.out.find("\"folds\":4"), std::string::npos);
    for (const GridEntry& cell : grid) {
        EXPECT_EQ(jsonField(cell.text, "voters"), "2");
        EXPECT_EQ(jsonField(cell.text, "epochs"), "2");
    }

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

// Each new axis of the grid: its cells name their value in the JSON, and each scores as eval
// does with that value.
TEST_F(Tune, EachAxisNamesItsValuesAndScoresAsEvalDoes) {
    struct Axis {
        const char* option;
        const char* values;
        const char* field;
        std::vector<std::string> texts;  // the field's JSON text, and the option value for eval
        std::vector<std::string> given;
    };
    const Axis axes[] = {
        {"--scale", "minmax,quantile", "scale", {"\"minmax\"", "\"quantile\""}, {"minmax", "quantile"}},
        {"--voters", "1,3", "voters", {"1", "3"}, {"1", "3"}},
        {"--epochs", "1,3", "epochs", {"1", "3"}, {"1", "3"}},
        {"--beta", "1,0.5", "beta", {"1", "0.5"}, {"1", "0.5"}},
        {"--eps", "0.01,-0.001", "eps", {"0.01", "-0.001"}, {"0.01", "-0.001"}},
    };
    const std::vector<std::string> common = {"--models", "fuzzy", "--rhobar", "0.7", "--folds", "3", "--shuffle",
                                             "2", "-q", "--format", "json"};
    for (const Axis& axis : axes) {
        SCOPED_TRACE(axis.option);
        std::vector<std::string> args = {"tune", irisPath(), axis.option, axis.values};
        args.insert(args.end(), common.begin(), common.end());
        const ToolResult tuned = run(args);
        ASSERT_EQ(tuned.status, 0) << tuned.err;
        const std::vector<GridEntry> grid = gridOf(tuned.out);
        ASSERT_EQ(grid.size(), 2u) << tuned.out;
        const std::string best = tuned.out.substr(0, tuned.out.find(R"(,"grid")"));
        EXPECT_EQ(jsonField(best, axis.field), jsonField(grid[0].text, axis.field));
        std::set<std::string> seen;
        for (const GridEntry& cell : grid) {
            const std::string text = jsonField(cell.text, axis.field);
            seen.insert(text);
            const auto at = std::find(axis.texts.begin(), axis.texts.end(), text) - axis.texts.begin();
            ASSERT_LT(static_cast<std::size_t>(at), axis.texts.size()) << cell.text;
            std::vector<std::string> evalArgs = {"eval", irisPath(), "--model", "fuzzy", "--rhobar", "0.7",
                                                 std::string(axis.option) + "=" + axis.given[at]};
            evalArgs.insert(evalArgs.end(), common.begin() + 4, common.end());
            const ToolResult evaluated = run(evalArgs);
            ASSERT_EQ(evaluated.status, 0) << evaluated.err;
            EXPECT_EQ(jsonField(evaluated.out, "accuracy"), cell.accuracy) << cell.text;
            EXPECT_EQ(jsonField(evaluated.out, "accuracy_sd"), cell.sd) << cell.text;
            // The two average the nodes in another order: 3 voters may differ in the last bit.
            EXPECT_DOUBLE_EQ(std::stod(jsonField(evaluated.out, "committed_nodes_per_network")),
                             std::stod(cell.nodes))
                << cell.text;
        }
        EXPECT_EQ(seen.size(), 2u);
    }
}

// The rows of eval's JSON confusion matrix: counts per predicted class, then no answer.
std::vector<std::vector<long>> confusionOf(const std::string& json) {
    std::vector<std::vector<long>> rows;
    const std::size_t start = json.find("\"confusion\":[");
    static const std::regex row(R"(\[([0-9,]+)\])");
    const std::size_t end = json.find("]]", start);
    const std::string text = json.substr(start, end + 2 - start);
    for (std::sregex_iterator it(text.begin(), text.end(), row), last; it != last; ++it) {
        std::vector<long> counts;
        std::stringstream items((*it)[1].str());
        for (std::string item; std::getline(items, item, ',');) counts.push_back(std::stol(item));
        rows.push_back(counts);
    }
    return rows;
}

// --metric chooses the best cell by its value and shows it beside accuracy; each cell's value is
// that of eval's confusion matrix for the same setting.
TEST_F(Tune, TheMetricChoosesAndIsReportedBesideAccuracy) {
    // Two classes of 30 and 6 rows that overlap, so that the metrics differ from accuracy.
    std::string data = "x,y,label\n";
    for (int n = 0; n < 36; ++n) {
        const int step = (n * 7) % 36;
        data += std::to_string(0.02 * step) + "," + std::to_string(0.03 * (n % 9)) + "," +
                (n % 6 == 0 ? "rare" : "common") + "\n";
    }
    write("skewed.csv", data);
    const std::vector<std::string> grid = {"tune", "skewed.csv", "--models", "fuzzy,default", "--rhobar", "0,0.9",
                                           "--folds", "3", "-q"};
    for (const char* metric : {"balanced_accuracy", "macro_f1"}) {
        SCOPED_TRACE(metric);
        std::vector<std::string> args = grid;
        args.insert(args.end(), {"--metric", metric, "--format", "json"});
        const ToolResult tuned = run(args);
        ASSERT_EQ(tuned.status, 0) << tuned.err;
        EXPECT_EQ(jsonField(tuned.out, "metric"), std::string("\"") + metric + "\"");
        const std::vector<GridEntry> cells = gridOf(tuned.out);
        ASSERT_EQ(cells.size(), 4u) << tuned.out;
        double previous = 2;
        for (const GridEntry& cell : cells) {
            const double value = std::stod(jsonField(cell.text, metric));
            EXPECT_LE(value, previous) << tuned.out;
            previous = value;
            const ToolResult evaluated = run({"eval", "skewed.csv", "--model", cell.model, "--rhobar", cell.rhobar,
                                              "--folds", "3", "--format", "json", "-q"});
            ASSERT_EQ(evaluated.status, 0) << evaluated.err;
            const std::vector<std::vector<long>> confusion = confusionOf(evaluated.out);
            ASSERT_EQ(confusion.size(), 2u) << evaluated.out;
            double expected = 0;
            for (std::size_t k = 0; k < 2; ++k) {
                long rows = 0, answers = 0;
                for (std::size_t c = 0; c < 3; ++c) rows += confusion[k][c];
                for (std::size_t t = 0; t < 2; ++t) answers += confusion[t][k];
                expected += std::string(metric) == "macro_f1" ? 2.0 * confusion[k][k] / double(rows + answers)
                                                              : double(confusion[k][k]) / double(rows);
            }
            EXPECT_NEAR(value, expected / 2, 1e-12) << cell.text;
            EXPECT_EQ(jsonField(evaluated.out, "accuracy"), cell.accuracy);
        }
        std::vector<std::string> text = grid;
        text.insert(text.end(), {"--metric", metric});
        const ToolResult shown = run(text);
        ASSERT_EQ(shown.status, 0) << shown.err;
        EXPECT_NE(shown.out.find(std::string(" accuracy ") + metric + " "), std::string::npos) << shown.out;
        EXPECT_NE(fieldOf(shown.out, "Best").find(std::string(", ") + metric + " "), std::string::npos) << shown.out;
    }
}

// With --max-seconds, networks that would start after the limit do not run, and their settings
// say so; the settings that finished are ranked as ever.
TEST_F(Tune, SettingsLeftByTheTimeLimitAreListedAsNotRun) {
    // One thread: the single-pass setting runs first, then the long one starts its first fold
    // before the limit and its second after it.
    const std::vector<std::string> args = {"tune", irisPath(), "--models", "fuzzy", "--rhobar", "0", "--epochs",
                                           "1,100000", "--folds", "2", "--threads", "1", "--max-seconds", "0.2", "-q"};
    std::vector<std::string> json = args;
    json.insert(json.end(), {"--format", "json"});
    const ToolResult tuned = run(json);
    ASSERT_EQ(tuned.status, 0) << tuned.err;
    const std::vector<GridEntry> grid = gridOf(tuned.out);
    ASSERT_EQ(grid.size(), 2u) << tuned.out;
    EXPECT_EQ(jsonField(grid[0].text, "epochs"), "1");
    EXPECT_NE(grid[0].accuracy, "null");
    EXPECT_EQ(jsonField(grid[1].text, "epochs"), "100000");
    EXPECT_EQ(grid[1].accuracy, "null");
    EXPECT_EQ(jsonField(grid[1].text, "not_run"), "true");
    EXPECT_EQ(jsonField(tuned.out, "max_seconds"), "0.2");
    const ToolResult text = run(args);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find(" 100000 not run\n"), std::string::npos) << text.out;
    EXPECT_EQ(fieldOf(text.out, "Not run"), "1 setting: --max-seconds 0.2 passed before their networks started");
}

// A setting whose network runs out of nodes fails alone: the others are ranked and the run
// ends well. (Slow: a network must fill its 20000 nodes.)
TEST_F(Tune, ASettingOutOfNodesFailsAloneAndTheOthersGoOn) {
    // 100 distinct values, low and high apart: at vigilance 1 each fold's 50 training rows need a
    // node each, past the cap of 10; at vigilance 0 a few nodes do.
    std::string data = "x,label\n";
    for (int n = 0; n < 100; ++n) {
        const int x = (n * 37) % 100;
        data += std::to_string(x) + "," + (x < 50 ? "low" : "high") + "\n";
    }
    write("many.csv", data);
    const std::vector<std::string> args = {"tune", "many.csv", "--models", "fuzzy", "--rhobar", "1,0", "--folds",
                                           "2", "--max-nodes", "10", "-q"};
    std::vector<std::string> json = args;
    json.insert(json.end(), {"--format", "json"});
    const ToolResult tuned = run(json);
    ASSERT_EQ(tuned.status, 0) << tuned.err;
    const std::vector<GridEntry> grid = gridOf(tuned.out);
    ASSERT_EQ(grid.size(), 2u) << tuned.out;
    EXPECT_EQ(grid[0].rhobar, "0");
    EXPECT_NE(grid[0].accuracy, "null");
    EXPECT_EQ(grid[1].rhobar, "1");
    EXPECT_EQ(grid[1].accuracy, "null");
    const std::string error = jsonField(grid[1].text, "error");
    EXPECT_EQ(error.rfind("\"many.csv: training stopped at data row ", 0), 0u) << error;
    EXPECT_NE(tuned.out.find("committed 10 nodes, its cap; raise --max-nodes or lower --rhobar\""), std::string::npos)
        << tuned.out;
    const ToolResult text = run(args);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("failed: out of nodes"), std::string::npos) << text.out;
}

}  // namespace
