// What eval and test report beyond the accuracy: out-of-fold predictions, the confusion matrix
// of many classes, and warnings about the training data.
#include <algorithm>

#include "tool_fixture.h"

namespace {

class EvalResults : public ToolTest {};

// Each row's out-of-fold prediction is what a model trained on the other folds predicts for
// it. Rows alternate between two classes of eight rows each, so with two folds the deal puts
// rows 0, 1, 4, 5, ... in fold 0 and rows 2, 3, 6, 7, ... in fold 1.
TEST_F(EvalResults, PredictionsAreThoseOfTheOtherFoldsModels) {
    const std::string header = "x,y,label\n";
    std::vector<std::string> rows;
    // 5 and 11 share no factor with 16, so x and y each take every value from 0 to 15 once and no
    // two rows are alike. For n = 3, x is 15 % 16 = 15 and y is 33 % 16 = 1, which gives the row
    // 15,1,b.
    for (int n = 0; n < 16; ++n) {
        const int x = (n * 5) % 16;
        const int y = (n * 11) % 16;
        rows.push_back(std::to_string(x) + "," + std::to_string(y) + "," + (n % 2 ? "b" : "a"));
    }
    std::string all = header;
    std::string folds[2] = {header, header};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        all += rows[r] + "\n";
        // Rows are appended in their original order, so each fold file, with four rows of each
        // class, keeps the sequence of the whole data. This split has to repeat the deal that eval
        // makes.
        folds[r % 4 < 2 ? 0 : 1] += rows[r] + "\n";
    }
    write("all.csv", all);
    std::vector<std::string> expected(rows.size());
    // Fold k is tested by a model trained on fold 1 - k. The files are overwritten in the second
    // round, so the predictions are read before it starts.
    for (int k = 0; k < 2; ++k) {
        write("test.csv", folds[k]);
        write("train.csv", folds[1 - k]);
        ASSERT_EQ(run({"train", "train.csv", "-o", "m.model"}).status, 0);
        ASSERT_EQ(run({"test", "m.model", "test.csv", "--predictions", "p.txt"}).status, 0);
        const std::vector<std::string> predicted = linesOf(read("p.txt"));
        std::size_t next = 0;
        for (std::size_t r = 0; r < rows.size(); ++r)
            if ((r % 4 < 2 ? 0 : 1) == k) expected[r] = predicted.at(next++);
    }
    const ToolResult eval = run({"eval", "all.csv", "--folds", "2", "--predictions", "oof.txt"});
    ASSERT_EQ(eval.status, 0) << eval.err;
    // eval must list its predictions in the order of the data rows, not fold by fold.
    EXPECT_EQ(linesOf(read("oof.txt")), expected);
    long correct = 0;
    // Even rows are labelled a and odd rows b, as when the rows were made, so the accuracy is
    // counted here independently of eval.
    for (std::size_t r = 0; r < rows.size(); ++r) correct += expected[r] == (r % 2 ? "b" : "a");
    EXPECT_NE(fieldOf(eval.out, "Accuracy").find("(" + std::to_string(correct) + "/16)"), std::string::npos)
        << eval.out;
}

TEST_F(EvalResults, TheTextConfusionMatrixStopsAtThirtyClasses) {
    // The two sides of the limit: 30 classes still print the matrix, 31 print the notice instead.
    for (const int classes : {30, 31}) {
        std::string data = "x,label\n";
        for (int k = 0; k < classes; ++k)
            for (int copy = 0; copy < 2; ++copy) data += std::to_string(k) + ",c" + std::to_string(k) + "\n";
        // Each class has two rows, as many as there are folds, so no class is smaller than the
        // number of folds.
        write("d.csv", data);
        ASSERT_EQ(run({"train", "d.csv", "-o", "m.model"}).status, 0);
        const ToolResult text = run({"test", "m.model", "d.csv"});
        const ToolResult eval = run({"eval", "d.csv", "--folds", "2"});
        const ToolResult json = run({"eval", "d.csv", "--folds", "2", "--format", "json"});
        ASSERT_EQ(text.status + eval.status + json.status, 0) << text.err << eval.err << json.err;
        const bool shown = classes <= 30;
        for (const std::string& out : {text.out, eval.out}) {
            EXPECT_EQ(out.find("Confusion matrix (rows: true class") != std::string::npos, shown) << out;
            EXPECT_EQ(out.find("Confusion matrix not shown: 31 classes, more than 30 (--format json gives it)\n") !=
                          std::string::npos,
                      !shown)
                << out;
        }
        // JSON gives the matrix for both class counts. The text is cut just before the first "]]",
        // which closes the last row and the matrix together.
        const std::size_t start = json.out.find("\"confusion\":[");
        ASSERT_NE(start, std::string::npos) << json.out;
        const std::string matrix = json.out.substr(start, json.out.find("]]", start) - start);
        // One opening bracket for the matrix and one for each row: 31 brackets for 30 classes, 32
        // for 31.
        EXPECT_EQ(std::count(matrix.begin(), matrix.end(), '['), classes + 1) << classes;
    }
}

struct WarningCase {
    const char* name;
    std::string data;
    std::vector<std::string> args;
    std::string warning;  // the whole of standard error; the command still succeeds
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// WarningCase.
void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// base beside the one from ToolTest.
class DataWarnings : public ToolTest, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(DataWarnings, AreOneLineOnStandardErrorAndTheCommandGoesOn) {
    const WarningCase& c = GetParam();
    write("d.csv", c.data);
    const ToolResult result = run(c.args);
    EXPECT_EQ(result.status, 0) << result.err;
    // Comparing all of standard error also catches extra warnings, and the case with an empty
    // warning demands silence.
    EXPECT_EQ(result.err, c.warning);
    // The sign that the command finished its work depends on its name: train leaves a model, tune
    // reports Best, and eval reports Accuracy.
    if (c.args[0] == "train")
        EXPECT_TRUE(exists("m.model"));
    else
        EXPECT_NE(fieldOf(result.out, c.args[0] == "tune" ? "Best" : "Accuracy"), "") << result.out;
}

// Apart from the warning under test, the data gives no cause for others: in single_class, for
// example, x varies. Without a header, columns are named by position from 1. The tune case expects
// two warnings in a fixed order, constant feature first, and shows that -q does not silence them.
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
};
// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Data, DataWarnings, ::testing::ValuesIn(kWarningCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
