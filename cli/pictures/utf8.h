// UTF-8 text as code points and back, for drawing labels and writing them into XML.
#ifndef ARTMAP_CLI_UTF8_H
#define ARTMAP_CLI_UTF8_H

#include <string>
#include <string_view>
#include <vector>

namespace cli {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code points of text as a picture shows them: a byte that starts no valid UTF-8 sequence
// (overlong forms and surrogates included) and every control character read as U+FFFD, so that
// any label can be drawn and written into XML.
std::vector<char32_t> displayedCodePoints(std::string_view text);

// The code points in UTF-8.
std::string utf8Of(const std::vector<char32_t>& codePoints);

}  // namespace cli

#endif
