// Where data comes from and results go: other cell separators, gzip-compressed files, standard
// input and standard output, and LIBSVM files with comments and query ids.
#include <regex>

#include "tool_fixture.h"

namespace {

// Three rows of class a and two of class b, in a fixed order. The expected texts below rest on
// these counts: "Rows = 5", and "5 rows, 2 features, 2 classes" in the eval output.
const char* const kData = "x,y,label\n0.1,0.2,a\n0.8,0.9,b\n0.2,0.1,a\n0.7,0.95,b\n0.4,0.3,a\n";

// from is a regular expression and to is a format string, not plain text. The comma used here
// matches itself; a bar in from would need escaping, while in to it is ordinary.
std::string replacedAll(const std::string& text, const std::string& from, const std::string& to) {
    return std::regex_replace(text, std::regex(from), to);
}

class DataStreams : public ToolTest {
protected:
    // Trains on kData as d.csv; the model file every other form of the data must reproduce.
    std::string referenceModel() {
        // d.csv and reference.model stay in the test's directory, and the tests use them by name
        // after this call.
        write("d.csv", kData);
        const ToolResult trained = run({"train", "d.csv", "-o", "reference.model"});
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot stand in
        // a function that returns a string.
        EXPECT_EQ(trained.status, 0) << trained.err;
        return read("reference.model");
    }
};

TEST_F(DataStreams, SeparatorsAreDetectedOrGiven) {
    const std::string reference = referenceModel();
    struct Form {
        const char* name;
        std::string text;
        std::vector<std::string> options;
    };
    // The forms without options must be recognised from the text alone; the other two name their
    // separator, one by the word tab and one by the character itself.
    const Form forms[] = {
        {"semicolons", replacedAll(kData, ",", ";"), {}},
        {"tabs", replacedAll(kData, ",", "\t"), {}},
        {"tabs_named", replacedAll(kData, ",", "\t"), {"--delimiter", "tab"}},
        {"bars_given", replacedAll(kData, ",", "|"), {"--delimiter", "|"}},
    };
    for (const Form& form : forms) {
        write("f.csv", form.text);
        std::vector<std::string> args = {"train", "f.csv", "-o", "f.model"};
        args.insert(args.end(), form.options.begin(), form.options.end());
        const ToolResult trained = run(args);
        ASSERT_EQ(trained.status, 0) << form.name << ": " << trained.err;
        // The whole model file is compared, so neither the file name f.csv nor the separator may
        // leave a trace in it.
        EXPECT_EQ(read("f.model"), reference) << form.name;
    }
    // Quoted cells keep the separator; the detection looks outside quotes.
    write("q.csv", "\"x,1\";\"y,2\";label\n0.1;0.2;\"a;b\"\n0.8;0.9;c\n");
    // The header has two commas inside quotes and two semicolons outside, so a plain count of
    // characters would not tell them apart. The first row's label also holds a semicolon that must
    // not split the cell.
    const ToolResult quoted = run({"train", "q.csv", "-o", "q.model"});
    ASSERT_EQ(quoted.status, 0) << quoted.err;
    EXPECT_EQ(fieldOf(run({"info", "q.model"}).out, "Label 0"), "a;b");
    // A separator that the file does not use leaves one column.
    const ToolResult wrong = run({"train", "d.csv", "-o", "w.model", "--delimiter", ";"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err, "artmap: d.csv:1: 1 column; training data needs features and a label column\n");
}

TEST_F(DataStreams, CompressedFilesAndStandardInputGiveTheSameModel) {
    const std::string reference = referenceModel();
    // The rows of kData in the same order, with features numbered from 1. Models trained from this
    // form are compared with libsvm.model, not with the CSV reference.
    write("d.libsvm", "a 1:0.1 2:0.2\nb 1:0.8 2:0.9\na 1:0.2 2:0.1\nb 1:0.7 2:0.95\na 1:0.4 2:0.3\n");
    ASSERT_EQ(run({"train", "d.libsvm", "-o", "libsvm.model"}).status, 0);
    // The -k option keeps the uncompressed files, which are read again below. packed.dat has the
    // bytes of d.csv.gz without the ending, so only its content shows that it is compressed.
    ASSERT_EQ(runCommand("gzip -k d.csv d.libsvm && cp d.csv.gz packed.dat").status, 0);
    struct Source {
        const char* name;
        std::string input;  // standard input, or empty
        std::vector<std::string> args;
        std::string expected;
    };
    // The read calls run while this table is built, so libsvm.model must exist by now. Standard
    // input has no file name to show the format, hence --format-in for the plain LIBSVM stream.
    const Source sources[] = {
        {"gzip_file", "", {"train", "d.csv.gz", "-o", "m.model"}, reference},
        {"gzip_without_ending", "", {"train", "packed.dat", "-o", "m.model"}, reference},
        {"standard_input", "d.csv", {"train", "-", "-o", "m.model"}, reference},
        {"gzip_on_standard_input", "d.csv.gz", {"train", "-", "-o", "m.model"}, reference},
        {"libsvm_gzip_file", "", {"train", "d.libsvm.gz", "-o", "m.model"}, read("libsvm.model")},
        {"libsvm_standard_input",
         "d.libsvm",
         {"train", "-", "-o", "m.model", "--format-in", "libsvm"},
         read("libsvm.model")},
    };
    for (const Source& source : sources) {
        const ToolResult trained = source.input.empty() ? run(source.args) : runFrom(source.input, source.args);
        // Every source writes m.model, so a failed run has to end the test here, before the model
        // of the previous source is compared in its place.
        ASSERT_EQ(trained.status, 0) << source.name << ": " << trained.err;
        EXPECT_EQ(read("m.model"), source.expected) << source.name;
    }
    const ToolResult named = runFrom("d.csv", {"eval", "-", "--folds", "2", "-q"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(fieldOf(named.out, "Data"), "<stdin> (5 rows, 2 features, 2 classes)");
}

TEST_F(DataStreams, ResultsGoToStandardOutputOnRequest) {
    // Called for the files it leaves behind; the returned model text is not needed.
    referenceModel();
    // These two runs write to named files, which become the expected standard output of the
    // streams below.
    ASSERT_EQ(run({"test", "reference.model", "d.csv", "--predictions", "p.txt", "--outputs", "o.csv"}).status, 0);
    ASSERT_EQ(run({"eval", "d.csv", "--folds", "2", "--predictions", "e.txt", "-q"}).status, 0);
    struct Stream {
        const char* name;
        std::vector<std::string> args;
        std::string file;     // what standard output must hold
        std::string summary;  // a line of the results, which move to standard error
    };
    const Stream streams[] = {
        {"predictions", {"test", "reference.model", "-", "--predictions", "-", "-q"}, "p.txt", "Rows = 5"},
        {"outputs", {"test", "reference.model", "-", "--outputs", "-", "-q"}, "o.csv", "Rows = 5"},
        {"eval_predictions", {"eval", "-", "--folds", "2", "--predictions", "-", "-q"}, "e.txt", "Accuracy = "},
    };
    for (const Stream& stream : streams) {
        const ToolResult result = runFrom("d.csv", stream.args);
        ASSERT_EQ(result.status, 0) << stream.name << ": " << result.err;
        // Equality leaves no room for a summary line in the stream, so the output can be piped on
        // as pure data.
        EXPECT_EQ(result.out, read(stream.file)) << stream.name;
        EXPECT_NE(result.err.find(stream.summary), std::string::npos) << stream.name << ": " << result.err;
    }
}

TEST_F(DataStreams, LibsvmCommentsAndQueryIdsAreSkipped) {
    // The third row leaves out feature 1, which the sparse format takes as zero.
    write("clean.libsvm", "a 1:0.1 2:0.2\nb 1:0.8 2:0.9\na 2:0.1\n");
    write("noted.libsvm",
          "# made by hand\n"
          "a qid:1 1:0.1 2:0.2 # first\n"
          "b qid:1 1:0.8 2:0.9\n"
          "   # an indented comment\n"
          "a qid:2 2:0.1#no blank before it\n");
    ASSERT_EQ(run({"train", "clean.libsvm", "-o", "clean.model"}).status, 0);
    const ToolResult trained = run({"train", "noted.libsvm", "-o", "noted.model"});
    ASSERT_EQ(trained.status, 0) << trained.err;
    // Equal models show that the query ids became neither features nor labels, and that the value
    // in 2:0.1# ends at the comment sign.
    EXPECT_EQ(read("noted.model"), read("clean.model"));
    const ToolResult tested = run({"test", "clean.model", "noted.libsvm"});
    ASSERT_EQ(tested.status, 0) << tested.err;
    // Five lines give three rows: the two that hold only a comment, one of them indented, do not
    // count.
    EXPECT_EQ(fieldOf(tested.out, "Rows"), "3");
}

}  // namespace
