// The tool's two kinds of failure, told apart by their exit status.
#ifndef ARTMAP_CLI_ERRORS_H
#define ARTMAP_CLI_ERRORS_H

#include <stdexcept>
#include <string>
#include <string_view>

namespace cli {

constexpr int kExitBadData = 1;  // a file that cannot be used, or a refusal by the library
constexpr int kExitUsage = 2;    // options or arguments that make no sense together

// Bad input: a data or model file that cannot be used. The message names the file and,
// where it applies, the line and column ("iris.csv:12: column 3: not a number (abc)").
class DataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Misuse found after parsing, such as two options that exclude each other.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// text as an error line may show it: control characters (bytes below 0x20, and 0x7f) written
// as \xHH, so that text from a file cannot drive the terminal.
inline std::string printable(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string shown;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7f)
            shown += std::string("\\x") + hex[byte >> 4] + hex[byte & 15];
        else
            shown += ch;
    }
    return shown;
}

// "path:line: " for messages about one line of a file.
inline std::string at(const std::string& path, long line) { return path + ":" + std::to_string(line) + ": "; }

}  // namespace cli

#endif
