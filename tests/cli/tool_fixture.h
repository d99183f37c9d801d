// Runs the built artmap tool in a scratch folder and collects what it prints.
#ifndef ARTMAP_TESTS_CLI_TOOL_FIXTURE_H
#define ARTMAP_TESTS_CLI_TOOL_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

struct ToolResult {
    int status = -1;  // exit status
    std::string out;  // standard output
    std::string err;  // standard error
};

// The value after "NAME = " on a line of the tool's text output; empty when absent.
std::string fieldOf(const std::string& output, const std::string& name);

// Lines of a text, without their newlines.
std::vector<std::string> linesOf(const std::string& text);

// Gives each test its own empty folder, which the tool runs in.
class ToolTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the tool with args in the test's folder; standard input is empty.
    ToolResult run(const std::vector<std::string>& args) const;
    // The same on a pseudo-terminal (through script(1)), whose screen output lands in out.
    ToolResult runOnTerminal(const std::vector<std::string>& args) const;
    // The same with standard input read from the file input of the test's folder.
    ToolResult runFrom(const std::string& input, const std::vector<std::string>& args) const;
    // Runs the tool after a shell command that sets up its process, such as "ulimit -f 1".
    ToolResult runAfter(const std::string& setup, const std::vector<std::string>& args) const;
    // Runs the tool through a command that starts it, such as "setpriv --reuid=65534".
    ToolResult runThrough(const std::string& launcher, const std::vector<std::string>& args) const;
    // A shell command line without the tool, such as "gzip -k d.csv".
    ToolResult runCommand(const std::string& line) const { return runShell(line); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void write(const std::string& name, const std::string& text) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }
    const std::filesystem::path& dir() const { return dir_; }

private:
    // A shell command line, run in the folder with standard input from the file input.
    ToolResult runShell(const std::string& line, const std::string& input = "/dev/null") const;

    std::filesystem::path dir_;
};

std::string irisPath();
std::string readFile(const std::string& path);  // the whole file; empty when it cannot be read

#endif
