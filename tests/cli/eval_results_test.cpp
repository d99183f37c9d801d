// What eval and test report beyond the accuracy: out-of-fold predictions, the confusion matrix
// of many classes, and warnings about the training data.
#include <algorithm>

#include "tool_fixture.h"

namespace {

// Runs the tool's train, test, eval and tune commands on small generated CSV files and checks the
// prediction files, reports and warnings they produce. A test writes its input with write, starts
// a command with run, then compares the returned status, out and err, or the files the command
// left, with what it expects. Where a test calls train and then test, the order matters, because
// m.model carries the result from one to the other. The fixed cases use EvalResults; the warnings
// are a table of WarningCase entries, each run once through DataWarnings.
class EvalResults : public ToolTest {};

// Each row's out-of-fold prediction is what a model trained on the other folds predicts for
// it. Rows alternate between two classes of eight rows each, so with two folds the deal puts
// rows 0, 1, 4, 5, ... in fold 0 and rows 2, 3, 6, 7, ... in fold 1.
TEST_F(EvalResults, PredictionsAreThoseOfTheOtherFoldsModels) {
    const std::string header = "x,y,label\n";
    std::vector<std::string> rows;
    // Multiplying by 5 and by 11, both odd, modulo 16 makes x and y each take every value from 0
    // to 15 once, in mixed order: n = 3 gives the row 15,1,b. No two rows share their features, so
    // no held-out row also occurs in the training fold.
    for (int n = 0; n < 16; ++n) {
        const int x = (n * 5) % 16;
        const int y = (n * 11) % 16;
        rows.push_back(std::to_string(x) + "," + std::to_string(y) + "," + (n % 2 ? "b" : "a"));
    }
    std::string all = header;
    std::string folds[2] = {header, header};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        all += rows[r] + "\n";
        // This has to repeat eval's own deal, or the models trained below would not be the ones
        // eval trains. Both folds get four rows of each class. Their x ranges differ, 0 to 13 in
        // fold 0 and 2 to 15 in fold 1, so a range taken over all rows would not be the one a
        // single fold gives.
        folds[r % 4 < 2 ? 0 : 1] += rows[r] + "\n";
    }
    write("all.csv", all);
    std::vector<std::string> expected(rows.size());
    for (int k = 0; k < 2; ++k) {
        write("test.csv", folds[k]);
        // The model for fold k learns from the other fold only; swapping the two files would
        // compare answers on rows the model has already seen.
        write("train.csv", folds[1 - k]);
        ASSERT_EQ(run({"train", "train.csv", "-o", "m.model"}).status, 0);
        ASSERT_EQ(run({"test", "m.model", "test.csv", "--predictions", "p.txt"}).status, 0);
        const std::vector<std::string> predicted = linesOf(read("p.txt"));
        // p.txt has one line for each row of fold k, in file order, so next counts within the fold
        // while r counts over all rows. For k = 1 the first line belongs to row 2, the second to
        // row 3 and the third to row 6. A file with too few lines makes at() throw.
        std::size_t next = 0;
        for (std::size_t r = 0; r < rows.size(); ++r)
            if ((r % 4 < 2 ? 0 : 1) == k) expected[r] = predicted.at(next++);
    }
    const ToolResult eval = run({"eval", "all.csv", "--folds", "2", "--predictions", "oof.txt"});
    ASSERT_EQ(eval.status, 0) << eval.err;
    EXPECT_EQ(linesOf(read("oof.txt")), expected);
    long correct = 0;
    // Odd rows have the label b, as set when the rows were built, so the accuracy is recomputed
    // from the expected predictions and not read from eval's file.
    for (std::size_t r = 0; r < rows.size(); ++r) correct += expected[r] == (r % 2 ? "b" : "a");
    EXPECT_NE(fieldOf(eval.out, "Accuracy").find("(" + std::to_string(correct) + "/16)"), std::string::npos)
        << eval.out;
}

// Rows with no answer are written as a token that data frames read as missing, not as blank
// lines, which they skip.
TEST_F(EvalResults, RowsWithNoAnswerAreWrittenAsTheNoAnswerLabel) {
    write("d.csv", "x,y,label\n0.1,0.2,a\n0.8,0.9,b\n0.2,0.1,a\n0.9,0.8,b\n");
    // With both vigilances this high a node answers only for points practically equal to a
    // training row.
    ASSERT_EQ(run({"train", "d.csv", "-o", "m.model", "--rhobar", "1", "--rhobar-test", "0.99", "-q"}).status, 0);
    // The first row repeats a training row and gets a; the second lies far from all four and gets
    // no answer.
    write("t.csv", "x,y\n0.1,0.2\n0.5,0.5\n");
    ASSERT_EQ(run({"test", "m.model", "t.csv", "--predictions", "p.txt"}).status, 0);
    EXPECT_EQ(read("p.txt"), "a\nNA\n");
    ASSERT_EQ(run({"test", "m.model", "t.csv", "--predictions", "p.txt", "--no-answer-label", "?"}).status, 0);
    EXPECT_EQ(read("p.txt"), "a\n?\n");
    // The four rows all differ, so at a test vigilance of 1 no held-out row matches anything
    // learned from the other fold.
    ASSERT_EQ(run({"eval", "d.csv", "--folds", "2", "--rhobar-test", "1", "--predictions", "oof.txt"}).status, 0);
    EXPECT_EQ(read("oof.txt"), "NA\nNA\nNA\nNA\n");
    // A label that is also a class's would make the file ambiguous.
    const ToolResult clash = run({"test", "m.model", "t.csv", "--predictions", "p.txt", "--no-answer-label", "b"});
    EXPECT_EQ(clash.status, 2);
    EXPECT_EQ(clash.err, "artmap: --no-answer-label b: m.model has a class of that label; choose another text for "
                         "rows with no answer\n");
}

// Labels that are not UTF-8 (a Latin-1 file) still give valid JSON: each byte that is not valid
// UTF-8 is read as Latin-1; valid UTF-8 passes unchanged.
TEST_F(EvalResults, JsonStaysValidForLabelsThatAreNotUtf8) {
    // A \x escape takes in every hex digit that follows. Here a t, a comma or a backslash ends
    // each one; a letter from a to f straight after it would need a split literal.
    write("d.csv", "x,label\n0.1,caf\xe9\n0.9,\xc3\xa9t\xc3\xa9\n0.2,\xed\xa0\x80\n");
    ASSERT_EQ(run({"train", "d.csv", "-o", "m.model", "-q"}).status, 0);
    const ToolResult json = run({"test", "m.model", "d.csv", "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    // The labels in byte order; an encoded surrogate is not valid UTF-8, so byte by byte.
    EXPECT_NE(json.out.find("\"labels\":[\"caf\\u00e9\",\"\xc3\xa9t\xc3\xa9\",\"\\u00ed\\u00a0\\u0080\"]"),
              std::string::npos)
        << json.out;
}

// Columns line up on a terminal whatever the labels' scripts: by the columns each character
// takes, not by its bytes.
TEST_F(EvalResults, TheConfusionMatrixAlignsLabelsByTheirDisplayWidth) {
    // The first label takes 5 bytes but 3 columns, the second 6 bytes but 4 columns. The label
    // column is therefore 4 wide and each count column 6, two spaces included.
    write("d.csv", "x,label\n0.1,\xc3\xa9t\xc3\xa9\n0.9,\xe6\x97\xa5\xe6\x9c\xac\n");
    ASSERT_EQ(run({"train", "d.csv", "-o", "m.model", "-q"}).status, 0);
    const ToolResult text = run({"test", "m.model", "d.csv"});
    ASSERT_EQ(text.status, 0) << text.err;
    // The text is taken through to the end of the output, so the comparison also requires the
    // matrix to come last. Without the heading, substr throws.
    const std::string matrix = text.out.substr(text.out.find("Confusion matrix"));
    EXPECT_EQ(matrix,
              "Confusion matrix (rows: true class, columns: predicted class, none: no answer)\n"
              "       \xc3\xa9t\xc3\xa9  \xe6\x97\xa5\xe6\x9c\xac  none\n"
              "\xc3\xa9t\xc3\xa9      1     0     0\n"
              "\xe6\x97\xa5\xe6\x9c\xac     0     1     0\n");
}

// The sizes 30 and 31 test both sides of the limit, and JSON must hold the full matrix for both.
TEST_F(EvalResults, TheTextConfusionMatrixStopsAtThirtyClasses) {
    for (const int classes : {30, 31}) {
        std::string data = "x,label\n";
        for (int k = 0; k < classes; ++k)
            for (int copy = 0; copy < 2; ++copy) data += std::to_string(k) + ",c" + std::to_string(k) + "\n";
        write("d.csv", data);
        ASSERT_EQ(run({"train", "d.csv", "-o", "m.model"}).status, 0);
        const ToolResult text = run({"test", "m.model", "d.csv"});
        const ToolResult eval = run({"eval", "d.csv", "--folds", "2"});
        const ToolResult json = run({"eval", "d.csv", "--folds", "2", "--format", "json"});
        ASSERT_EQ(text.status + eval.status + json.status, 0) << text.err << eval.err << json.err;
        // The message expected below has 31 written into it, which works because 31 is the only
        // size here over the limit.
        const bool shown = classes <= 30;
        for (const std::string& out : {text.out, eval.out}) {
            EXPECT_EQ(out.find("Confusion matrix (rows: true class") != std::string::npos, shown) << out;
            EXPECT_EQ(out.find("Confusion matrix not shown: 31 classes, more than 30 (--format json gives it)\n") !=
                          std::string::npos,
                      !shown)
                << out;
        }
        const std::size_t start = json.out.find("\"confusion\":[");
        ASSERT_NE(start, std::string::npos) << json.out;
        const std::string matrix = json.out.substr(start, json.out.find("]]", start) - start);
        // The cut stops before the closing brackets, leaving one opening bracket for the matrix
        // and one per row: 31 classes give 32.
        EXPECT_EQ(std::count(matrix.begin(), matrix.end(), '['), classes + 1) << classes;
    }
}

struct WarningCase {
    const char* name;
    std::string data;
    // The first element must be the command's name, since the test picks its final check by it; a
    // train case must also write m.model.
    std::vector<std::string> args;
    std::string warning;  // the whole of standard error; the command still succeeds
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WarningCase.
void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.name; }

// ToolTest already brings in the testing::Test base, so only the parameter interface is added;
// TestWithParam would bring a second one.
class DataWarnings : public ToolTest, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(DataWarnings, AreOneLineOnStandardErrorAndTheCommandGoesOn) {
    const WarningCase& c = GetParam();
    write("d.csv", c.data);
    const ToolResult result = run(c.args);
    EXPECT_EQ(result.status, 0) << result.err;
    // The whole text is compared, so an unexpected extra warning fails too, as does a change in
    // their order.
    EXPECT_EQ(result.err, c.warning);
    if (c.args[0] == "train")
        EXPECT_TRUE(exists("m.model"));
    else
        EXPECT_NE(fieldOf(result.out, c.args[0] == "tune" ? "Best" : "Accuracy"), "") << result.out;
}

// Each data set must trigger just the warnings listed with it. In tune_rows_dropped, three rows of
// a and two of b remain for two folds, so no class is too small. The tune cases pass -q and still
// expect their warnings.
const WarningCase kWarningCases[] = {
    {"none", "x,y,label\n0.1,0.5,a\n0.8,0.6,b\n0.2,0.4,a\n0.9,0.7,b\n", {"eval", "d.csv", "--folds", "2"}, ""},
    {"constant_feature",
     "x,y,label\n0.1,0.5,a\n0.8,0.5,b\n",
     {"train", "d.csv", "-o", "m.model"},
     "artmap: warning: d.csv: a feature is constant in the training rows: y (0.5); it tells the classes nothing, and "
     "other data's values of it have no range to be scaled into\n"},
    {"constant_features_without_header",
     "0.5,1,0.1,a\n0.5,1,0.9,b\n",
     {"train", "d.csv", "-o", "m.model", "--no-scale"},
     "artmap: warning: d.csv: 2 features are constant in the training rows: column 1 (0.5), column 2 (1); they tell "
     "the classes nothing, and other data's values of them have no range to be scaled into\n"},
    {"single_class",
     "x,label\n0.1,a\n0.2,a\n",
     {"train", "d.csv", "-o", "m.model"},
     "artmap: warning: d.csv: every row has the label a, so the model can only answer a\n"},
    {"class_smaller_than_the_folds",
     "x,label\n0.1,a\n0.2,a\n0.3,a\n0.9,b\n0.4,a\n0.8,b\n",
     {"eval", "d.csv", "--folds", "3"},
     "artmap: warning: d.csv: class b (2 rows) has fewer rows than the 3 folds, so some folds test none of it\n"},
    {"classes_smaller_than_the_folds",
     "x,label\n0.1,a\n0.2,a\n0.3,a\n0.9,b\n0.4,a\n0.5,c\n",
     {"eval", "d.csv", "--folds", "3"},
     "artmap: warning: d.csv: classes b (1 row), c (1 row) have fewer rows than the 3 folds, so some folds test none "
     "of them\n"},
    {"tune_class_smaller_than_the_folds",
     "x,y,label\n0.1,0.5,a\n0.2,0.5,a\n0.3,0.5,a\n0.9,0.5,b\n0.4,0.5,a\n0.8,0.5,b\n",
     {"tune", "d.csv", "--folds", "3", "--models", "fuzzy", "--rhobar", "0,0.5", "-q"},
     "artmap: warning: d.csv: a feature is constant in the training rows: y (0.5); it tells the classes nothing, and "
     "other data's values of it have no range to be scaled into\n"
     "artmap: warning: d.csv: class b (2 rows) has fewer rows than the 3 folds, so some folds test none of it\n"},
    {"tune_rows_dropped",
     "x,y,label\n0.1,0.5,a\n0.2,0.6,a\n0.3,,a\n0.9,0.1,b\n0.4,0.2,a\n0.8,0.3,b\n",
     {"tune", "d.csv", "--folds", "2", "--models", "fuzzy", "--rhobar", "0,0.5", "--missing", "drop", "-q"},
     "artmap: warning: d.csv: 1 row with a missing value left out (--missing drop), the first at line 4, column 2\n"},
};
// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Data, DataWarnings, ::testing::ValuesIn(kWarningCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
