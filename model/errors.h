// The failures of the model layer and the readers, which each front end reports in its own way
// (the tool by its exit status, the Python package as ValueError).
#ifndef ARTMAP_MODEL_ERRORS_H
#define ARTMAP_MODEL_ERRORS_H

#include <stdexcept>
#include <string>
#include <string_view>

namespace artmap_model {

// Bad input: a data or model file, or rows, that cannot be used. The message names the file
// and, where it applies, the line and column ("iris.csv:12: column 3: not a number (abc)").
class DataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A request that makes no sense with what it is given, such as a column named by its header
// name in a file without a header row.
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

}  // namespace artmap_model

#endif
