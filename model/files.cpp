#include "files.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "errors.h"

namespace artmap_model {

namespace {

namespace fs = std::filesystem;

std::string reason() { return std::strerror(errno); }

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

DataError cannotWrite(const std::string& path, const std::string& why) {
    return DataError(path + ": cannot write (" + why + ")");
}

std::ifstream openInput(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw DataError(path + ": cannot open (is a folder)");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DataError(path + ": cannot open (" + reason() + ")");
    return in;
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

}  // namespace artmap_model
