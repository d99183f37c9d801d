#include "files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "errors.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

std::string reason() { return std::strerror(errno); }

DataError cannotWrite(const std::string& path, const std::string& why) {
    return DataError(path + ": cannot write (" + why + ")");
}

// Runs write on out and closes it; false when a write or the close failed.
bool writeAll(std::ofstream& out, const std::function<void(std::ostream&)>& write) {
    write(out);
    out.close();
    return static_cast<bool>(out);
}

// The file that path names once symbolic links are followed; it need not exist yet.
fs::path followLinks(const std::string& path) {
    constexpr int kMostLinks = 40;  // as many as the kernel follows
    fs::path file = path;
    std::error_code ec;
    for (int links = 0; fs::is_symlink(file, ec); ++links) {
        if (links == kMostLinks)
            throw cannotWrite(path, std::make_error_code(std::errc::too_many_symbolic_link_levels).message());
        const fs::path next = fs::read_symlink(file, ec);
        if (ec) throw cannotWrite(path, ec.message());
        file = next.is_absolute() ? next : file.parent_path() / next;
    }
    return file;
}

// A file that is removed when it goes out of scope, unless it was kept.
struct TemporaryFile {
    fs::path path;
    bool kept = false;
    ~TemporaryFile() {
        std::error_code ec;
        if (!kept) fs::remove(path, ec);
    }
};

}  // namespace

void refuseOutputsOverInputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    for (const std::string& output : outputs) {
        struct stat written {};
        // A terminal or a pipe may be both read and written (/dev/stdin and /dev/stdout on one tty).
        // "-" is a standard stream, never a file of that name.
        if (output.empty() || output == "-" || ::stat(output.c_str(), &written) != 0 || !S_ISREG(written.st_mode))
            continue;
        for (const std::string& input : inputs) {
            struct stat read {};
            if (input != "-" && ::stat(input.c_str(), &read) == 0 && read.st_dev == written.st_dev &&
                read.st_ino == written.st_ino)
                throw UsageError("the output " + output + " is the same file as the input " + input +
                                 "; refusing to overwrite it");
        }
    }
}

std::ifstream openInput(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw DataError(path + ": cannot open (is a folder)");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DataError(path + ": cannot open (" + reason() + ")");
    return in;
}

std::ofstream openOutput(const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw cannotWrite(path, reason());
    return out;
}

void replaceFile(const std::string& path, const std::function<void(std::ostream&)>& write) {
    const fs::path target = followLinks(path);
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);  // not_found for a new file
    ec.clear();

    // A FIFO or a device such as /dev/stdout takes the output itself: renaming over it would
    // put a regular file in its place.
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        std::ofstream out(target, std::ios::binary);
        if (!out || !writeAll(out, write)) throw cannotWrite(path, reason());
        return;
    }

    if (fs::exists(status) && ::access(target.c_str(), W_OK) != 0) throw cannotWrite(path, reason());

    TemporaryFile temporary{target};
    temporary.path.replace_filename("." + target.filename().string() + ".tmp" + std::to_string(getpid()));
    std::ofstream out(temporary.path, std::ios::binary | std::ios::trunc);
    if (!out || !writeAll(out, write)) throw cannotWrite(path, reason());
    if (fs::exists(status)) fs::permissions(temporary.path, status.permissions(), ec);
    if (!ec) fs::rename(temporary.path, target, ec);
    if (ec) throw cannotWrite(path, ec.message());
    temporary.kept = true;
}

void writeOutput(const std::string& path, const std::function<void(std::ostream&)>& write) {
    if (path != "-") return replaceFile(path, write);
    write(std::cout);
    if (!std::cout.flush()) throw cannotWrite("<stdout>", reason());
}

}  // namespace cli
