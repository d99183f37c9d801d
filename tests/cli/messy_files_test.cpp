// Data files as people and other programs write them (Windows or old Mac line ends, quoted
// cells, byte-order marks, numbered headers, missing values, decimal commas, zero-based LIBSVM
// indices, ...), each with how the tool reads it or the one line with which it refuses it.
#include "tool_fixture.h"

namespace {

// Runs the command-line tool on small, awkwardly written data files and checks what it makes of
// them. Each table entry holds a file's text and options; the parameterised test writes the file,
// trains on it and compares either the reported fields and notes or the refusal. For a reading, it
// also runs info on the model that training saved, so the write, train and info steps depend on
// each other in that order. A separate test on the same fixture trains one model and then runs the
// test command on labelled and unlabelled files, to show that data given to a finished model
// follows the same rules.
struct MessyFile {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    // The expected messages quote this name, so renaming a file means changing err as well.
    const char* file;  // written with text, then trained on
    // A std::string, because the UTF-16 entries contain zero bytes. They pass their length (10 and
    // 8) explicitly; built from the bare literal, the text would end at the first zero byte, just
    // after the x.
    std::string text;
    // An option and its value are separate elements, as in {"--label", "kind"}.
    std::vector<std::string> options;  // added to the train command
    // A reading: fields expected in the output of train, then info, and the whole of standard
    // error (its notes and warnings). A refusal: fields empty and err its line after "artmap: ".
    std::vector<std::pair<std::string, std::string>> fields;
    // A reading gives this verbatim, with "artmap: " and the final newline, and an empty string
    // demands silence. A refusal leaves both out, since the test adds them.
    std::string err;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const MessyFile& c, std::ostream* out) { *out << c.name; }

// Used by TEST_P and TEST_F alike. GetParam() is valid only in the TEST_P, so set-up code added
// here must not call it.
class MessyFiles : public ToolTest, public ::testing::WithParamInterface<MessyFile> {};

TEST_P(MessyFiles, AreReadAsTheyAreMeantOrRefusedInOneLine) {
    const MessyFile& c = GetParam();
    write(c.file, c.text);
    std::vector<std::string> args = {"train", c.file, "-o", "m.model", "--model", "fuzzy"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolResult trained = run(args);
    // No expected fields means a refusal, so an entry for a successful reading must list at least
    // one field or it will be held to exit status 1.
    if (c.fields.empty()) {
        EXPECT_EQ(trained.status, 1);
        // Comparing the whole of standard error, with one prefix and one newline, is what holds
        // the refusal to a single line.
        EXPECT_EQ(trained.err, "artmap: " + c.err + "\n");
        EXPECT_FALSE(exists("m.model"));
        // A refusal leaves no model for info to read.
        return;
    }
    // Fatal on failure, because the steps below need the saved model.
    ASSERT_EQ(trained.status, 0) << trained.err;
    // An exact match, so an unexpected extra warning fails the case too.
    EXPECT_EQ(trained.err, c.err);
    const ToolResult info = run({"info", "m.model"});
    ASSERT_EQ(info.status, 0) << info.err;
    // The two outputs are joined so that an entry can name a field without saying which command
    // prints it.
    for (const auto& [name, value] : c.fields) EXPECT_EQ(fieldOf(trained.out + info.out, name), value) << name;
}

const MessyFile kMessyFiles[] = {
    {"crlf_lines",
     "d.csv",
     "x,y,label\r\n0.1,0.2,a\r\n0.8,0.9,b\r\n",
     {},
     {{"Rows", "2"}, {"Label 0", "a"}, {"Label 1", "b"}, {"Feature 2 range", "0.2 to 0.9"}},
     ""},
    {"cr_lines",
     "d.csv",
     "x,y,label\r0.1,0.2,a\r0.8,0.9,b\r0.3,0.4,a",
     {},
     {{"Rows", "3"}, {"Label 1", "b"}, {"Feature 2 range", "0.2 to 0.9"}},
     ""},
    {"cr_lines_mixed_with_others",
     "d.svm",
     "a 1:0.1\rb 1:0.9\nc 1:0.5\r\na 1:0.2\r",
     {},
     {{"Rows", "4"}, {"Classes", "3"}, {"Feature 1 range", "0.1 to 0.9"}},
     ""},
    {"quoted_cells",
     "d.csv",
     "\"x\",\"y\",\"label\"\r\n\"0.1\", 0.2 ,\"a, b\"\r\n0.8,\" 0.9 \",\"say \"\"hi\"\"\" \r\n",
     {},
     {{"Rows", "2"}, {"Label 0", "a, b"}, {"Label 1", "say \"hi\""}, {"Feature 1 range", "0.1 to 0.8"}},
     ""},
    {"byte_order_mark_before_data",
     "d.csv",
     "\xEF\xBB\xBF" "0.1,0.2,a\n0.8,0.9,b\n",
     {},
     {{"Rows", "2"}, {"Feature 1 range", "0.1 to 0.8"}},
     ""},
    {"byte_order_mark_before_header",
     "d.csv",
     "\xEF\xBB\xBFkind,x\nlow,0.1\nhigh,0.9\n",
     {"--label", "kind"},
     {{"Rows", "2"}, {"Label 0", "high"}, {"Label 1", "low"}, {"Feature 1 range", "0.1 to 0.9"}},
     ""},
    {"numbers_below_the_float_range",
     "d.csv",
     "x,y,label\n1e-50,0.5,a\n1e-300,0.9,b\n0.5,0.7,b\n",
     {},
     {{"Rows", "3"}, {"Feature 1 range", "1e-300 to 0.5"}},
     ""},
    {"header_of_a_data_frame",
     "d.csv",
     "0,1,target\n0.1,0.2,1\n0.8,0.9,2\n",
     {},
     {{"Rows", "2"}, {"Label 0", "1"}, {"Feature 1", "0 (column 1)"}, {"Feature 1 range", "0.1 to 0.8"}},
     "artmap: note: d.csv:1: read as a header: \"target\" is not a number while the next row holds one below it "
     "(--no-header reads it as data)\n"},
    {"header_of_column_numbers",
     "d.csv",
     "0,1,2\n0.1,0.2,a\n0.8,0.9,b\n",
     {},
     {{"Rows", "2"}, {"Label 0", "a"}, {"Feature 2", "1 (column 2)"}},
     "artmap: note: d.csv:1: read as a header: its cells are the column numbers 0 to 2 (--no-header reads it as "
     "data)\n"},
    {"column_numbers_read_as_data_when_asked",
     "d.csv",
     "0,1,2\n0.1,0.2,a\n0.8,0.9,b\n",
     {"--no-header"},
     {{"Rows", "3"}, {"Label 0", "2"}, {"Feature 1 range", "0 to 0.8"}},
     ""},
    {"text_labels_over_text_labels_are_data",
     "d.csv",
     "0.5,0.1,first\n0.1,0.2,a\n0.8,0.9,b\n",
     {},
     {{"Rows", "3"}, {"Label 1", "b"}},
     ""},
    {"trailing_delimiter",
     "d.csv",
     "x,y,label,\n0.1,0.2,a,\n0.8,0.9,b,\n",
     {},
     {{"Rows", "2"}, {"Label 0", "a"}, {"Feature 2 range", "0.2 to 0.9"}},
     ""},
    {"decimal_commas",
     "d.csv",
     "x;y;label\n0,1;0,25;a\n0,8;1;b\n",
     {"--decimal", ","},
     {{"Rows", "2"}, {"Feature 1 range", "0.1 to 0.8"}, {"Feature 2 range", "0.25 to 1"}},
     ""},
    {"missing_values_dropped",
     "d.csv",
     "x,y,label\n0.1,0.2,a\n0.3,NA,a\n,0.5,b\n0.8,0.9,b\n?,NaN,a\n0.4,0.4,\n",
     {"--missing", "drop"},
     {{"Rows", "2"}, {"Feature 1 range", "0.1 to 0.8"}},
     "artmap: warning: d.csv: 4 rows with a missing value left out (--missing drop), the first at line 3, column 2\n"},
    {"spellings_of_one_number_are_one_class",
     "d.csv",
     "x,label\n0.1,1\n0.2,1.0\n0.8,2\n0.9,+2\n",
     {},
     {{"Classes", "2"}, {"Label 0", "1"}, {"Label 1", "2"}},
     "artmap: warning: d.csv: labels that are the same number are one class: +2 as 2, 1.0 as 1\n"},
    {"repeated_column_names",
     "d.csv",
     "x,x,label\n0.1,0.2,a\n0.8,0.9,b\n",
     {},
     {{"Rows", "2"}, {"Features", "2"}},
     "artmap: warning: d.csv:1: the header repeats column names: \"x\" (columns 1 and 2); a model finds its columns "
     "by name, so give each its own\n"},
    {"zero_based_libsvm",
     "d.svm",
     "a 0:0.1 1:0.2\nb 0:0.8 2:0.9\n",
     {},
     {{"Rows", "2"}, {"Features", "3"}, {"Feature 1 range", "0.1 to 0.8"}, {"Feature 3 range", "0 to 0.9"}},
     "artmap: note: d.svm:1: item 2: feature index 0, so the indices count from 0 (--zero-based no refuses it); the "
     "tool numbers the features from 1\n"},
    {"zero_based_libsvm_without_index_0",
     "d.svm",
     "a 1:0.1\nb 2:0.9\n",
     {"--zero-based", "yes"},
     {{"Features", "3"}, {"Feature 2 range", "0 to 0.1"}},
     "artmap: warning: d.svm: a feature is constant in the training rows: feature index 1 (0); it tells the classes "
     "nothing, and other data's values of it have no range to be scaled into\n"},
    {"utf16",
     "d.csv",
     std::string("\xFF\xFEx\0,\0y\0\n\0", 10),
     {},
     {},
     "d.csv: UTF-16 text: save the file as UTF-8"},
    {"utf16_without_mark",
     "d.csv",
     std::string("x\0,\0y\0\n\0", 8),
     {},
     {},
     "d.csv: UTF-16 text: save the file as UTF-8"},
    {"missing_value_refused",
     "d.csv",
     "x,y,label\n0.1,0.2,a\n0.3,NA,b\n",
     {},
     {},
     "d.csv:3: column 2: missing value (NA); --missing drop leaves out rows with missing values"},
    {"every_row_missing",
     "d.csv",
     "x,y,label\n0.1,?,a\n0.3,NA,b\n",
     {"--missing", "drop"},
     {},
     "d.csv: every row has a missing value (the first at line 2, column 2), so --missing drop leaves none"},
    {"decimal_commas_unannounced",
     "d.csv",
     "x;y;label\n0,1;0,2;a\n",
     {},
     {},
     "d.csv:2: column 1: not a number (0,1); for decimal commas use --decimal ,"},
    {"decimal_point_among_decimal_commas",
     "d.csv",
     "x;y;label\n0,1;0.2;a\n",
     {"--decimal", ","},
     {},
     "d.csv:2: column 2: not a number (0.2)"},
    {"zero_based_refused",
     "d.svm",
     "a 0:0.5\n",
     {"--zero-based", "no"},
     {},
     "d.svm:1: item 2: feature index is not a whole number from 1 (0:0.5); for indices from 0 use --zero-based yes"},
    {"separator_not_guessed",
     "d.csv",
     "x|y|label\n0.1|0.2|a\n",
     {},
     {},
     "d.csv:1: 1 column; training data needs features and a label column (the separator guessed from line 1 is ',', "
     "which separates nothing there; set it with --delimiter, such as --delimiter '|')"},
    {"label_name_in_another_case",
     "d.csv",
     "x,y,Cultivar\n0.1,0.2,a\n",
     {"--label", "cultivar"},
     {},
     "d.csv:1: no column named \"cultivar\" in the header row (did you mean \"Cultivar\"?)"},
    {"feature_name_misspelt",
     "d.csv",
     "width,height,label\n0.1,0.2,a\n",
     {"--features", "widht"},
     {},
     "d.csv:1: no column named \"widht\" in the header row (--features) (did you mean \"width\"?)"},
};
// The generator replaces the default numeric suffixes with the entries' names, so a single case
// can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Files, MessyFiles, ::testing::ValuesIn(kMessyFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Data that a model predicts is read by the same rules: a data frame's numbered header is a
// header, and a label written as another spelling of a class's number is that class.
TEST_F(MessyFiles, DataForAModelIsReadByTheSameRules) {
    write("train.csv", "0,1,target\n0.1,0.2,1\n0.8,0.9,2\n");
    ASSERT_EQ(run({"train", "train.csv", "-o", "m.model", "--rhobar", "1", "-q"}).status, 0);
    // The same rows as in training, with the labels respelt: 1.0 for 1 and +2 for 2. Matched as
    // text, neither would be a known class.
    write("labelled.csv", "0,1,target\n0.1,0.2,1.0\n0.8,0.9,+2\n");
    const ToolResult labelled = run({"test", "m.model", "labelled.csv"});
    ASSERT_EQ(labelled.status, 0) << labelled.err;
    // The total of 2 also shows that the header was not counted as a row.
    EXPECT_EQ(fieldOf(labelled.out, "Accuracy"), "100.0% (2/2)");
    // The header note is all that is expected here: unlike train, test gives no warning about
    // labels spelt differently.
    EXPECT_EQ(labelled.err,
              "artmap: note: labelled.csv:1: read as a header: \"target\" is not a number while the next row holds "
              "one below it (--no-header reads it as data)\n");
    // No label column this time, and a header made only of column numbers above a single row,
    // which repeats the first training row.
    write("features.csv", "0,1\n0.1,0.2\n");
    const ToolResult features = run({"test", "m.model", "features.csv", "--predictions", "p.txt"});
    ASSERT_EQ(features.status, 0) << features.err;
    // Reading the header as data would give 2.
    EXPECT_EQ(fieldOf(features.out, "Rows"), "1");
    // The prediction is the label as the training file wrote it, one line for the one row; 0.1,0.2
    // was trained as class 1.
    EXPECT_EQ(read("p.txt"), "1\n");
}

}  // namespace
