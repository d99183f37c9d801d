// The main path of every subcommand, run as a user would.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>

#include <artmap_version.h>

#include "picture.h"
#include "tool_fixture.h"

namespace {

// The percentage of "Accuracy = 93.3% (140/150)"; -1 when the line is missing.
double accuracyOf(const std::string& output) {
    // The match keeps iterators into the string it searched, so the field is held in a named local
    // that is still alive when match[1] is read.
    std::smatch match;
    const std::string line = fieldOf(output, "Accuracy");
    // regex_match has to cover the whole field, so "93.3% (140/150)" gives 93.3, while an empty
    // field or other wording gives -1. That value fails the callers' lower bounds instead of
    // passing unnoticed.
    return std::regex_match(line, match, std::regex(R"(([0-9.]+)% \(\d+/\d+\))")) ? std::stod(match[1]) : -1;
}

// Why no pseudo-terminal can be opened here (a container without /dev/pts); empty when one can.
std::string pseudoTerminalFault() {
    // O_NOCTTY keeps this terminal from becoming the controlling terminal of the test process,
    // which only probes it.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return std::string("posix_openpt: ") + std::strerror(errno);
    std::string fault;
    // The other side can be opened only after both calls succeed on the master, so they come
    // before ptsname and open. Each branch copies the text for errno at once, before a later call
    // can change it.
    if (grantpt(master) != 0 || unlockpt(master) != 0) {
        fault = std::string("grantpt/unlockpt: ") + std::strerror(errno);
    } else if (const char* name = ptsname(master); name == nullptr) {
        fault = std::string("ptsname: ") + std::strerror(errno);
    } else if (const int slave = open(name, O_RDWR | O_NOCTTY); slave < 0) {
        fault = std::string(name) + ": " + std::strerror(errno);
    } else {
        // Being able to open this side is the whole answer, so it is closed straight away and
        // fault stays empty.
        close(slave);
    }
    // Reached on success and on each failure after posix_openpt, so the master does not leak. The
    // message is already built, so close cannot alter it.
    close(master);
    return fault;
}

using Commands = ToolTest;

// Follows one model from training through its file to both output formats of info. The node count
// printed by train is the reference for the text and the JSON, so the test fixes no number of
// nodes.
TEST_F(Commands, TrainThenInfoShowsTheSavedModel) {
    // The alpha of 0.001 differs from the default of 0.01 that the help test expects, so finding
    // it in info shows that the model file carried it.
    const ToolResult trained =
        run({"train", irisPath(), "-o", "iris.model", "--model", "fuzzy", "--rhobar", "0.5", "--alpha", "0.001"});
    ASSERT_EQ(trained.status, 0) << trained.err;
    EXPECT_EQ(fieldOf(trained.out, "Rows"), "150");
    // Standard error is captured here and is not a terminal, so neither progress nor a note may
    // appear on it.
    EXPECT_EQ(trained.err, "");

    const ToolResult info = run({"info", "iris.model"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(fieldOf(info.out, "Features"), "4");
    EXPECT_EQ(fieldOf(info.out, "Classes"), "3");
    EXPECT_EQ(fieldOf(info.out, "Label 0"), "setosa");
    EXPECT_EQ(fieldOf(info.out, "Label 2"), "virginica");
    EXPECT_EQ(fieldOf(info.out, "Model"), "fuzzy");
    EXPECT_EQ(fieldOf(info.out, "RhoBar"), "0.5");
    EXPECT_EQ(fieldOf(info.out, "Alpha"), "0.001");
    EXPECT_EQ(fieldOf(info.out, "Feature 3 range"), "1 to 6.9");
    const std::string nodes = fieldOf(trained.out, "Committed nodes");
    EXPECT_EQ(fieldOf(info.out, "Committed nodes"), nodes);
    // The expected size is 16 bytes for each of the 4 features of each committed node, so 5 nodes
    // would make 320 bytes.
    EXPECT_EQ(fieldOf(info.out, "Memory"), std::to_string(16 * 4 * std::stoi(nodes)) + " bytes");

    const ToolResult json = run({"info", "iris.model", "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find(R"("labels":["setosa","versicolor","virginica"])"), std::string::npos) << json.out;
    // The JSON holds the node counts as an array. The closing bracket right after the number means
    // this model has exactly one entry.
    EXPECT_NE(json.out.find(R"("committed_nodes":[)" + nodes + "]"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find(R"("RhoBar":0.5)"), std::string::npos) << json.out;

    // The model file was renamed into place: no temporary file is left beside it.
    for (const auto& entry : std::filesystem::directory_iterator(dir())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "iris.model" || name == ".stdout" || name == ".stderr") << name;
    }
}

// Scores the training data, then predicts the same rows without their labels. Both runs must write
// the same predictions, which shows that the label column does not influence the answers.
TEST_F(Commands, TestScoresLabelledDataAndPredictsUnlabelledData) {
    ASSERT_EQ(run({"train", irisPath(), "-o", "iris.model", "--model", "fuzzy"}).status, 0);
    const ToolResult scored = run({"test", "iris.model", irisPath(), "--predictions", "p.txt"});
    ASSERT_EQ(scored.status, 0) << scored.err;
    EXPECT_GT(accuracyOf(scored.out), 90.0) << scored.out;
    EXPECT_NE(scored.out.find("Confusion matrix"), std::string::npos);
    // The predictions file holds one label per line in row order, so its first and last lines can
    // be compared with the setosa rows that open the data and the virginica rows that close it.
    const std::vector<std::string> predicted = linesOf(read("p.txt"));
    ASSERT_EQ(predicted.size(), 150u);
    EXPECT_EQ(predicted.front(), "setosa");
    EXPECT_EQ(predicted.back(), "virginica");

    // The same measurements without the species column.
    std::string unlabelled;
    // The label is the last column, so cutting at the last comma leaves the four measurements of
    // each line.
    for (const std::string& line : linesOf(readFile(irisPath()))) unlabelled += line.substr(0, line.rfind(',')) + "\n";
    write("measurements.csv", unlabelled);
    const ToolResult blind = run({"test", "iris.model", "measurements.csv", "--predictions", "q.txt"});
    ASSERT_EQ(blind.status, 0) << blind.err;
    // Without labels there is nothing to score, so the accuracy line must be absent rather than
    // zero.
    EXPECT_EQ(fieldOf(blind.out, "Accuracy"), "");
    EXPECT_EQ(read("q.txt"), read("p.txt"));
    // The class tallies and the unanswered rows must add up to the 150 rows. std::stol throws on
    // an empty field, so each of these lines has to be printed even when its count is zero.
    const long counted =
        std::stol(fieldOf(blind.out, "Predicted setosa")) + std::stol(fieldOf(blind.out, "Predicted versicolor")) +
        std::stol(fieldOf(blind.out, "Predicted virginica")) + std::stol(fieldOf(blind.out, "No answer"));
    EXPECT_EQ(counted, 150);

    const ToolResult json = run({"test", "iris.model", irisPath(), "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out.front(), '{');
    EXPECT_NE(json.out.find(R"("rows":150,"labelled":true)"), std::string::npos) << json.out;
    // The first cell counts the setosa rows that were predicted as setosa, so 50 means that none
    // of that class was missed.
    EXPECT_NE(json.out.find(R"("confusion":[[50,)"), std::string::npos) << json.out;
}

// Rows with a label the model never learned stay in the total and count as errors. Here both known
// rows are right and three labels are unseen, which gives 2/5, or 40.0%.
TEST_F(Commands, TestScoresUnseenLabelsAsWrong) {
    write("train.csv", "x,y,label\n0.1,0.2,a\n0.8,0.9,b\n0.2,0.1,a\n");
    ASSERT_EQ(run({"train", "train.csv", "-o", "m.model", "--model", "fuzzy", "--no-scale"}).status, 0);
    write("test.csv", "x,y,label\n0.1,0.2,a\n0.5,0.5,zebra\n0.9,0.9,b\n0.4,0.5,yak\n0.6,0.5,zebra\n");
    const ToolResult tested = run({"test", "m.model", "test.csv", "--predictions", "p.txt"});
    ASSERT_EQ(tested.status, 0) << tested.err;
    // The warning lists the labels in sorted order with their counts: yak comes before zebra
    // although zebra appears first in the file.
    EXPECT_EQ(tested.err,
              "artmap: warning: test.csv: 3 rows scored wrong, with labels the model has no class for: "
              "\"yak\" (1), \"zebra\" (2)\n");
    EXPECT_EQ(fieldOf(tested.out, "Rows"), "5");
    EXPECT_EQ(fieldOf(tested.out, "Accuracy"), "40.0% (2/5)");
    const std::vector<std::string> predicted = linesOf(read("p.txt"));
    ASSERT_EQ(predicted.size(), 5u);
    EXPECT_EQ(predicted[0], "a");
    EXPECT_EQ(predicted[2], "b");

    const ToolResult json = run({"test", "m.model", "test.csv", "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find(R"("accuracy":0.4,"correct":2)"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find(R"("unseen_labels":{"yak":1,"zebra":2})"), std::string::npos) << json.out;
}

// Training numbers the classes in sorted order, whatever order the rows come in: as numbers when
// every label is one, otherwise by their bytes; also with the label and the features chosen.
TEST_F(Commands, ClassesAreNumberedInSortedOrder) {
    // The second and third cases differ in one label. With -1 and 2.5 the values are compared as
    // numbers, so 2 precedes 10; a single x turns the whole set to byte order, where "10" precedes
    // "2". In the last case the capital B sorts before both small letters.
    const struct {
        const char* labels;  // one per row, in file order
        std::vector<std::string> classes;
    } cases[] = {
        {"pear apple fig", {"apple", "fig", "pear"}},
        {"10 2 -1 2.5", {"-1", "2", "2.5", "10"}},
        {"10 2 x", {"10", "2", "x"}},
        {"b B a", {"B", "a", "b"}},
    };
    for (const auto& c : cases) {
        std::istringstream labels(c.labels);
        std::string rows = "v,label\n";
        std::string chosenRows = "label,u,v\n";
        int n = 0;
        for (std::string label; labels >> label; ++n) {
            // The row number is the feature, so each label gets its own value and the file order
            // stays different from the sorted order.
            rows += std::to_string(n) + "," + label + "\n";
            // The same rows with the label in front and a constant column u, which --ignore drops.
            // For pear, apple, fig the first row is "pear,0,0".
            chosenRows += label + ",0," + std::to_string(n) + "\n";
        }
        write("d.csv", rows);
        write("chosen.csv", chosenRows);
        for (const std::vector<std::string>& train :
             {std::vector<std::string>{"train", "d.csv", "-o", "m.model"},
              {"train", "chosen.csv", "-o", "m.model", "--label", "1", "--ignore", "u"}}) {
            // Both runs write m.model, so a failure is traced to its data file by name.
            SCOPED_TRACE(train[1]);
            ASSERT_EQ(run(train).status, 0) << c.labels;
            const ToolResult info = run({"info", "m.model"});
            for (std::size_t k = 0; k < c.classes.size(); ++k)
                EXPECT_EQ(fieldOf(info.out, "Label " + std::to_string(k)), c.classes[k]) << c.labels;
            // One index past the last expected class must be empty, otherwise a surplus class
            // would go unnoticed.
            EXPECT_EQ(fieldOf(info.out, "Label " + std::to_string(c.classes.size())), "") << c.labels;
        }
    }
}

// A model file keeps its own class order: its label lines name the classes of its weights.
TEST_F(Commands, AModelFileKeepsItsOwnClassOrder) {
    write("d.csv", "x,label\n0.1,a\n0.9,b\n");
    ASSERT_EQ(run({"train", "d.csv", "-o", "m.model", "--model", "fuzzy"}).status, 0);
    std::string text = read("m.model");
    // The two label lines are searched as one block, which pins their order in the trained file
    // before they are swapped.
    const std::string trained = "\nlabel a\nlabel b\n";
    const std::size_t at = text.find(trained);
    ASSERT_NE(at, std::string::npos) << text;
    // Only the names change places and the weights stay as trained. The row at 0.1, learned as a,
    // must now be answered with b.
    write("swapped.model", text.replace(at, trained.size(), "\nlabel b\nlabel a\n"));
    const ToolResult tested = run({"test", "swapped.model", "d.csv", "--predictions", "p.txt"});
    ASSERT_EQ(tested.status, 0) << tested.err;
    EXPECT_EQ(read("p.txt"), "b\na\n");
    EXPECT_EQ(fieldOf(run({"info", "swapped.model"}).out, "Label 0"), "b");
}

// Covers the default folds, folds with voters and a shuffled order, and a single split. The checks
// rest on row counts, which are fixed by the data, and on a loose accuracy bound.
TEST_F(Commands, EvalCrossValidatesAndSplits) {
    const ToolResult folds = run({"eval", irisPath(), "--model", "fuzzy"});
    ASSERT_EQ(folds.status, 0) << folds.err;
    EXPECT_EQ(fieldOf(folds.out, "Evaluation"), "5-fold stratified cross-validation");
    EXPECT_GT(accuracyOf(folds.out), 85.0) << folds.out;
    EXPECT_NE(fieldOf(folds.out, "Fold accuracy"), "");
    EXPECT_NE(fieldOf(folds.out, "Train time"), "");
    EXPECT_NE(fieldOf(folds.out, "Committed nodes"), "");
    // Every row is tested once: the setosa row of the matrix holds its 50 rows.
    const std::vector<std::string> lines = linesOf(folds.out);
    // rfind with position 0 is a prefix test. The space after the name makes it match a table row
    // that starts with the class name.
    const auto setosa =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("setosa ", 0) == 0; });
    ASSERT_NE(setosa, lines.end()) << folds.out;
    // Skips the 6 letters of "setosa" and sums the integers that follow, until extraction fails at
    // the end of the row.
    std::istringstream cells(setosa->substr(6));
    long sum = 0;
    for (long count; cells >> count;) sum += count;
    EXPECT_EQ(sum, 50);

    const ToolResult json =
        run({"eval", irisPath(), "--folds", "3", "--voters", "3", "--shuffle", "5", "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find(R"("voters":3)"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find(R"("folds":3)"), std::string::npos) << json.out;
    // With three voters the count is still 150, so a row is counted once for the vote and not once
    // per voter.
    EXPECT_NE(json.out.find(R"("tested":150)"), std::string::npos) << json.out;
    // The pattern asks for exactly three numbers, one per fold, and allows for exponent notation.
    EXPECT_TRUE(std::regex_search(json.out, std::regex(R"("fold_accuracy":\[[0-9.e-]+,[0-9.e-]+,[0-9.e-]+\])")))
        << json.out;

    const ToolResult split = run({"eval", irisPath(), "--test-fraction", "0.2", "--format", "json"});
    ASSERT_EQ(split.status, 0) << split.err;
    // A fifth of 150 rows is 30. The split is stratified, so each of the three classes supplies
    // 10, and the first confusion cell shows all 10 setosa rows answered correctly.
    EXPECT_NE(split.out.find(R"("tested":30)"), std::string::npos) << split.out;
    EXPECT_NE(split.out.find(R"("confusion":[[10,)"), std::string::npos) << split.out;
}

// One feature and one class reach the singular forms in the data line. A quarter of the 4 rows
// leaves 1 row for testing, which does the same for the split line.
TEST_F(Commands, EvalCountsInTheSingular) {
    write("one.csv", "x,label\n0.1,a\n0.2,a\n0.3,a\n0.4,a\n");
    const ToolResult folds = run({"eval", "one.csv", "--folds", "2"});
    ASSERT_EQ(folds.status, 0) << folds.err;
    EXPECT_EQ(fieldOf(folds.out, "Data"), "one.csv (4 rows, 1 feature, 1 class)");
    const ToolResult split = run({"eval", "one.csv", "--test-fraction", "0.25"});
    ASSERT_EQ(split.status, 0) << split.err;
    EXPECT_EQ(fieldOf(split.out, "Evaluation"), "stratified split, 1 row for testing");
}

// The same shuffle seed must give the same row orders and so the same results. Two full JSON
// reports are compared, which covers fields that no other check names.
TEST_F(Commands, EvalOrdersAreReproducible) {
    const std::vector<std::string> args = {"eval", irisPath(), "--voters", "3", "--shuffle", "9", "--format", "json"};
    const ToolResult first = run(args);
    const ToolResult second = run(args);
    ASSERT_EQ(first.status, 0) << first.err;
    // Measured times differ between runs, so they are removed first. The pattern stops at the next
    // comma or brace and leaves the rest of the object in place.
    auto withoutTimes = [](const std::string& text) {
        return std::regex_replace(text, std::regex(R"("(train|test)_seconds_per_row":[^,}]+)"), "");
    };
    EXPECT_EQ(withoutTimes(first.out), withoutTimes(second.out));
}

// Follows a label with a comma and doubled quotes, and one with a backslash, through CSV, the
// model file, the predictions and JSON. CSV undoes the doubling and leaves the backslash as it is.
TEST_F(Commands, LabelsAreAnyStringsAndComeBackUnchanged) {
    write("labels.csv",
          "x,y,kind\n"
          "0.1,0.1,\"a \"\"quoted\"\", label\"\n"
          "0.9,0.9,back\\slash\n"
          "0.15,0.1,\"a \"\"quoted\"\", label\"\n"
          "0.85,0.9,back\\slash\n");
    ASSERT_EQ(run({"train", "labels.csv", "-o", "m.model", "--model", "fuzzy", "--rhobar", "0.9"}).status, 0);
    const ToolResult tested = run({"test", "m.model", "labels.csv", "--predictions", "p.txt"});
    ASSERT_EQ(tested.status, 0) << tested.err;
    EXPECT_EQ(fieldOf(tested.out, "Accuracy"), "100.0% (4/4)");
    // Predictions are written as the bare label, without CSV quoting, since each one has a line to
    // itself.
    EXPECT_EQ(read("p.txt"), "a \"quoted\", label\nback\\slash\na \"quoted\", label\nback\\slash\n");
    const ToolResult json = run({"info", "m.model", "--format", "json"});
    // JSON does escape: the inner quotes and the backslash each gain a backslash in the output.
    EXPECT_NE(json.out.find(R"("labels":["a \"quoted\", label","back\\slash"])"), std::string::npos) << json.out;
}

TEST_F(Commands, ReadsLibsvmFilesAndChosenLabelColumns) {
    // The rows leave out different indices, and the highest index, 3, sets the number of features
    // even though the third row names only index 1.
    write("d.svm", "+1 1:0.1 3:0.2\n-1 2:0.9 3:0.8\n+1 1:0.2\n-1 1:0.9 2:0.8 3:0.9\n");
    ASSERT_EQ(run({"train", "d.svm", "-o", "m.model", "--model", "fuzzy", "--no-scale"}).status, 0);
    const ToolResult info = run({"info", "m.model"});
    EXPECT_EQ(fieldOf(info.out, "Features"), "3");
    // The order shows a comparison as numbers: by bytes "+1" would come before "-1". The plus sign
    // also survives, so the label keeps its original text.
    EXPECT_EQ(fieldOf(info.out, "Label 0"), "-1");
    EXPECT_EQ(fieldOf(info.out, "Label 1"), "+1");
    EXPECT_EQ(fieldOf(info.out, "Scaling"), "none");
    const ToolResult tested = run({"test", "m.model", "d.svm"});
    EXPECT_EQ(fieldOf(tested.out, "Accuracy"), "100.0% (4/4)") << tested.out << tested.err;

    // The label first, named through the header; then the same file without a header.
    write("first.csv", "kind,x,y\nlow,0.1,0.2\nhigh,0.8,0.9\n");
    ASSERT_EQ(run({"train", "first.csv", "-o", "f.model", "--label", "kind"}).status, 0);
    // Classes are numbered in sorted order, so high is 0 and low is 1 although low comes first in
    // the file.
    EXPECT_EQ(fieldOf(run({"info", "f.model"}).out, "Label 1"), "low");
    write("bare.txt", "low,0.1,0.2\nhigh,0.8,0.9\n");
    // Without a header the label column can only be given by position, counted from 1. The input
    // format is stated because the name ends in .txt. Two rows in the result mean that the first
    // line was read as data.
    const ToolResult bare = run({"train", "bare.txt", "-o", "b.model", "--label", "1", "--format-in", "csv"});
    ASSERT_EQ(bare.status, 0) << bare.err;
    EXPECT_EQ(fieldOf(bare.out, "Rows"), "2");
}

// Only x separates the two sides, so the colour must change from left to right and stay the same
// from top to bottom. The samples are taken a pixel or two inside the edges of the map.
TEST_F(Commands, PlotDrawsTheRegionsOfATwoFeatureModel) {
    write("two.csv", "x,y,side\n0.1,0.5,left\n0.2,0.3,left\n0.8,0.6,right\n0.9,0.4,right\n");
    ASSERT_EQ(run({"train", "two.csv", "-o", "m.model", "--model", "fuzzy"}).status, 0);
    const ToolResult plotted = run({"plot", "m.model", "two.csv", "-o", "regions.png", "--size", "64"});
    ASSERT_EQ(plotted.status, 0) << plotted.err;
    // The picture holds more than the map, so mapOf cuts out the region first. Its size must agree
    // with the --size argument.
    const Picture picture = mapOf(readPng(path("regions.png")), 64);
    ASSERT_EQ(picture.width, 64);
    ASSERT_EQ(picture.height, 64);
    // The left and right edges belong to different classes.
    EXPECT_NE(picture.at(1, 2), picture.at(62, 2));
    EXPECT_EQ(picture.at(1, 2), picture.at(1, 61));
}

// Each of the four models has to produce a table row and a picture. The picture is judged by its
// layout and by the colours at five pixels, not by comparison with a stored image.
TEST_F(Commands, DemoTablesFourModelsAndDrawsTheCircle) {
    const ToolResult demo = run({"demo", "--out", "pictures", "--size", "60"});
    ASSERT_EQ(demo.status, 0) << demo.err;
    for (const std::string model : {"fuzzy", "default", "ic", "distrib"}) {
        SCOPED_TRACE(model);
        std::smatch row;
        // The leading newline ties the model name to the start of a table row. The first group is
        // the percentage; the next integer column is skipped and the second group takes the one
        // after it.
        ASSERT_TRUE(std::regex_search(demo.out, row, std::regex("\\n" + model + R"( +([0-9.]+)% +\d+ +(\d+) )")))
            << demo.out;
        EXPECT_GT(std::stod(row[1]), 80.0);
        EXPECT_GT(std::stoi(row[2]), 0);
        const Picture figure = readPng(path("pictures/circle-" + model + ".png"));
        // Only the presence of ink is checked, above the map for the title and to its right for
        // the legend, so fonts and wording can change. The 60 added to kMapLeft is the map size
        // passed to the demo.
        EXPECT_GT(figure.inkIn(0, 0, figure.width, kMapTop), 0) << "no title";
        EXPECT_GT(figure.inkIn(kMapLeft + 60, kMapTop, figure.width, kMapTop + 60), 0) << "no legend";
        const Picture picture = mapOf(figure, 60);
        ASSERT_EQ(picture.width, 60);
        // One class at the centre, the other in all four corners.
        const auto corner = picture.at(0, 0);
        EXPECT_EQ(picture.at(59, 0), corner);
        EXPECT_EQ(picture.at(0, 59), corner);
        EXPECT_EQ(picture.at(59, 59), corner);
        // The middle of a 60-pixel map is at 30, inside the circle, while the corners lie outside
        // it.
        EXPECT_NE(picture.at(30, 30), corner);
    }
}

TEST_F(Commands, HelpListsOptionsWithDefaultsAndExitStatuses) {
    const ToolResult help = run({"eval", "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* text :
         {"--folds", "--test-fraction", "--voters", "--rhobar", "--format", "--label", "Exit status"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    EXPECT_NE(help.out.find("(default 0.01)"), std::string::npos) << help.out;  // the library's alpha
    EXPECT_NE(run({"test", "--help"}).out.find("--voting hard|soft"), std::string::npos);

    const ToolResult version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    // The expected text is built from the version macros, so a new version number needs no change
    // here.
    EXPECT_EQ(version.out, "artmap " + std::to_string(ARTMAP_VERSION_MAJOR) + "." +
                               std::to_string(ARTMAP_VERSION_MINOR) + "." + std::to_string(ARTMAP_VERSION_PATCH) + "\n");
}

// In training x spans 0 to 10 and y is fixed at 3. A test value of -20 would scale to -2 and is
// clipped to 0, and 40 would scale to 4 and is clipped to 1.
TEST_F(Commands, ScalingClipsTestValuesAndSurvivesConstantFeatures) {
    write("train.csv", "x,y,size\n0,3,low\n2,3,low\n8,3,high\n10,3,high\n");
    ASSERT_EQ(run({"train", "train.csv", "-o", "m.model", "--model", "fuzzy"}).status, 0);
    // The constant feature has a range of width zero, which scaling must handle without dividing
    // by it.
    EXPECT_EQ(fieldOf(run({"info", "m.model"}).out, "Feature 2 range"), "3 to 3");
    // Far outside the training range in x, and off the constant y.
    write("test.csv", "x,y\n-20,3\n40,3\n1,100\n9,-100\n");
    const ToolResult tested = run({"test", "m.model", "test.csv", "--predictions", "p.txt"});
    ASSERT_EQ(tested.status, 0) << tested.err;
    // The last two rows are far off in y, yet x alone decides them: 1 is low and 9 is high.
    EXPECT_EQ(read("p.txt"), "low\nhigh\nlow\nhigh\n");
}

// Quantile scaling: the model file keeps each feature's quantiles, test scales with them, and a
// resumed model keeps its scaling.
TEST_F(Commands, QuantileScalingTravelsInTheModelFile) {
    // An outlier in x that min-max would squeeze the other rows under.
    write("train.csv", "x,size\n1,low\n2,low\n3,high\n4,high\n1000,high\n");
    ASSERT_EQ(run({"train", "train.csv", "-o", "m.model", "--scale", "quantile", "--model", "fuzzy"}).status, 0);
    const std::string model = read("m.model");
    // Five distinct values give five quantiles, which are the sorted values themselves. Under
    // min-max the value 4 would scale to 3/999, about 0.003, almost on top of 1.
    EXPECT_NE(model.find("\nscaling quantile\nquantiles 5\nquantile 1 2 3 4 1000\n"), std::string::npos) << model;
    const ToolResult info = run({"info", "m.model"});
    EXPECT_EQ(fieldOf(info.out, "Scaling"), "quantile (5 quantiles per feature)");
    EXPECT_EQ(fieldOf(info.out, "Feature 1 range"), "1 to 1000");
    // 0 and 5000 lie beyond the outer quantiles and take the class at their end; 1.9 and 3.1 fall
    // between stored quantiles.
    write("test.csv", "x\n0\n1.9\n3.1\n5000\n");
    ASSERT_EQ(run({"test", "m.model", "test.csv", "--predictions", "p.txt"}).status, 0);
    EXPECT_EQ(read("p.txt"), "low\nlow\nhigh\nhigh\n");
    // Converting the scaling would give the stored weights a different meaning, so a conflicting
    // option is refused with status 2, whereas naming the model's own scaling is accepted below.
    const ToolResult resumed = run({"train", "train.csv", "--init", "m.model", "-o", "n.model", "--scale", "minmax"});
    EXPECT_EQ(resumed.status, 2);
    EXPECT_EQ(resumed.err, "artmap: --scale minmax contradicts m.model, which has scaling quantile; a resumed model "
                           "keeps its own scaling\n");
    EXPECT_EQ(run({"train", "train.csv", "--init", "m.model", "-o", "n.model", "--scale", "quantile"}).status, 0);
    // Although info prints "none" for an unscaled model, it is not a value that --scale takes,
    // with or without --no-scale.
    EXPECT_NE(run({"train", "train.csv", "-o", "x.model", "--scale", "none"}).status, 0);
    EXPECT_EQ(run({"train", "train.csv", "-o", "x.model", "--scale", "none", "--no-scale"}).status, 2);
}

// Floats near 1.7e9 lie 128 apart: values are read and scaled in double, so the differences
// under the offset decide the classes, and the model keeps the ranges exactly.
TEST_F(Commands, ALargeOffsetKeepsTheValuesUnderIt) {
    // As floats all four values would round to 1700000000 and the classes would merge. In double
    // the range is 7.5 wide, so 1700000002.5 scales to 1.25/7.5, about 0.17, and 1700000007 to
    // about 0.77.
    write("train.csv", "t,size\n1700000001.25,low\n1700000002.5,low\n1700000007,high\n1700000008.75,high\n");
    ASSERT_EQ(run({"train", "train.csv", "-o", "m.model", "--model", "fuzzy"}).status, 0);
    EXPECT_EQ(fieldOf(run({"info", "m.model"}).out, "Feature 1 range"), "1700000001.25 to 1700000008.75");
    write("test.csv", "t\n1700000001.5\n1700000008.5\n1700000002\n1700000007.5\n");
    const ToolResult tested = run({"test", "m.model", "test.csv", "--predictions", "p.txt"});
    ASSERT_EQ(tested.status, 0) << tested.err;
    EXPECT_EQ(read("p.txt"), "low\nhigh\nlow\nhigh\n");
}

// Files of format version 2 and before wrote the ranges as floats, and are read so: "0.1" there
// is the float nearest 0.1, which a double writes as 0.10000000149011612.
TEST_F(Commands, OlderModelFilesKeepTheirFloatRanges) {
    write("d.csv", "x,y,label\n0.1,0.3,a\n0.7,0.9,b\n0.2,0.4,a\n0.6,0.8,b\n");
    ASSERT_EQ(run({"train", "d.csv", "-o", "m.model"}).status, 0);
    const std::string model = read("m.model");
    // Fixes the exact text that the replacements below rely on. If the layout changed, they would
    // match nothing and the comparison would lose its point.
    ASSERT_NE(model.find("\nmin 0.1 0.3\nmax 0.7 0.9\n"), std::string::npos) << model;
    // Only the version number changes, so the same text "0.1" is now to be read as a float.
    write("old.model", std::regex_replace(model, std::regex("^artmap-model 3"), "artmap-model 2"));
    // This file stays at version 3 and spells out the doubles equal to those floats. Both files
    // must therefore scale the probe rows identically.
    write("widened.model", std::regex_replace(model, std::regex("\nmin 0.1 0.3\nmax 0.7 0.9\n"),
                                              "\nmin 0.10000000149011612 0.30000001192092896\n"
                                              "max 0.699999988079071 0.8999999761581421\n"));
    write("probe.csv", "x,y\n0.15,0.35\n0.4,0.6\n0.65,0.85\n0.1,0.9\n");
    for (const char* name : {"old", "widened"}) {
        const std::string file = std::string(name) + ".model";
        ASSERT_EQ(run({"test", file, "probe.csv", "--outputs", std::string(name) + ".txt"}).status, 0);
    }
    EXPECT_EQ(read("old.txt"), read("widened.txt"));
    // An old range is shown in its short form, 0.1, and not with the digits it has as a double.
    EXPECT_EQ(fieldOf(run({"info", "old.model"}).out, "Feature 1 range"), "0.1 to 0.7");
    // Training on writes the current format: the same ranges, now as doubles.
    ASSERT_EQ(run({"train", "d.csv", "--init", "old.model", "-o", "resaved.model"}).status, 0);
    // The data itself starts at 0.1, so the long number shows that the resumed model kept its
    // stored range instead of measuring the rows again.
    EXPECT_NE(read("resaved.model").find("\nmin 0.10000000149011612 0.30000001192092896\n"), std::string::npos);
}

// The piped run comes first because it needs no terminal, so its checks are made even where the
// rest of the test is skipped.
TEST_F(Commands, ProgressShowsOnlyOnATerminal) {
    std::string rows = "x,y,half\n";
    for (int n = 0; n < 6000; ++n)
        rows += std::to_string(n % 100) + "," + std::to_string(n % 7) + (n % 100 < 50 ? ",a\n" : ",b\n");
    write("big.csv", rows);
    const ToolResult piped = run({"train", "big.csv", "-o", "m.model"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");

    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
    // An installed script(1) still needs a pseudo-terminal, so this is probed separately and the
    // reason is put into the skip message.
    if (const std::string fault = pseudoTerminalFault(); !fault.empty())
        GTEST_SKIP() << "no pseudo-terminal can be opened for script(1): " << fault;
    const ToolResult shown = runOnTerminal({"train", "big.csv", "-o", "m.model"});
    EXPECT_EQ(shown.status, 0);
    // A terminal carries standard output and standard error as one stream, so the progress bar and
    // the final message are both looked for in out.
    EXPECT_NE(shown.out.find("/6000 rows"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("rows/s"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Saved m.model"), std::string::npos) << shown.out;
    // The same run on a terminal with -q must show no progress, so the option wins over the
    // terminal check.
    const ToolResult quiet = runOnTerminal({"train", "big.csv", "-o", "m.model", "-q"});
    EXPECT_EQ(quiet.out.find("rows/s"), std::string::npos) << quiet.out;
}

TEST_F(Commands, ProgressCountsTheRowsOfEveryThread) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
    std::string rows = "x,y,half\n";
    for (int n = 0; n < 1000; ++n)
        rows += std::to_string(n % 100) + "," + std::to_string(n % 7) + (n % 100 < 50 ? ",a\n" : ",b\n");
    write("big.csv", rows);
    // 4 folds train on 750 rows each, 2 voters, 200 passes: 1200000 rows of work on 3 threads.
    const ToolResult shown =
        runOnTerminal({"eval", "big.csv", "--folds", "4", "--voters", "2", "--epochs", "200", "--threads", "3"});
    ASSERT_EQ(shown.status, 0) << shown.out;
    // The captured stream keeps each redraw of the bar, so one run yields a series of "done/total
    // rows" readings.
    const std::regex bar(R"((\d+)/(\d+) rows)");
    long last = 0;
    int drawn = 0;
    // The iterator refers to shown.out and bar without copying them, so both have to outlive the
    // loop.
    for (std::sregex_iterator it(shown.out.begin(), shown.out.end(), bar), end; it != end; ++it, ++drawn) {
        const long done = std::stol((*it)[1]);
        EXPECT_EQ((*it)[2], "1200000");
        // Three threads add to one count, yet the drawn figure may never go back or pass the
        // total. Equal readings are allowed, since the bar can be redrawn without new rows.
        EXPECT_GE(done, last);
        EXPECT_LE(done, 1200000);
        last = done;
    }
    // Without a single reading the loop would check nothing and the test would pass empty.
    EXPECT_GT(drawn, 0) << shown.out;
}

}  // namespace
