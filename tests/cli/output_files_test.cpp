// Output files: a special file is written in place, a symbolic link keeps pointing at the file it
// names, and a save that fails leaves the old file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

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

}  // namespace
