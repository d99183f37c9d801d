/*
 * Guards the paths a command will write, then does the writing. refuseOutputsOverInputs and
 * refuseSharedOutputs look at the file system and throw a UsageError on a clash. They have to run
 * before openOutput, which empties an existing file as it opens it. writeOutput sends "-" to
 * standard output and hands other paths to replaceFile. A failed open or flush is thrown as the
 * error that cannotWrite builds, with the text for errno.
 */
#include "files.h"

#include <model/errors.h>
#include <model/files.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "layers.h"

namespace cli {

namespace {

// errno keeps the code of the last failed call, so this must run before another library call can
// change it.
std::string reason() { return std::strerror(errno); }

// The regular file at path, when there is one.
bool regularFile(const std::string& path, struct stat& file) {
    return ::stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode);
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether two output paths name one file.
bool sameOutput(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    const bool firstExists = regularFile(a, first);
    const bool secondExists = regularFile(b, second);
    if (firstExists && secondExists) return sameFile(first, second);
    if (firstExists != secondExists) return false;
    std::error_code ec;
    // weakly_canonical can leave a relative path relative when no leading part of it exists, so
    // absolute comes first; "new.csv" and "./new.csv" then compare equal before either file is
    // made.
    const auto resolved = [&ec](const std::string& path) {
        return std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    };
    const std::filesystem::path left = resolved(a);
    const std::filesystem::path right = resolved(b);
    return ec ? a == b : left == right;
}

}  // namespace

void refuseOutputsOverInputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    for (const std::string& output : outputs) {
        struct stat written {};
        // A terminal or a pipe may be both read and written (/dev/stdin and /dev/stdout on one tty).
        // "-" is a standard stream, never a file of that name.
        if (output.empty() || output == "-" || !regularFile(output, written)) continue;
        for (const std::string& input : inputs) {
            struct stat read {};
            // The output is known to be a regular file here, so an equal device and inode settles
            // the input's kind too. An input that stat cannot reach is passed over.
            if (input != "-" && ::stat(input.c_str(), &read) == 0 && sameFile(read, written))
                throw artmap_model::UsageError("the output " + output + " is the same file as the input " + input +
                                               "; refusing to overwrite it");
        }
    }
}

void refuseSharedOutputs(const std::vector<std::pair<std::string, std::string>>& outputs) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const auto& [option, path] = outputs[i];
        if (path.empty() || path == "-") continue;
        // Starting at i + 1 compares each pair once and never an output with itself.
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            const auto& [otherOption, otherPath] = outputs[j];
            if (otherPath.empty() || otherPath == "-" || !sameOutput(path, otherPath)) continue;
            throw artmap_model::UsageError(option + " " + path + " and " + otherOption + " " + otherPath +
                                           " name the same file; each output needs a file of its own");
        }
    }
}

std::ofstream openOutput(const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw artmap_model::cannotWrite(path, reason());
    return out;
}

void writeOutput(const std::string& path, const std::function<void(std::ostream&)>& write) {
    if (path != "-") return artmap_model::replaceFile(path, write);
    write(std::cout);
    // Text may still sit in the buffer, so the flush brings a late failure out here. An earlier
    // failure shows too, as the stream keeps its failed state.
    if (!std::cout.flush()) throw artmap_model::cannotWrite("<stdout>", reason());
}

}  // namespace cli
