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
    // input cannot be read or its compressed data is damaged.
    bool nextLine(std::string& line);

private:
    bool refill();  // more bytes into the buffer; false at the end

    std::string name_;
    std::string zlibName_;  // the name zlib puts before its messages
    void* file_;            // the zlib gzFile
    std::vector<char> buffer_;
    std::size_t start_ = 0;  // the unread bytes of buffer_ are [start_, end_)
    std::size_t end_ = 0;
};

}  // namespace artmap_readers

#endif
