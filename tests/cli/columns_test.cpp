// Feature columns chosen for training: the model keeps them with the label column, and `test`
// finds them again in other files by name, or by position in files without a header.
#include <regex>

#include "tool_fixture.h"

namespace {

// Rows whose class depends on the columns a and c; id and b are noise. The label sits between
// the features.
std::string wideCsv() {
    std::string text = "id,a,species,b,c\n";
    for (int n = 0; n < 40; ++n) {
        const double a = (n * 7 % 40) / 40.0;
        const double c = (n * 13 % 40) / 40.0;
        const char* species = a + c < 0.7 ? "low" : a > c ? "east" : "west";
        text += std::to_string(n) + "," + std::to_string(a) + "," + species + "," + std::to_string((n * 3) % 5) + "," +
                std::to_string(c) + "\n";
    }
    return text;
}

// The cells of each CSV line at the given columns, from 0, joined by commas.
std::string cut(const std::string& text, const std::vector<int>& columns) {
    std::string result;
    for (const std::string& line : linesOf(text)) {
        std::vector<std::string> cells;
        std::size_t start = 0;
        for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
            cells.push_back(line.substr(start, comma - start));
        cells.push_back(line.substr(start));
        for (std::size_t i = 0; i < columns.size(); ++i)
            result += (i ? "," : "") + cells[static_cast<std::size_t>(columns[i])];
        result += "\n";
    }
    return result;
}

class ColumnChoice : public ToolTest, public ::testing::WithParamInterface<std::vector<std::string>> {};

// However the columns a and c are chosen, the model is the one trained on a file of just those
// columns; test then finds them by name in a file that holds them among others, without --label.
TEST_P(ColumnChoice, TrainsAsOnACutFileAndTestFindsTheColumnsByName) {
    const std::string wide = wideCsv();
    write("wide.csv", wide);
    write("cut.csv", cut(wide, {1, 4, 2}));
    write("shuffled.csv", cut(wide, {3, 1, 0, 4, 2}));  // b,a,id,c,species
    write("plain.csv", cut(wide, {1, 4, 2}).substr(std::string("a,c,species\n").size()));
    ASSERT_EQ(run({"train", "cut.csv", "-o", "cut.model"}).status, 0);
    ASSERT_EQ(run({"test", "cut.model", "cut.csv", "--predictions", "expected.txt"}).status, 0);

    std::vector<std::string> args = {"train", "wide.csv", "-o", "m.model", "--label", "species"};
    args.insert(args.end(), GetParam().begin(), GetParam().end());
    const ToolResult trained = run(args);
    ASSERT_EQ(trained.status, 0) << trained.err;
    EXPECT_EQ(fieldOf(trained.out, "Features"), "2");
    const ToolResult info = run({"info", "m.model"});
    EXPECT_EQ(fieldOf(info.out, "Label column"), "species (column 3)");
    EXPECT_EQ(fieldOf(info.out, "Feature 1"), "a (column 2)");
    EXPECT_EQ(fieldOf(info.out, "Feature 2"), "c (column 5)");
    for (const char* data : {"wide.csv", "shuffled.csv", "plain.csv"}) {
        const ToolResult tested = run({"test", "m.model", data, "--predictions", "p.txt"});
        ASSERT_EQ(tested.status, 0) << data << ": " << tested.err;
        EXPECT_EQ(read("p.txt"), read("expected.txt")) << data;
        EXPECT_NE(fieldOf(tested.out, "Accuracy"), "") << data;  // the label column was found too
    }
    // A file without a header holds the columns of the training data, or just the features.
    write("headless.csv", wide.substr(wide.find('\n') + 1));
    write("features.csv", cut(wide, {1, 4}).substr(std::string("a,c\n").size()));
    for (const char* data : {"headless.csv", "features.csv"}) {
        const ToolResult tested = run({"test", "m.model", data, "--predictions", "p.txt"});
        ASSERT_EQ(tested.status, 0) << data << ": " << tested.err;
        EXPECT_EQ(read("p.txt"), read("expected.txt")) << data;
    }
}

INSTANTIATE_TEST_SUITE_P(Options, ColumnChoice,
                         ::testing::Values(std::vector<std::string>{"--features", "a,c"},
                                           std::vector<std::string>{"--features", "c,2"},
                                           std::vector<std::string>{"--ignore", "id,b"},
                                           std::vector<std::string>{"--ignore", "1", "--ignore", "4"},
                                           std::vector<std::string>{"--features", "2-3,5", "--delimiter", ","}),
                         [](const auto& info) { return "choice_" + std::to_string(info.index); });

class ChosenColumns : public ToolTest {};

TEST_F(ChosenColumns, EvalAndTuneTakeTheSameChoice) {
    const std::string wide = wideCsv();
    write("wide.csv", wide);
    write("cut.csv", cut(wide, {1, 4, 2}));
    const std::regex timing("\"(data|seconds|train_seconds_per_row|test_seconds_per_row)\":[^,}]*");
    for (const char* command : {"eval", "tune"}) {
        const ToolResult expected = run({command, "cut.csv", "--folds", "4", "--format", "json", "-q"});
        ASSERT_EQ(expected.status, 0) << expected.err;
        const ToolResult chosen =
            run({command, "wide.csv", "--folds", "4", "--format", "json", "-q", "--label", "3", "--ignore", "id,4"});
        ASSERT_EQ(chosen.status, 0) << chosen.err;
        EXPECT_NE(chosen.out.find("\"accuracy\""), std::string::npos) << chosen.out;
        EXPECT_EQ(std::regex_replace(chosen.out, timing, ""), std::regex_replace(expected.out, timing, ""))
            << command;
    }
}

// A model trained on every column of its file finds its features by name in any order among
// other columns, which it ignores with one note, and its label column by name.
TEST_F(ChosenColumns, TestFindsTheFeaturesOfEveryColumnModelsByNameAndIgnoresTheOthers) {
    const std::string wide = wideCsv();  // id,a,species,b,c
    write("cut.csv", cut(wide, {1, 4, 2}));
    ASSERT_EQ(run({"train", "cut.csv", "-o", "cut.model"}).status, 0);
    ASSERT_EQ(run({"test", "cut.model", "cut.csv", "--predictions", "expected.txt"}).status, 0);
    struct Case {
        std::vector<int> columns;  // of wideCsv, from 0
        std::string note;
        bool labelled;
    };
    const std::string note = "artmap: note: d.csv: ignored the ";
    for (const Case& c : {Case{{4, 1, 2}, "", true},
                          Case{{2, 0, 4, 1}, note + "column id, which is not a feature of cut.model\n", true},
                          Case{{3, 1, 0, 4, 2}, note + "columns b, id, which are not features of cut.model\n", true},
                          Case{{0, 4, 1}, note + "column id, which is not a feature of cut.model\n", false}}) {
        write("d.csv", cut(wide, c.columns));
        const ToolResult tested = run({"test", "cut.model", "d.csv", "--predictions", "p.txt", "-q"});
        const std::string header = linesOf(read("d.csv"))[0];
        ASSERT_EQ(tested.status, 0) << header << ": " << tested.err;
        EXPECT_EQ(tested.err, c.note) << header;
        EXPECT_EQ(read("p.txt"), read("expected.txt")) << header;
        EXPECT_EQ(fieldOf(tested.out, "Accuracy") != "", c.labelled) << header;
    }
}

// LIBSVM data: the chosen indices are kept, and test picks them from data with the training
// data's indices.
// Training resumed with --init reads the data by the model's columns, found by name, and the
// model keeps them: it continues as a model of the cut file continues on that file.
TEST_F(ChosenColumns, ResumedTrainingFindsAndKeepsTheModelsColumns) {
    const std::string wide = wideCsv();
    write("wide.csv", wide);
    write("cut.csv", cut(wide, {1, 4, 2}));
    write("shuffled.csv", cut(wide, {3, 1, 0, 4, 2}));  // b,a,id,c,species
    ASSERT_EQ(run({"train", "cut.csv", "-o", "cut.model", "--rhobar", "0.9"}).status, 0);
    ASSERT_EQ(run({"train", "cut.csv", "--init", "cut.model", "-o", "cut-resumed.model"}).status, 0);
    ASSERT_EQ(run({"test", "cut-resumed.model", "cut.csv", "--predictions", "expected.txt"}).status, 0);

    ASSERT_EQ(run({"train", "wide.csv", "-o", "m.model", "--label", "species", "--features", "a,c", "--rhobar", "0.9"})
                  .status,
              0);
    const ToolResult resumed = run({"train", "shuffled.csv", "--init", "m.model", "-o", "resumed.model"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(fieldOf(resumed.out, "Features"), "2");
    const ToolResult info = run({"info", "resumed.model"});
    EXPECT_EQ(fieldOf(info.out, "Feature 1"), "a (column 2)");
    EXPECT_EQ(fieldOf(info.out, "Feature 2"), "c (column 5)");
    ASSERT_EQ(run({"test", "resumed.model", "wide.csv", "--predictions", "resumed.txt"}).status, 0);
    EXPECT_EQ(read("resumed.txt"), read("expected.txt"));
}

TEST_F(ChosenColumns, LibsvmFeaturesAreChosenByIndex) {
    write("wide.libsvm", "a 1:0.1 2:7 3:0.2\nb 1:0.9 3:0.8\na 1:0.2 2:1 3:0.1\nb 2:4 3:0.9\n");
    write("cut.libsvm", "a 1:0.1 2:0.2\nb 1:0.9 2:0.8\na 1:0.2 2:0.1\nb 2:0.9\n");
    ASSERT_EQ(run({"train", "cut.libsvm", "-o", "cut.model"}).status, 0);
    ASSERT_EQ(run({"test", "cut.model", "cut.libsvm", "--predictions", "expected.txt"}).status, 0);
    const ToolResult trained = run({"train", "wide.libsvm", "-o", "m.model", "--ignore", "2"});
    ASSERT_EQ(trained.status, 0) << trained.err;
    EXPECT_EQ(fieldOf(trained.out, "Features"), "2");
    EXPECT_EQ(fieldOf(run({"info", "m.model"}).out, "Feature 2"), "feature index 3");
    const ToolResult tested = run({"test", "m.model", "wide.libsvm", "--predictions", "p.txt"});
    ASSERT_EQ(tested.status, 0) << tested.err;
    EXPECT_EQ(read("p.txt"), read("expected.txt"));
    write("beyond.libsvm", "a 1:0.1 4:0.5\n");
    const ToolResult beyond = run({"test", "m.model", "beyond.libsvm"});
    EXPECT_EQ(beyond.status, 1);
    EXPECT_EQ(beyond.err,
              "artmap: beyond.libsvm:1: item 3: feature index 4 is beyond the highest index of the model's training "
              "data, 3\n");
}

// A model file from before the columns were kept: no column lines, format version 1. It still
// loads and predicts as before, checking the data by its column count.
TEST_F(ChosenColumns, ModelFilesWithoutColumnsStillLoad) {
    write("d.csv", "x,y,label\n0.1,0.2,a\n0.8,0.9,b\n0.2,0.1,a\n0.7,0.6,b\n");
    ASSERT_EQ(run({"train", "d.csv", "-o", "m.model"}).status, 0);
    const std::string model = read("m.model");
    const std::regex columnLines("\n(columns|labelcolumn|feature) [^\n]*");
    const std::string old =
        std::regex_replace(std::regex_replace(model, columnLines, ""), std::regex("^artmap-model 3"), "artmap-model 1");
    ASSERT_NE(old, model);
    write("old.model", old);
    const ToolResult expected = run({"test", "m.model", "d.csv", "--predictions", "expected.txt"});
    ASSERT_EQ(expected.status, 0) << expected.err;
    write("renamed.csv", "p,q,label\n0.1,0.2,a\n0.8,0.9,b\n0.2,0.1,a\n0.7,0.6,b\n");
    const ToolResult tested = run({"test", "old.model", "renamed.csv", "--predictions", "p.txt"});
    ASSERT_EQ(tested.status, 0) << tested.err;
    EXPECT_EQ(read("p.txt"), read("expected.txt"));
    EXPECT_EQ(fieldOf(tested.out, "Accuracy"), fieldOf(expected.out, "Accuracy"));
    const ToolResult info = run({"info", "old.model"});
    EXPECT_EQ(fieldOf(info.out, "Format version"), "1");
    EXPECT_EQ(fieldOf(info.out, "Feature 1"), "");
}

}  // namespace
