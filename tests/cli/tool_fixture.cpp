/*
 * Runs the tool through the shell inside a folder made for one test and turns the outcome into a
 * ToolResult. The run variants build a command line from quoted arguments and pass it to runShell,
 * which sends the output streams to .stdout and .stderr in that folder and reads them back. Each
 * run overwrites those two files, so a ToolResult holds its own copies. SetUp must have set dir_
 * before a path is resolved.
 */
#include "tool_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Within single quotes the shell expands nothing, so only a quote needs care: it closes the
// string, adds an escaped quote and reopens it. The text it's becomes 'it'\''s', and empty text
// still yields an argument, ''.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char ch : text) result += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return result + "'";
}

}  // namespace

std::string irisPath() { return std::string(ARTMAP_DATA_DIR) + "/iris.csv"; }

std::string fieldOf(const std::string& output, const std::string& name) {
    for (const std::string& line : linesOf(output))
        if (line.rfind(name + " = ", 0) == 0) return line.substr(name.size() + 3);
    return "";
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

void ToolTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& ch : name)
        if (ch == '/') ch = '_';
    // The process id keeps runs of the same test from other builds or checkouts apart.
    dir_ = std::filesystem::path(::testing::TempDir()) / ("artmap_cli." + std::to_string(getpid()) + "." + name);
    // A failed test leaves its folder behind, and a reused process id could lead back to it.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
}

void ToolTest::TearDown() {
    if (!HasFailure()) std::filesystem::remove_all(dir_);
}

namespace {

std::string toolCommand(const std::vector<std::string>& args) {
    std::string command = quoted(ARTMAP_TOOL);
    for (const std::string& arg : args) command += " " + quoted(arg);
    return command;
}

}  // namespace

ToolResult ToolTest::run(const std::vector<std::string>& args) const { return runShell(toolCommand(args)); }

ToolResult ToolTest::runFrom(const std::string& input, const std::vector<std::string>& args) const {
    return runShell(toolCommand(args), path(input));
}

ToolResult ToolTest::runOnTerminal(const std::vector<std::string>& args) const {
    // The tool's command is quoted a second time because script hands it to another shell; -e
    // passes on its exit status.
    return runShell("script -qec " + quoted(toolCommand(args)) + " /dev/null");
}

ToolResult ToolTest::runAfter(const std::string& setup, const std::vector<std::string>& args) const {
    return runShell(setup + " && " + toolCommand(args));
}

ToolResult ToolTest::runThrough(const std::string& launcher, const std::vector<std::string>& args) const {
    return runShell(launcher + " " + toolCommand(args));
}

ToolResult ToolTest::runShell(const std::string& line, const std::string& input) const {
    // The redirections bind to the last command of line only: with runAfter, what the setup prints
    // before && is not captured.
    const std::string command = "cd " + quoted(dir_.string()) + " && " + line + " <" + quoted(input) + " >" +
                                quoted(path(".stdout")) + " 2>" + quoted(path(".stderr"));
    const int raw = std::system(command.c_str());
    ToolResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = read(".stdout");
    result.err = read(".stderr");
    return result;
}

void ToolTest::write(const std::string& name, const std::string& text) const {
    std::ofstream out(path(name), std::ios::binary);
    out << text;
}

std::string ToolTest::read(const std::string& name) const { return readFile(path(name)); }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
