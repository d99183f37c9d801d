#include "files.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "errors.h"

namespace cli {

namespace {

std::string reason() { return std::strerror(errno); }

}  // namespace

std::ifstream openInput(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw DataError(path + ": cannot open (is a folder)");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DataError(path + ": cannot open (" + reason() + ")");
    return in;
}

std::ofstream openOutput(const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw DataError(path + ": cannot write (" + reason() + ")");
    return out;
}

void replaceFile(const std::string& path, const std::function<void(std::ostream&)>& write) {
    const std::filesystem::path target(path);
    std::filesystem::path temporary = target;
    temporary.replace_filename("." + target.filename().string() + ".tmp" + std::to_string(getpid()));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) throw DataError(path + ": cannot write (" + reason() + ")");
        try {
            write(out);
        } catch (...) {
            out.close();
            std::filesystem::remove(temporary);
            throw;
        }
        out.close();
        if (!out) {
            std::filesystem::remove(temporary);
            throw DataError(path + ": cannot write (" + reason() + ")");
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::filesystem::remove(temporary);
        throw DataError(path + ": cannot write (" + ec.message() + ")");
    }
}

}  // namespace cli
