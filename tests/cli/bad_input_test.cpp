// Every kind of bad input gets one line on standard error, naming the file, line and column
// where it applies, and exit status 1; misuse gets exit status 2.
#include <functional>
#include <regex>

#include "tool_fixture.h"

namespace {

// Two features, three labelled rows, and a model trained on them.
const char* const kGood = "x,y,label\n0.1,0.2,a\n0.8,0.9,b\n0.2,0.1,a\n";

// One refused command line and what the tool must answer. The tables below fill it by position, so
// the order of the fields is part of each entry: a field put in the middle would shift every
// entry.
struct BadCase {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters, digits and underscores, which is what GoogleTest accepts.
    const char* name;
    // Pairs of file name and content. Content that holds zero bytes, as in the gzip cases, must be
    // built as std::string with an explicit length, because a plain literal would end at its first
    // zero byte.
    std::vector<std::pair<std::string, std::string>> files;  // written before the run
    // Passed to the tool as separate arguments, so spaces, empty strings and control bytes need no
    // quoting.
    std::vector<std::string> args;
    // Also chooses how the message is compared: exactly for 1, as a part for anything else.
    int status;
    // For status 1 leave out the leading "artmap: " and the final line end; the test adds both.
    // For status 2 the text may begin and end anywhere in the output.
    std::string message;  // the whole of standard error (status 1) or a part of it (status 2)
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

// Gives each case its own freshly trained good.model and chosen.model, so that a case can name
// them without setting them up. The plain TEST_F tests further down share this fixture but have no
// parameter, so they must not call GetParam().
class BadInput : public ToolTest, public ::testing::WithParamInterface<BadCase> {
protected:
    // Runs before every single case. A failed ASSERT here makes GoogleTest skip the test body, so
    // a broken train command shows up as a set-up failure with the tool's own error text and not
    // as a wrong message.
    void SetUp() override {
        // This override hides the base version, which therefore has to be called, and before the
        // first write or run.
        ToolTest::SetUp();
        write("good.csv", kGood);
        // The model kind is spelled out because a resume case expects the words "which has model
        // fuzzy". The other settings stay at their defaults, and the cases that contradict alpha,
        // voters and scaling quote those defaults.
        const ToolResult trained = run({"train", "good.csv", "-o", "good.model", "--model", "fuzzy"});
        ASSERT_EQ(trained.status, 0) << trained.err;
        // The label stands third and an unused column fourth, so the columns the model keeps are
        // not simply all but the last.
        write("wide.csv", "x,y,label,w\n0.1,0.2,a,5\n0.3,0.4,b,6\n");
        // The model made here keeps x and y only. The chosen_column cases then offer it files
        // where y is absent or appears twice, and expect the message to name chosen.model.
        const ToolResult chosen = run({"train", "wide.csv", "-o", "chosen.model", "--ignore", "w", "--label", "label"});
        ASSERT_EQ(chosen.status, 0) << chosen.err;
    }
};

// Writes the files of the case, runs the tool once, then checks status, standard error and
// standard output. The checks are EXPECTs, so one run reports every mismatch together.
TEST_P(BadInput, FailsWithOneClearLine) {
    const BadCase& c = GetParam();
    // This comes after SetUp, so the models were trained before any file of the case existed.
    for (const auto& [name, text] : c.files) write(name, text);
    const ToolResult result = run(c.args);
    EXPECT_EQ(result.status, c.status) << result.err;
    // Failures on data must match to the last byte. A second line, a missing prefix or a wrong
    // line number all fail here, which is how "one line" is enforced.
    if (c.status == 1) {
        EXPECT_EQ(result.err, "artmap: " + c.message + "\n");
    } else {
        // Usage errors are matched loosely: some entries give only the word that must appear, such
        // as "xml" or "--speed", and leave the wording around it free.
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    // A refused command must print nothing, even one that asked for results on standard output, as
    // both_to_standard_output does. In the loop that follows, the cast to unsigned char matters
    // where char is signed: bytes from 0x80 up, as in UTF-8 text, would otherwise be negative and
    // count as below 0x20.
    EXPECT_EQ(result.out, "");
    // Nothing from the input may drive the terminal: no control byte but the line ends.
    for (const char ch : result.err)
        EXPECT_TRUE(ch == '\n' || (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7f))
            << "control byte " << int(ch) << " in " << result.err;
}

const BadCase kDataCases[] = {
    {"non_numeric_cell",
     {{"d.csv", "x,y,label\n0.1,0.2,a\n0.3,abc,b\n"}},
     {"train", "d.csv", "-o", "m.model"},
     1,
     "d.csv:3: column 2: not a number (abc)"},
    {"empty_cell",
     {{"d.csv", "x,y,label\n0.1,,a\n"}},
     {"train", "d.csv", "-o", "m.model"},
     1,
     "d.csv:2: column 2: empty cell; --missing drop leaves out rows with missing values"},
    {"ragged_row",
     {{"d.csv", "x,y,label\n0.1,0.2,a\n\n0.3,b\n"}},
     {"train", "d.csv", "-o", "m.model"},
     1,
     "d.csv:4: 2 columns, expected 3 as in line 1"},
    {"empty_file", {{"d.csv", ""}}, {"train", "d.csv", "-o", "m.model"}, 1, "d.csv: empty file"},
    {"header_only",
     {{"d.csv", "x,y,label\n"}},
     {"train", "d.csv", "-o", "m.model"},
     1,
     "d.csv: no data rows after the header"},
    {"one_column",
     {{"d.csv", "0.5\n"}},
     {"train", "d.csv", "-o", "m.model"},
     1,
     "d.csv:1: 1 column; training data needs features and a label column (the separator guessed from line 1 is "
     "',', which separates nothing there; set it with --delimiter)"},
    {"empty_label",
     {{"d.csv", "0.1,0.2,a\n0.3,0.4,\n"}},
     {"train", "d.csv", "-o", "m.model"},
     1,
     "d.csv:2: column 3: empty label; --missing drop leaves out rows with missing values"},
    {"unclosed_quote",
     {{"d.csv", "0.1,0.2,\"a\n"}},
     {"train", "d.csv", "-o", "m.model"},
     1,
     "d.csv:1: column 3: quoted cell not closed"},
    {"missing_file",
     {},
     {"train", "none.csv", "-o", "m.model"},
     1,
     "none.csv: cannot open (No such file or directory)"},
    {"label_beyond_columns",
     {},
     {"train", "good.csv", "-o", "m.model", "--label", "4"},
     1,
     "good.csv:1: --label 4: the file has 3 columns"},
    {"label_name_unknown",
     {},
     {"train", "good.csv", "-o", "m.model", "--label", "kind"},
     1,
     "good.csv:1: no column named \"kind\" in the header row"},
    {"unscaled_value_outside",
     {{"d.csv", "0.1,0.2,a\n1.5,0.2,b\n"}},
     {"train", "d.csv", "-o", "m.model", "--no-scale"},
     1,
     "d.csv:2: column 1: value 1.5 outside [0, 1] (scaling is off)"},
    {"libsvm_bad_item",
     {{"d.svm", "a 1:0.5\nb 1:0.2 x\n"}},
     {"train", "d.svm", "-o", "m.model"},
     1,
     "d.svm:2: item 3: expected index:value (x)"},
    {"libsvm_indices_not_increasing",
     {{"d.svm", "a 2:0.5 1:0.2\n"}},
     {"train", "d.svm", "-o", "m.model"},
     1,
     "d.svm:1: item 3: feature indices must increase (1 after 2)"},
    {"libsvm_value",
     {{"d.svm", "a 1:0.5\nb 1:1e99\n"}},
     {"train", "d.svm", "-o", "m.model"},
     1,
     "d.svm:2: item 2: outside the float range (1e99)"},
    {"beyond_float_range",
     {{"d.csv", "x,y,label\n0.1,0.2,a\n0.3,-1e300,b\n"}},
     {"train", "d.csv", "-o", "m.model"},
     1,
     "d.csv:3: column 2: outside the float range (-1e300)"},
    {"libsvm_without_format",
     {{"d.txt", "+1 1:0.5 2:0.1\n-1 1:0.2\n"}},
     {"train", "d.txt", "-o", "m.model"},
     1,
     "d.txt:1: 1 column; training data needs features and a label column (for LIBSVM data use --format-in libsvm)"},
    {"unseen_label_in_plot",
     {{"t.csv", "x,y,label\n0.1,0.2,a\n0.5,0.5,zebra\n"}},
     {"plot", "good.model", "t.csv", "-o", "p.png"},
     1,
     "t.csv:3: column 3: label \"zebra\" was not in the model's training data"},
    {"data_for_other_model",
     {{"t.csv", "0.1,0.2,0.3,0.4\n"}},
     {"test", "good.model", "t.csv"},
     1,
     "t.csv:1: 4 columns, but the model has 2 features (2 columns, or 3 with the label)"},
    {"libsvm_beyond_model",
     {{"t.svm", "a 1:0.1 3:0.5\n"}},
     {"test", "good.model", "t.svm"},
     1,
     "t.svm:1: item 3: feature index 3 is beyond the model's 2 features"},
    {"libsvm_index_too_large_to_hold",
     {{"d.svm", "a 1:0.5\nb 1:0.1 300000000:1\nc 2:0.5\n"}},
     {"train", "d.svm", "-o", "m.model"},
     1,
     "d.svm:2: item 3: feature index 300000000: 3 rows of 300000000 features are more than the 268435456 values "
     "the tool holds"},
    {"libsvm_index_too_large_to_choose_from",
     {{"d.svm", "a 1:0.5 2:0.1\nb 2147483647:1\n"}},
     {"train", "d.svm", "-o", "m.model", "--features", "1-2"},
     1,
     "d.svm:2: item 2: feature index 2147483647: 2 rows of 2147483647 features are more than the 268435456 values "
     "the tool holds"},
    {"libsvm_model_indices_too_many_to_hold",
     {{"wide.model",
       "artmap-model 2\nfeatures 2\nclasses 2\nlabel a\nlabel b\nmodel default\nrhobar 0\nrhobartest 0\n"
       "alpha 0.01\nbeta 1\neps -0.001\np 1\nscaling none\nvoters 1\nindices 1073741824\nfeature 1\n"
       "feature 2\nweights\n1\n0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0 1\n"},
      {"t.svm", "a 1:0.5\nb 2:0.5\n"}},
     {"test", "wide.model", "t.svm"},
     1,
     "t.svm: 2 rows of 1073741824 features are more than the 268435456 values the tool holds"},
    {"unknown_model",
     {},
     {"train", "good.csv", "-o", "m.model", "--model", "fuzy"},
     1,
     "model must be one of fuzzy, default, ic, distrib (got 'fuzy')"},
    {"too_few_rows_for_folds", {}, {"eval", "good.csv"}, 1, "cannot make 5 folds of 3 rows"},
    {"model_is_not_a_model",
     {},
     {"info", "good.csv"},
     1,
     "good.csv:1: not an artmap model file (it does not begin with \"artmap-model\")"},
    {"activations_unwritable",
     {},
     {"test", "good.model", "good.csv", "--activations", "no/such/folder/a.txt"},
     1,
     "no/such/folder/a.txt: cannot write (No such file or directory)"},
    {"model_unwritable",
     {},
     {"train", "good.csv", "-o", "no/such/folder/m.model"},
     1,
     "no/such/folder/m.model: cannot write (No such file or directory)"},
    // good.model was trained on the header x,y,label; test finds its columns by name, in any
    // order, and only a missing one is a fault.
    {"test_column_renamed",
     {{"d.csv", "x,z,label\n0.1,0.2,a\n"}},
     {"test", "good.model", "d.csv"},
     1,
     "d.csv:1: no column named \"y\" in the header row, a feature column of good.model (its features: x, y)"},
    {"test_column_missing",
     {{"d.csv", "x,label\n0.1,a\n"}},
     {"test", "good.model", "d.csv"},
     1,
     "d.csv:1: no column named \"y\" in the header row, a feature column of good.model (its features: x, y)"},
    {"test_without_header_counts_columns",
     {{"d.csv", "0.1,0.2,0.3,a\n"}},
     {"test", "good.model", "d.csv"},
     1,
     "d.csv:1: 4 columns, but the model has 2 features (2 columns, or 3 with the label)"},
    // chosen.model keeps the columns x and y of wide.csv, whose label is in its third column.
    {"chosen_column_missing",
     {{"d.csv", "w,label,x\n5,a,0.1\n"}},
     {"test", "chosen.model", "d.csv"},
     1,
     "d.csv:1: no column named \"y\" in the header row, a feature column of chosen.model (its features: x, y)"},
    {"chosen_column_twice",
     {{"d.csv", "y,label,y,x\n1,a,2,3\n"}},
     {"test", "chosen.model", "d.csv"},
     1,
     "d.csv:1: the header row names column \"y\" twice (columns 1 and 3), a feature column of chosen.model"},
    {"features_unknown_name",
     {},
     {"train", "good.csv", "-o", "m.model", "--features", "x,nope"},
     1,
     "good.csv:1: no column named \"nope\" in the header row (--features)"},
    {"features_name_twice_in_header",
     {{"d.csv", "x,x,label\n0.1,0.2,a\n"}},
     {"train", "d.csv", "-o", "m.model", "--features", "x"},
     1,
     "d.csv:1: the header row names column \"x\" twice (columns 1 and 2)"},
    {"features_beyond_the_file",
     {},
     {"eval", "good.csv", "--features", "2-4"},
     1,
     "good.csv:1: --features 2-4: the file has 3 columns"},
    {"features_take_the_label",
     {},
     {"train", "good.csv", "-o", "m.model", "--features", "1,3"},
     1,
     "good.csv:1: --features 3: column 3 is the label column"},
    {"ignore_everything",
     {},
     {"train", "good.csv", "-o", "m.model", "--ignore", "x,y"},
     1,
     "good.csv:1: --ignore leaves no features"},
    {"libsvm_index_beyond_the_file",
     {{"d.libsvm", "a 1:0.5 2:0.1\nb 2:0.9\n"}},
     {"train", "d.libsvm", "-o", "m.model", "--features", "3"},
     1,
     "d.libsvm: --features 3: the file has 2 features"},
    {"gzip_damaged",
     {{"d.csv.gz", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03garbage", 17)}},
     {"train", "d.csv.gz", "-o", "m.model"},
     1,
     "d.csv.gz: read error (invalid block type)"},
    {"gzip_cut_short",
     {{"d.csv.gz", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10)}},
     {"train", "d.csv.gz", "-o", "m.model"},
     1,
     "d.csv.gz: read error (unexpected end of file)"},
};
// The lambda puts the case's name in the test name, as in
// Data/BadInput.FailsWithOneClearLine/ragged_row. Without it GoogleTest would number the cases,
// and an entry added in the middle would rename all those after it.
INSTANTIATE_TEST_SUITE_P(Data, BadInput, ::testing::ValuesIn(kDataCases),
                         [](const auto& info) { return std::string(info.param.name); });

const BadCase kUsageCases[] = {
    {"no_command", {}, {}, 2, "A subcommand is required"},
    {"unknown_command", {}, {"frobnicate"}, 2, "frobnicate"},
    {"unknown_top_option", {}, {"-x"}, 2, "unknown option (-x)"},
    {"missing_output", {}, {"train", "good.csv"}, 2, "--output is required"},
    {"unknown_option", {}, {"train", "good.csv", "-o", "m.model", "--speed", "3"}, 2, "--speed"},
    {"folds_and_fraction",
     {},
     {"eval", "good.csv", "--folds", "3", "--test-fraction", "0.5"},
     2,
     "--folds excludes --test-fraction"},
    {"header_and_no_header", {}, {"train", "good.csv", "-o", "m.model", "--header", "--no-header"}, 2, "excludes"},
    {"label_name_without_header",
     {},
     {"train", "good.csv", "-o", "m.model", "--label", "label", "--no-header"},
     2,
     "--label label names a column, which needs a header row"},
    {"bad_output_format", {}, {"info", "good.model", "--format", "xml"}, 2, "xml"},
    {"epochs_zero", {}, {"train", "good.csv", "-o", "m.model", "--epochs", "0"}, 2, "--epochs"},
    {"test_fraction_zero",
     {},
     {"eval", "good.csv", "--test-fraction", "0"},
     2,
     "--test-fraction: must be in (0, 1) (0)"},
    {"test_fraction_one",
     {},
     {"eval", "good.csv", "--test-fraction", "1"},
     2,
     "--test-fraction: must be in (0, 1) (1)"},
    {"label_zero",
     {},
     {"train", "good.csv", "-o", "m.model", "--label", "0"},
     2,
     "--label: Value 0 not a column number from 1"},
    {"features_and_ignore",
     {},
     {"eval", "good.csv", "--features", "1", "--ignore", "2"},
     2,
     "--features excludes --ignore"},
    {"features_zero",
     {},
     {"train", "good.csv", "-o", "m.model", "--features", "0"},
     2,
     "Value 0 not a column number from 1"},
    {"features_range_backwards", {}, {"eval", "good.csv", "--ignore", "3-2"}, 2, "Range 3-2 runs backwards"},
    {"features_empty_item", {}, {"eval", "good.csv", "--features", ""}, 2, "Empty item in a column list"},
    {"features_name_without_header",
     {},
     {"train", "good.csv", "-o", "m.model", "--features", "x", "--no-header"},
     2,
     "--features x names a column, which needs a header row"},
    {"features_name_in_libsvm",
     {{"d.libsvm", "a 1:0.5\n"}},
     {"train", "d.libsvm", "-o", "m.model", "--ignore", "x"},
     2,
     "LIBSVM data has no column names: --features and --ignore take feature indices"},
    {"features_on_test", {}, {"test", "good.model", "good.csv", "--features", "1"}, 2, "--features"},
    {"delimiter_two_characters",
     {},
     {"eval", "good.csv", "--delimiter", ";;"},
     2,
     "--delimiter: Value ;; not one character, 'tab' or 'auto'"},
    {"both_to_standard_output",
     {},
     {"test", "good.model", "good.csv", "--predictions", "-", "--outputs", "-"},
     2,
     "--predictions and --outputs cannot both write to standard output"},
    {"eval_predictions_of_a_split",
     {},
     {"eval", "good.csv", "--test-fraction", "0.5", "--predictions", "p.txt"},
     2,
     "--test-fraction excludes --predictions"},
    {"tune_unknown_model",
     {},
     {"tune", "good.csv", "--models", "fuzzy,fuzzier"},
     2,
     "--models: unknown model (fuzzier); the models are fuzzy, default, ic and distrib"},
    {"tune_rhobar_outside", {}, {"tune", "good.csv", "--rhobar", "0.5,1.01"}, 2, "--rhobar: must be in [0, 1] (1.01)"},
    {"tune_rhobar_negative", {}, {"tune", "good.csv", "--rhobar", "-0.1"}, 2, "--rhobar: must be in [0, 1] (-0.1)"},
    {"tune_rhobar_not_a_number", {}, {"tune", "good.csv", "--rhobar", "0.5,high"}, 2, "--rhobar: not a number (high)"},
    {"tune_empty_item", {}, {"tune", "good.csv", "--rhobar", "0.5,,0.9"}, 2, "an empty item in the list (0.5,,0.9)"},
    {"tune_empty_list", {}, {"tune", "good.csv", "--models", ""}, 2, "--models: an empty item in the list ()"},
    {"tune_alpha_zero", {}, {"tune", "good.csv", "--alpha", "0.01,0"}, 2, "--alpha: must be greater than 0 (0)"},
    {"resume_other_model",
     {},
     {"train", "good.csv", "--init", "good.model", "-o", "m.model", "--model", "ic"},
     2,
     "--model ic contradicts good.model, which has model fuzzy"},
    {"resume_other_parameter",
     {},
     {"train", "good.csv", "--init", "good.model", "-o", "m.model", "--alpha", "0.5"},
     2,
     "--alpha 0.5 contradicts good.model, which has alpha 0.01"},
    {"resume_other_voters",
     {},
     {"train", "good.csv", "--init", "good.model", "-o", "m.model", "--voters", "2"},
     2,
     "--voters 2 contradicts good.model, which holds 1 network"},
    {"resume_unscaled",
     {},
     {"train", "good.csv", "--init", "good.model", "-o", "m.model", "--no-scale"},
     2,
     "--no-scale contradicts good.model, which scales its features"},
    {"resume_with_column_choice",
     {},
     {"train", "good.csv", "--init", "good.model", "-o", "m.model", "--ignore", "1"},
     2,
     "--features and --ignore cannot be given with --init: the model keeps its columns"},
};
INSTANTIATE_TEST_SUITE_P(Usage, BadInput, ::testing::ValuesIn(kUsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every numeric option is read whole and strictly, and the network's parameters must lie in the
// range the algorithm can use.
const BadCase kNumberCases[] = {
    {"decimal_comma", {}, {"train", "good.csv", "-o", "m.model", "--rhobar", "0,9"}, 2, "--rhobar: not a number (0,9)"},
    {"empty_rhobar", {}, {"train", "good.csv", "-o", "m.model", "--rhobar", ""}, 2, "--rhobar: not a number ()"},
    {"rhobar_above_one",
     {},
     {"train", "good.csv", "-o", "m.model", "--rhobar", "1.5"},
     2,
     "--rhobar: must be in [0, 1] (1.5)"},
    {"rhobar_test_below_zero",
     {},
     {"eval", "good.csv", "--rhobar-test", "-0.1"},
     2,
     "--rhobar-test: must be in [0, 1] (-0.1)"},
    {"alpha_letters", {}, {"eval", "good.csv", "--alpha", "abc"}, 2, "--alpha: not a number (abc)"},
    {"alpha_negative", {}, {"train", "good.csv", "-o", "m.model", "--alpha", "-1"}, 2, "--alpha: must be greater than 0 (-1)"},
    {"alpha_underflows_to_zero",
     {},
     {"train", "good.csv", "-o", "m.model", "--alpha", "1e-60"},
     2,
     "--alpha: must be greater than 0 (1e-60)"},
    {"beta_above_one", {}, {"train", "good.csv", "-o", "m.model", "--beta", "1.5"}, 2, "--beta: must be in (0, 1] (1.5)"},
    {"beta_zero", {}, {"train", "good.csv", "-o", "m.model", "--beta", "0"}, 2, "--beta: must be in (0, 1] (0)"},
    {"p_negative", {}, {"eval", "good.csv", "--p", "-1"}, 2, "--p: must be greater than 0 (-1)"},
    {"eps_not_finite", {}, {"train", "good.csv", "-o", "m.model", "--eps", "inf"}, 2, "--eps: not a number (inf)"},
    {"eps_beyond_float", {}, {"train", "good.csv", "-o", "m.model", "--eps", "1e39"}, 2,
     "--eps: outside the float range (1e39)"},
    {"number_with_tail", {}, {"train", "good.csv", "-o", "m.model", "--p", "2x"}, 2, "--p: not a number (2x)"},
    {"epochs_hexadecimal",
     {},
     {"train", "good.csv", "-o", "m.model", "--epochs", "0x3"},
     2,
     "--epochs: must be a whole number from 1 to 1000000 (0x3)"},
    {"epochs_fraction",
     {},
     {"train", "good.csv", "-o", "m.model", "--epochs", "2.5"},
     2,
     "--epochs: must be a whole number from 1 to 1000000 (2.5)"},
    {"seed_negative",
     {},
     {"train", "good.csv", "-o", "m.model", "--shuffle", "-1"},
     2,
     "--shuffle: must be a whole number from 0 to 4294967295 (-1)"},
    {"voters_exponent", {}, {"eval", "good.csv", "--voters", "1e1"}, 2,
     "--voters: must be a whole number from 1 to 1000 (1e1)"},
    {"test_fraction_comma", {}, {"eval", "good.csv", "--test-fraction", "0,5"}, 2,
     "--test-fraction: not a number (0,5)"},
    {"folds_letters", {}, {"eval", "good.csv", "--folds", "five"}, 2,
     "--folds: must be a whole number from 2 to 1000000 (five)"},
    {"size_with_unit", {}, {"plot", "good.model", "good.csv", "-o", "p.png", "--size", "64px"}, 2,
     "--size: must be a whole number from 16 to 4096 (64px)"},
    {"demo_seed_too_large", {}, {"demo", "--seed", "4294967296"}, 2,
     "--seed: must be a whole number from 0 to 4294967295 (4294967296)"},
    {"voting_unknown", {}, {"test", "good.model", "good.csv", "--voting", "average"}, 2, "--voting"},
};
// Two of the cases above turn on float limits. An alpha of 1e-60 is positive as written but
// smaller than the smallest float, so it becomes 0 and fails the check for greater than 0; an eps
// of 1e39 is above the largest float, about 3.4e38. Whole numbers take digits only, so 1e1 is
// refused although it equals 10, and the seed 4294967296 is one past the largest 32-bit value.
INSTANTIATE_TEST_SUITE_P(Numbers, BadInput, ::testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Control bytes of quoted values are shown escaped.
const BadCase kEscapeCases[] = {
    {"escape_in_a_cell",
     {{"d.csv", "x,y,label\n0.1,\x1b[2Jab,a\n"}},
     {"train", "d.csv", "-o", "m.model"},
     1,
     "d.csv:2: column 2: not a number (\\x1b[2Jab)"},
    {"delete_and_bell_in_a_label",
     {{"t.csv", "x,y,label\n0.1,0.2,a\n"}},
     {"plot", "good.model", "t.csv", "-o", "p.png", "--label", "\x7f\x07"},
     1,
     "t.csv:1: no column named \"\\x7f\\x07\" in the header row"},
    {"escape_in_a_command", {}, {"\x1b]0;title\x07"}, 2, "unknown command (\\x1b]0;title\\x07)"},
    {"escape_in_an_option_value",
     {},
     {"train", "good.csv", "-o", "m.model", "--rhobar", "0.5\x1b[0m"},
     2,
     "--rhobar: not a number (0.5\\x1b[0m)"},
};
// A control byte must come out as four printable characters, so the expected text has a doubled
// backslash where the input has a single one. In the input literals the character after a hex
// escape must not be a hex digit, or C++ would read it as part of the escape; "[" and "]" end it
// here.
INSTANTIATE_TEST_SUITE_P(Escapes, BadInput, ::testing::ValuesIn(kEscapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// AddressSanitizer reserves terabytes of address space for its shadow memory, so a tool built with
// it cannot run under an address-space limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature, GCC through the macro tested first. The query
// sits in an #if of its own because a compiler without __has_feature could not parse it, even
// behind a defined() in the same condition.
constexpr bool kAddressSanitizer = true;
#else
// Clang, or another compiler with __has_feature, building without AddressSanitizer.
constexpr bool kAddressSanitizer = false;
#endif
#else
// The flag tells how this test was compiled, and it is used to decide how the tool may be run, so
// both must be built with the same sanitizer setting.
constexpr bool kAddressSanitizer = false;
#endif

// A header that asks for a thousand networks of 3000 features over an empty weight section is
// refused from what the file holds, without building them: under a 300 MB address-space limit
// (one such network takes about 1 GB) the refusal is the same.
TEST_F(BadInput, AHeaderCannotAskForMoreThanTheFileHolds) {
    // The shell counts ulimit -v in units of 1024 bytes. The command "true" does nothing, so a
    // sanitizer build still checks the same messages, only without the limit.
    const std::string limit = kAddressSanitizer ? "true" : "ulimit -v 300000";
    const std::string header =
        "artmap-model 1\nfeatures 3000\nclasses 1\nlabel a\nmodel fuzzy\nrhobar 0\nrhobartest 0\nalpha 0.01\n"
        "beta 1\neps -0.001\np 1\nscaling none\n";
    // Claims 1000 networks over one empty section. The expected message is about the voters line,
    // so the count of sections has to be compared before the section's content is looked at.
    write("many.model", header + "voters 1000\nweights\n");
    // One network with one node, followed by ten values; with the node count the section holds 11.
    // The features line calls for 4 * 3000 + 2 values for the node, and 1 for the count makes
    // 12003.
    write("wide.model", header + "voters 1\nweights\n1\n0 0 0 0 0 0 0 0 0 0\n");
    const struct {
        const char* model;
        // Without the "artmap: " prefix and the line end, as in the tables.
        std::string message;
    } cases[] = {
        {"many.model", "many.model:13: voters 1000, but the file holds 1 weights section"},
        {"wide.model",
         "wide.model:15: weights of network 1: 12003 values expected (1 node, features 3000 in line 2), the file "
         "holds 11"},
    };
    // Both commands have to load the model, and both must refuse it in the same words.
    for (const auto& c : cases)
        for (const char* command : {"info", "test"}) {
            std::vector<std::string> args = {command, c.model};
            // The conversion to std::string is needed: comparing two char pointers with == would
            // compare addresses, not text. Only test takes a data file.
            if (std::string(command) == "test") args.push_back("good.csv");
            // The limit is set first, so a tool that tried to build the networks would run out of
            // address space and could not give the expected line.
            const ToolResult result = runAfter(limit, args);
            // EXPECT keeps the loops going, so one run shows every pair of model and command that
            // fails.
            EXPECT_EQ(result.status, 1) << command;
            EXPECT_EQ(result.err, "artmap: " + c.message + "\n") << command;
        }
}

// Here the model files are valid but unsuited to the command. A model with the wrong number of
// features is a data error with status 1; an option that the model cannot serve is misuse with
// status 2.
TEST_F(BadInput, ModelsThatDoNotFitTheCommand) {
    // Three features and a label, with no header row.
    write("three.csv", "0.1,0.2,0.3,a\n0.5,0.6,0.7,b\n");
    // The setup runs in this test are ASSERTs: without the model, the checks after them would only
    // report a missing file.
    ASSERT_EQ(run({"train", "three.csv", "-o", "three.model"}).status, 0);
    const ToolResult plot = run({"plot", "three.model", "three.csv", "-o", "p.png"});
    EXPECT_EQ(plot.status, 1);
    EXPECT_EQ(plot.err, "artmap: three.model: plot needs a model of two features; this one has 3\n");
    // The refusal must come before the picture is opened for writing, so that no empty or partial
    // file is left behind.
    EXPECT_FALSE(exists("p.png"));

    // Three networks in one model, which is what makes --activations ambiguous for the next
    // command.
    ASSERT_EQ(run({"train", "good.csv", "-o", "voting.model", "--voters", "3"}).status, 0);
    const ToolResult records = run({"test", "voting.model", "good.csv", "--activations", "a.txt"});
    EXPECT_EQ(records.status, 2);
    // Compared whole although the status is 2, unlike the usage table, so the wording and the
    // count of networks are both fixed.
    EXPECT_EQ(records.err, "artmap: --activations needs a model of one network; voting.model holds 3\n");
}

// A model file edited after training: each edit must be refused at its line.
struct ModelEdit {
    // Used as the test name, with the same limits on its characters as in BadCase.
    const char* name;
    // Takes the whole text of the freshly trained model and returns the text to be tried; the
    // trained file itself is left as it was.
    std::function<std::string(const std::string&)> edit;
    // Starts with the line number, since the test puts "artmap: bad.model:" in front of it.
    std::string message;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ModelEdit& c, std::ostream* out) { *out << c.name; }

// Replaces the first match of a regular expression. If nothing matches, the text comes back
// unchanged; the tool then reads a sound model and the test fails on its status, so a pattern gone
// stale does not pass unnoticed. Patterns tied to line ends, such as "\nrhobar 0\n", keep a key
// from matching inside a longer one like rhobartest.
std::string replaced(const std::string& text, const std::string& from, const std::string& to) {
    // In the replacement, $1 stands for the first captured group. Without format_first_only every
    // match would be changed, and an edit could touch more lines than the one it is meant for.
    return std::regex_replace(text, std::regex(from), to, std::regex_constants::format_first_only);
}

// Has no SetUp of its own and does not derive from BadInput, so the chosen.model that these cases
// have no use for is not trained each time.
class BadModel : public ToolTest, public ::testing::WithParamInterface<ModelEdit> {};

// Trains a model, edits its text in memory, saves the result under another name and expects info
// and test to refuse it with the same line.
TEST_P(BadModel, IsRefusedAtItsLine) {
    // The edits and line numbers in the table depend on what this data trains to: two features,
    // the labels a and b, a smallest x of 0.1 and a network of two nodes. Changing kGood means
    // checking the whole table again.
    write("good.csv", kGood);
    // The edit unknown_model looks for the line "model fuzzy", so the kind is given and not left
    // to the default.
    ASSERT_EQ(run({"train", "good.csv", "-o", "good.model", "--model", "fuzzy"}).status, 0);
    write("bad.model", GetParam().edit(read("good.model")));
    for (const char* command : {"info", "test"}) {
        std::vector<std::string> args = {command, "bad.model"};
        // The data file is sound, so whatever test reports must come from the model.
        if (std::string(command) == "test") args.push_back("good.csv");
        const ToolResult result = run(args);
        EXPECT_EQ(result.status, 1) << command;
        // The whole output is compared, so an error that names the right fault at the wrong line
        // fails too.
        EXPECT_EQ(result.err, "artmap: bad.model:" + GetParam().message + "\n") << command;
    }
}

// good.model: line 1 the version, 2 features, 3 classes, 4-5 labels, 6 model, 7-12 the
// parameters, 13 scaling, 14 min, 15 max, 16 voters, 17 columns, 18 labelcolumn, 19-20 the
// feature columns, 21 draws, 22 "weights", 23 the node count.
const ModelEdit kModelEdits[] = {
    {"newer_version", [](const std::string& t) { return replaced(t, "artmap-model 3", "artmap-model 4"); },
     "1: format version 4 is newer than this artmap reads (3)"},
    {"bad_version", [](const std::string& t) { return replaced(t, "artmap-model 3", "artmap-model one"); },
     "1: bad format version (one)"},
    {"unknown_key", [](const std::string& t) { return replaced(t, "\nbeta ", "\ngamma "); }, "10: unknown key (gamma)"},
    {"key_twice", [](const std::string& t) { return replaced(t, "\nvoters 1\n", "\nvoters 1\nalpha 0.5\n"); },
     "17: key alpha given twice (first in line 9)"},
    {"missing_key", [](const std::string& t) { return replaced(t, "\neps [^\n]*\n", "\n"); },
     "21: key eps missing before the weights"},
    {"label_count", [](const std::string& t) { return replaced(t, "\nlabel b\n", "\n"); },
     "21: 1 label lines for 2 classes"},
    {"features_for_other_weights",
     [](const std::string& t) {
         // Raises the feature count everywhere the header states it, so that the header agrees
         // with itself and only the weights are wrong. A node takes 4 values per feature and 2
         // more: two nodes with three features need 1 + 2 * 14 = 29 values, while the file still
         // holds 1 + 2 * 10 = 21.
         const std::string wider = replaced(replaced(t, "features 2", "features 3"), "columns 3", "columns 4");
         return replaced(replaced(replaced(wider, "\nmin ([^\n]*)", "\nmin $1 0"), "\nmax ([^\n]*)", "\nmax $1 1"),
                         "\nweights\n", "\nfeature 4 z\nweights\n");
     },
     "24: weights of network 1: 29 values expected (2 nodes, features 3 in line 2), the file holds 21"},
    {"refused_parameter", [](const std::string& t) { return replaced(t, "\nrhobar 0\n", "\nrhobar 7\n"); },
     "7: rhobar: must be in [0, 1] (7)"},
    {"lenient_number", [](const std::string& t) { return replaced(t, "\nbeta 1\n", "\nbeta 0.5x\n"); },
     "10: beta: not a number (0.5x)"},
    {"alpha_outside_range", [](const std::string& t) { return replaced(t, "\nalpha [^\n]*\n", "\nalpha -1\n"); },
     "9: alpha: must be greater than 0 (-1)"},
    {"unknown_model", [](const std::string& t) { return replaced(t, "\nmodel fuzzy\n", "\nmodel furry\n"); },
     "6: model must be one of fuzzy, default, ic, distrib (got 'furry')"},
    {"min_above_max", [](const std::string& t) { return replaced(t, "\nmin 0.1", "\nmin 5"); },
     "15: max below min for feature 1"},
    {"no_weights", [](const std::string& t) { return t.substr(0, t.find("weights\n")); },
     "21: file ends before the weights"},
    {"truncated_weights", [](const std::string& t) { return t.substr(0, t.rfind('\n', t.size() - 2) + 1); },
     "23: weights of network 1: 21 values expected (2 nodes, features 2 in line 2), the file holds 11"},
    {"voters_beyond_weights", [](const std::string& t) { return replaced(t, "\nvoters 1\n", "\nvoters 3\n"); },
     "16: voters 3, but the file holds 1 weights section"},
    {"network_without_nodes",
     [](const std::string& t) { return t.substr(0, t.find("weights\n")) + "weights\n0\n"; },
     "23: weights of network 1: the node count must be a whole number from 1 (0)"},
    {"empty_weights", [](const std::string& t) { return t.substr(0, t.find("weights\n")) + "weights\n"; },
     "23: weights of network 1 are empty"},
    {"text_after_weights", [](const std::string& t) { return t + "extra\n"; }, "26: unexpected text after the weights"},
    {"feature_columns_backwards", [](const std::string& t) { return replaced(t, "feature 2 y", "feature 1 y"); },
     "20: feature must be a column from 2 to 3 (1 y)"},
    {"feature_beyond_columns", [](const std::string& t) { return replaced(t, "columns 3", "columns 2"); },
     "18: labelcolumn must be a column from 1 to 2 (3 label)"},
    {"label_among_features", [](const std::string& t) { return replaced(t, "labelcolumn 3", "labelcolumn 2"); },
     "18: labelcolumn 2 is a feature column"},
    {"feature_line_count", [](const std::string& t) { return replaced(t, "\nfeature 2 y\n", "\n"); },
     "21: 1 feature lines for 2 features"},
    {"names_on_some_features", [](const std::string& t) { return replaced(t, "feature 2 y", "feature 2"); },
     "20: feature lines with and without names"},
    {"feature_lines_without_columns", [](const std::string& t) { return replaced(t, "\ncolumns 3\n", "\n"); },
     "21: key columns missing before the weights"},
    {"draws_for_other_voters", [](const std::string& t) { return replaced(t, "\ndraws 0\n", "\ndraws 0\ndraws 4\n"); },
     "22: 2 draws lines, but voters 1 in line 16"},
    {"draws_not_a_count", [](const std::string& t) { return replaced(t, "\ndraws 0\n", "\ndraws -2\n"); },
     "21: draws must be a whole number from 0 (-2)"},
    {"both_layouts", [](const std::string& t) { return replaced(t, "\ncolumns 3\n", "\ncolumns 3\nindices 2\n"); },
     "18: indices and columns exclude each other"},
};
INSTANTIATE_TEST_SUITE_P(Edits, BadModel, ::testing::ValuesIn(kModelEdits),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
