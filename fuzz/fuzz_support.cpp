/*
 * Turns a broken invariant into a report and an abort, and serves fuzz inputs as an in-memory
 * file. Its path goes through the object's own descriptor, so it is valid only while the InputFile
 * lives.
 */
#include "fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

void require(bool holds, const char* invariant, const std::string& detail) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n%s\n", invariant, detail.c_str());
    std::abort();
}

void requireClearRefusal(const std::string& message, const std::string& path, bool namesFile) {
    require(!message.empty(), "a refusal says why");
    if (namesFile) require(message.compare(0, path.size(), path) == 0, "a refusal names the file", message);
    require(message.find('\n') == std::string::npos, "a refusal is one line", message);
}

// fd_ is declared before path_, so it is set before the path is built from it.
InputFile::InputFile() : fd_(memfd_create("fuzz-input", 0)), path_("/proc/self/fd/" + std::to_string(fd_)) {
    require(fd_ >= 0, "an in-memory file can be made");
}

InputFile::~InputFile() { close(fd_); }

void InputFile::fill(const std::uint8_t* data, std::size_t size) {
    // Without this, a shorter input would keep the tail of a longer one before it.
    require(ftruncate(fd_, 0) == 0, "the input file can be emptied");
    std::size_t written = 0;
    while (written < size) {
        // A write may take only part of the bytes; the loop goes on from there.
        const ssize_t n = pwrite(fd_, data + written, size - written, static_cast<off_t>(written));
        require(n > 0, "the input file takes the input");
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace fuzz
