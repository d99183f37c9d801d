// Helpers shared by the fuzz targets: the input as a named file, and the checks.
#ifndef ARTMAP_FUZZ_SUPPORT_H
#define ARTMAP_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Stops the run with a report when an invariant does not hold; libFuzzer then saves the input.
void require(bool holds, const char* invariant, const std::string& detail = "");

// The tool's refusal of a file: one line, which names the file when it is a data fault.
void requireClearRefusal(const std::string& message, const std::string& path, bool namesFile = true);

// An in-memory file that holds the current input, reachable by a path like any other file.
class InputFile {
public:
    InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // Replaces the content with the given bytes.
    void fill(const std::uint8_t* data, std::size_t size);
    const std::string& path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

}  // namespace fuzz

#endif
