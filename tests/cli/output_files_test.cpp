// Output files: a special file is written in place, a symbolic link keeps pointing at the file it
// names, a save that fails leaves the old file as it was, and no output replaces an input or a
// file the user may not write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "tool_fixture.h"

namespace {

namespace fs = std::filesystem;

const char* const kData = "x,y,label\n0.1,0.2,a\n0.8,0.9,b\n0.2,0.1,a\n";

// The names in a folder, without the fixture's captured outputs.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != ".stdout" && name != ".stderr") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

using OutputFiles = ToolTest;

TEST_F(OutputFiles, AFifoIsWrittenInPlace) {
    write("d.csv", kData);
    ASSERT_EQ(run({"train", "d.csv", "-o", "m.model"}).status, 0);
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    // Held open for reading and writing, the FIFO never blocks the tool nor this test, and it
    // keeps what the tool wrote for the reads below.
    const int fd = open(path("pipe").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const ToolResult trained = run({"train", "d.csv", "-o", "pipe"});
    std::string received;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    EXPECT_EQ(trained.status, 0) << trained.err;
    EXPECT_EQ(received, read("m.model"));
    EXPECT_EQ(fs::status(path("pipe")).type(), fs::file_type::fifo);
    EXPECT_EQ(namesIn(dir()), (std::vector<std::string>{"d.csv", "m.model", "pipe"}));
}

TEST_F(OutputFiles, ALinkIsFollowedAndTheFileKeepsItsPermissions) {
    write("d.csv", kData);
    fs::create_directory(dir() / "models");
    ASSERT_EQ(run({"train", "d.csv", "-o", "models/real.model", "--model", "fuzzy"}).status, 0);
    const fs::perms chosen = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(dir() / "models/real.model", chosen);
    fs::create_symlink("models/real.model", dir() / "link.model");

    const ToolResult trained = run({"train", "d.csv", "-o", "link.model", "--model", "ic"});
    ASSERT_EQ(trained.status, 0) << trained.err;
    EXPECT_TRUE(fs::is_symlink(dir() / "link.model"));
    EXPECT_NE(read("models/real.model").find("\nmodel ic\n"), std::string::npos) << read("models/real.model");
    EXPECT_EQ(fs::status(dir() / "models/real.model").permissions(), chosen);
    EXPECT_EQ(namesIn(dir()), (std::vector<std::string>{"d.csv", "link.model", "models"}));
    EXPECT_EQ(namesIn(dir() / "models"), std::vector<std::string>{"real.model"});
}

TEST_F(OutputFiles, AFailedSaveKeepsTheOldModel) {
    ASSERT_EQ(run({"train", irisPath(), "-o", "m.model", "--model", "fuzzy"}).status, 0);
    const std::string old = read("m.model");
    // A file size limit of one block (512 or 1024 bytes) makes writing the new model, some 13 kB,
    // fail part way; the ignored signal turns the limit into a write error.
    const ToolResult failed =
        runAfter("ulimit -f 1 && trap '' XFSZ", {"train", irisPath(), "-o", "m.model", "--rhobar", "0.95"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "artmap: m.model: cannot write (File too large)\n");
    EXPECT_EQ(read("m.model"), old);
    EXPECT_EQ(namesIn(dir()), std::vector<std::string>{"m.model"});
}

// Training that reaches --max-nodes stops with one line naming the row, writes no model and
// leaves an earlier one as it was; eval stops the same way. Without a cap the rows never run out.
TEST_F(OutputFiles, TheNodeCapStopsTrainingAndSavesNothing) {
    ASSERT_EQ(run({"train", irisPath(), "-o", "m.model", "--rhobar", "1"}).status, 0);
    const std::string old = read("m.model");
    const std::vector<std::vector<std::string>> commands = {
        {"train", irisPath(), "-o", "m.model", "--rhobar", "1", "--max-nodes", "40"},
        {"train", irisPath(), "-o", "n.model", "--rhobar", "1", "--max-nodes", "40", "--voters", "3"},
        {"eval", irisPath(), "--rhobar", "1", "--max-nodes", "40"},
    };
    for (const auto& args : commands) {
        const ToolResult stopped = run(args);
        EXPECT_EQ(stopped.status, 1) << args[0];
        EXPECT_EQ(stopped.err.rfind("artmap: " + irisPath() + ": training stopped at data row ", 0), 0u)
            << stopped.err;
        EXPECT_NE(stopped.err.find("the network has committed 40 nodes, its cap; raise --max-nodes or lower "
                                   "--rhobar\n"),
                  std::string::npos)
            << stopped.err;
        EXPECT_EQ(linesOf(stopped.err).size(), 1u) << stopped.err;
    }
    EXPECT_EQ(read("m.model"), old);
    EXPECT_FALSE(exists("n.model"));
}

// An output that names one of the command's inputs, by any path, is refused before anything is
// read or written.
struct SameFileCase {
    const char* name;
    std::vector<std::string> args;
    std::string output;  // as the command names it
    std::string input;   // as the command names it
};

void PrintTo(const SameFileCase& c, std::ostream* out) { *out << c.name; }

class SameFile : public ToolTest, public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(SameFile, IsRefusedAndTheInputKept) {
    const SameFileCase& c = GetParam();
    write("d.csv", kData);
    ASSERT_EQ(run({"train", "d.csv", "-o", "m.model"}).status, 0);
    fs::create_symlink("d.csv", dir() / "link.csv");
    fs::create_hard_link(dir() / "m.model", dir() / "hard.model");
    const std::string data = read("d.csv");
    const std::string model = read("m.model");

    const ToolResult result = run(c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "artmap: the output " + c.output + " is the same file as the input " + c.input +
                              "; refusing to overwrite it\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(read("d.csv"), data);
    EXPECT_EQ(read("m.model"), model);
    EXPECT_EQ(namesIn(dir()), (std::vector<std::string>{"d.csv", "hard.model", "link.csv", "m.model"}));
}

const SameFileCase kSameFileCases[] = {
    {"train_over_its_data", {"train", "d.csv", "-o", "d.csv"}, "d.csv", "d.csv"},
    {"train_over_a_link_to_its_data", {"train", "link.csv", "-o", "./d.csv"}, "./d.csv", "link.csv"},
    {"predictions_over_the_model", {"test", "m.model", "d.csv", "--predictions", "m.model"}, "m.model", "m.model"},
    {"predictions_over_a_hard_link", {"test", "hard.model", "d.csv", "--predictions", "m.model"}, "m.model",
     "hard.model"},
    {"activations_over_the_data", {"test", "m.model", "d.csv", "--activations", "link.csv"}, "link.csv", "d.csv"},
    {"picture_over_the_points", {"plot", "m.model", "d.csv", "-o", "d.csv"}, "d.csv", "d.csv"},
    {"class_outputs_over_the_data", {"test", "m.model", "d.csv", "--outputs", "link.csv"}, "link.csv", "d.csv"},
    {"out_of_fold_predictions_over_the_data", {"eval", "d.csv", "--folds", "2", "--predictions", "d.csv"}, "d.csv",
     "d.csv"},
    {"resumed_model_over_its_start", {"train", "d.csv", "--init", "m.model", "-o", "m.model"}, "m.model", "m.model"},
    {"resumed_model_over_a_hard_link_to_its_start", {"train", "d.csv", "--init", "hard.model", "-o", "m.model"},
     "m.model", "hard.model"},
};
INSTANTIATE_TEST_SUITE_P(Outputs, SameFile, ::testing::ValuesIn(kSameFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two outputs of one command that name one file, by any path, are refused before anything is
// read or written.
struct SharedOutputCase {
    const char* name;
    std::vector<std::string> outputs;  // the options and paths after "test m.model d.csv"
    std::string complaint;
};

void PrintTo(const SharedOutputCase& c, std::ostream* out) { *out << c.name; }

class SharedOutput : public ToolTest, public ::testing::WithParamInterface<SharedOutputCase> {};

TEST_P(SharedOutput, IsRefusedAndNothingWritten) {
    const SharedOutputCase& c = GetParam();
    write("d.csv", kData);
    ASSERT_EQ(run({"train", "d.csv", "-o", "m.model"}).status, 0);
    write("kept.txt", "kept\n");
    fs::create_hard_link(dir() / "kept.txt", dir() / "hard.txt");
    fs::create_directory(dir() / "sub");

    std::vector<std::string> args{"test", "m.model", "d.csv"};
    args.insert(args.end(), c.outputs.begin(), c.outputs.end());
    const ToolResult result = run(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "artmap: " + c.complaint + "; each output needs a file of its own\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(read("kept.txt"), "kept\n");
    EXPECT_EQ(namesIn(dir()), (std::vector<std::string>{"d.csv", "hard.txt", "kept.txt", "m.model", "sub"}));
}

const SharedOutputCase kSharedOutputCases[] = {
    {"predictions_and_outputs_in_a_new_file",
     {"--predictions", "p.txt", "--outputs", "p.txt"},
     "--predictions p.txt and --outputs p.txt name the same file"},
    {"predictions_and_activations_by_two_paths",
     {"--predictions", "p.txt", "--activations", "sub/../p.txt"},
     "--predictions p.txt and --activations sub/../p.txt name the same file"},
    {"outputs_and_activations_in_a_hard_linked_file",
     {"--outputs", "kept.txt", "--activations", "hard.txt"},
     "--outputs kept.txt and --activations hard.txt name the same file"},
};
INSTANTIATE_TEST_SUITE_P(Outputs, SharedOutput, ::testing::ValuesIn(kSharedOutputCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Outputs in files of their own are all written.
TEST_F(OutputFiles, EachOutputInAFileOfItsOwnIsWritten) {
    write("d.csv", kData);
    ASSERT_EQ(run({"train", "d.csv", "-o", "m.model"}).status, 0);
    const ToolResult result =
        run({"test", "m.model", "d.csv", "--predictions", "p.txt", "--outputs", "o.txt", "--activations", "a.txt"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(read("p.txt").empty());
    EXPECT_FALSE(read("o.txt").empty());
    EXPECT_FALSE(read("a.txt").empty());
}

// A device is no file to protect: it may be read and written by one command.
TEST_F(OutputFiles, ADeviceMayBeBothInputAndOutput) {
    const ToolResult result = run({"train", "/dev/null", "-o", "/dev/null"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "artmap: /dev/null: empty file\n");
}

// "-" is standard input or output, even beside a file of that name, so reading and writing it
// in one command replaces nothing.
TEST_F(OutputFiles, DashIsAStreamBesideAFileOfThatName) {
    write("d.csv", kData);
    ASSERT_EQ(run({"train", "d.csv", "-o", "m.model"}).status, 0);
    write("-", "kept\n");
    const ToolResult result = runFrom("d.csv", {"test", "m.model", "-", "--predictions", "-"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "a\nb\na\n");
    EXPECT_EQ(read("-"), "kept\n");
}

// A file the user may not write is not replaced, although the rename that saves a model could
// do it: the save refuses as cp would. Root may write any file, so the tool runs as an
// unprivileged user when the test runs as root.
TEST_F(OutputFiles, AReadOnlyTargetIsRefused) {
    std::string launcher = "exec";
    if (geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "running as root without setpriv(1) to run the tool as another user";
        launcher = "setpriv --reuid=65534 --regid=65534 --clear-groups";
        fs::permissions(dir(), fs::perms::all);  // the unprivileged user writes its temporary files here
    }
    write("d.csv", kData);
    write("locked.model", "kept\n");
    write("open.model", "replaced\n");
    fs::permissions(dir() / "locked.model", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir() / "open.model", fs::perms::all);

    const ToolResult locked = runThrough(launcher, {"train", "d.csv", "-o", "locked.model"});
    EXPECT_EQ(locked.status, 1);
    EXPECT_EQ(locked.err, "artmap: locked.model: cannot write (Permission denied)\n");
    EXPECT_EQ(read("locked.model"), "kept\n");

    const ToolResult open = runThrough(launcher, {"train", "d.csv", "-o", "open.model"});
    EXPECT_EQ(open.status, 0) << open.err;
    EXPECT_NE(read("open.model"), "replaced\n");
    EXPECT_EQ(namesIn(dir()), (std::vector<std::string>{"d.csv", "locked.model", "open.model"}));
}

}  // namespace
