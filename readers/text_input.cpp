#include "text_input.h"

#include <model/errors.h>

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <filesystem>
#include <system_error>

namespace artmap_readers {

using namespace artmap_model;

namespace {

constexpr std::size_t kChunk = 1 << 16;

gzFile handle(void* file) { return static_cast<gzFile>(file); }

// zlib's account of the last fault without the file name it starts with, or the system's when
// it names a system error.
std::string readFault(gzFile file, const std::string& zlibName) {
    int code = Z_OK;
    const std::string text = gzerror(file, &code);
    if (code == Z_ERRNO) return std::strerror(errno);
    const std::string prefix = zlibName + ": ";
    return text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
}

}  // namespace

TextInput::TextInput(const std::string& path) : name_(path == "-" ? "<stdin>" : path), buffer_(kChunk) {
    std::error_code ec;
    if (path != "-" && std::filesystem::is_directory(path, ec)) throw DataError(path + ": cannot open (is a folder)");
    // gzdopen owns the descriptor it is given: a copy keeps standard input open for others.
    const int descriptor = path == "-" ? dup(STDIN_FILENO) : -1;
    zlibName_ = path == "-" ? "<fd:" + std::to_string(descriptor) + ">" : path;
    file_ = path == "-" ? (descriptor >= 0 ? gzdopen(descriptor, "rb") : nullptr) : gzopen(path.c_str(), "rb");
    if (file_ == nullptr) {
        const std::string reason = errno != 0 ? std::strerror(errno) : "out of memory";
        if (descriptor >= 0) close(descriptor);
        throw DataError(name_ + ": cannot open (" + reason + ")");
    }
    gzbuffer(handle(file_), kChunk);
}

TextInput::~TextInput() { gzclose(handle(file_)); }

bool TextInput::refill() {
    if (start_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    const int got = gzread(handle(file_), buffer_.data() + end_, static_cast<unsigned>(buffer_.size() - end_));
    if (got < 0) throw DataError(name_ + ": read error (" + readFault(handle(file_), zlibName_) + ")");
    end_ += static_cast<std::size_t>(got);
    if (got > 0) return true;
    // At the end of compressed data that stops short, zlib reports it only here.
    int code = Z_OK;
    gzerror(handle(file_), &code);
    if (code != Z_OK) throw DataError(name_ + ": read error (" + readFault(handle(file_), zlibName_) + ")");
    return false;
}

void TextInput::chooseLineEnd() {
    // A break is known once a "\n" is seen, or a "\r" with the byte after it, or the end.
    std::size_t searched = 0;
    bool more = true;
    for (;;) {
        const char* begin = buffer_.data() + start_;
        const std::string_view text(begin, end_ - start_);
        const std::size_t found = text.find_first_of("\r\n", searched);
        if (found != std::string_view::npos && (text[found] == '\n' || found + 1 < text.size() || !more)) {
            lineEnd_ = text[found] == '\r' && (found + 1 == text.size() || text[found + 1] != '\n') ? '\r' : '\n';
            break;
        }
        if (!more) {
            lineEnd_ = '\n';
            break;
        }
        searched = found != std::string_view::npos ? found : text.size();
        more = refill();
    }
    // A UTF-16 file begins with its byte-order mark, or, without one, holds a zero byte beside
    // each of its first ASCII characters.
    const std::string_view head(buffer_.data() + start_, std::min<std::size_t>(end_ - start_, 4));
    const auto zeroAt = [&](std::size_t n) { return head[n] == '\0'; };
    const bool marked = head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF";
    const bool interleaved =
        head.size() == 4 && zeroAt(0) != zeroAt(1) && zeroAt(2) == zeroAt(0) && zeroAt(3) == zeroAt(1);
    if (marked || interleaved)
        throw DataError(name_ + ": UTF-16 text: save the file as UTF-8");
}

bool TextInput::nextLine(std::string& line) {
    if (lineEnd_ == 0) chooseLineEnd();
    // In a file of "\r" line ends, a "\n" ends a line too, and one right after a "\r" is part of that break.
    if (afterCarriageReturn_) {
        if (start_ == end_) refill();
        if (start_ < end_ && buffer_[start_] == '\n') ++start_;
        afterCarriageReturn_ = false;
    }
    std::size_t searched = start_;
    for (;;) {
        const char* from = buffer_.data() + searched;
        const char* to = buffer_.data() + end_;
        const char* found = lineEnd_ == '\n' ? static_cast<const char*>(std::memchr(from, '\n', end_ - searched))
                                             : std::find_if(from, to, [](char ch) { return ch == '\r' || ch == '\n'; });
        if (found != nullptr && found != to) {
            const auto stop = static_cast<std::size_t>(found - buffer_.data());
            line.assign(buffer_.data() + start_, stop - start_);
            afterCarriageReturn_ = buffer_[stop] == '\r';
            start_ = stop + 1;
            return true;
        }
        searched = end_ - start_;  // where the search resumes once refill has moved the bytes down
        if (!refill()) break;
    }
    if (start_ == end_) return false;
    line.assign(buffer_.data() + start_, end_ - start_);  // a last line without "\n"
    start_ = end_;
    return true;
}

}  // namespace artmap_readers
