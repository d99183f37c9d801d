// Text read line by line from a file or from standard input, either plain or gzip-compressed.
#ifndef ARTMAP_READERS_TEXT_INPUT_H
#define ARTMAP_READERS_TEXT_INPUT_H

#include <cstddef>
#include <string>
#include <vector>

namespace artmap_readers {

class TextInput {
public:
    // Opens path, or standard input for "-"; a DataError "path: cannot open (reason)" otherwise.
    // Compressed input is recognised by its gzip header, whatever the file is called.
    explicit TextInput(const std::string& path);
    ~TextInput();
    TextInput(const TextInput&) = delete;
    TextInput& operator=(const TextInput&) = delete;

    // The name for messages: the path, or "<stdin>".
    const std::string& name() const { return name_; }

    // The next line, without its "\n"; false at the end of the input. A DataError when the
    // input cannot be read, its compressed data is damaged, or it is UTF-16 text. Lines end at
    // "\n" (a "\r" before it stays in the line); in a file whose first line break is a lone
    // "\r", at "\r", "\r\n" or "\n".
    bool nextLine(std::string& line);

private:
    bool refill();  // more bytes into the buffer; false at the end
    // Decides lineEnd_ from the first line break, refusing UTF-16 text on the way.
    void chooseLineEnd();

    std::string name_;
    std::string zlibName_;  // the name zlib puts before its messages
    void* file_;            // the zlib gzFile
    std::vector<char> buffer_;
    std::size_t start_ = 0;  // the unread bytes of buffer_ are [start_, end_)
    std::size_t end_ = 0;
    char lineEnd_ = 0;  // '\n' or '\r'; 0 until the first line break is seen
    bool afterCarriageReturn_ = false;  // the last line ended at a "\r"
};

}  // namespace artmap_readers

#endif
