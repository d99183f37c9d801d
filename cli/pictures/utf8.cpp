/*
 * Decodes UTF-8 into code points that can be drawn and encodes code points back.
 * displayedCodePoints() walks the text by the lengths decodeOne() reports; bad input yields
 * replacement characters, never an error.
 */
#include "utf8.h"

#include <utility>

namespace cli {

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The lead byte's pattern, the sequence length it starts and the least code point of that length.
struct Form {
    unsigned char mask;
    unsigned char lead;
    std::size_t length;
    char32_t lowest;
};
// Bytes 0x80 to 0xBF and 0xF8 to 0xFF match no row, so they cannot start a sequence.
constexpr Form kForms[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};

// The code point that starts at text[at], and its length in bytes; U+FFFD and 1 when none does.
std::pair<char32_t, std::size_t> decodeOne(std::string_view text, std::size_t at) {
    // Plain char may be signed, in which case bytes from 0x80 up would compare as negative.
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1};
    for (const Form& form : kForms) {
        if ((lead & form.mask) != form.lead) continue;
        // A sequence cut off by the end of the text is rejected before its missing bytes are read.
        if (at + form.length > text.size()) break;
        // Keeps the lead's payload bits; each continuation byte then adds six. E2 80 A6 gives 2,
        // then 0x80, then 0x2026, the ellipsis.
        char32_t point = lead & static_cast<unsigned char>(~form.mask);
        for (std::size_t n = 1; n < form.length; ++n) {
            const auto byte = static_cast<unsigned char>(text[at + n]);
            // Only the lead byte is consumed, so the byte that broke the sequence is decoded
            // afresh: C3 41 gives U+FFFD and then "A".
            if (!isContinuation(byte)) return {kReplacementCharacter, 1};
            point = (point << 6) | (byte & 0x3F);
        }
        // Overlong forms fall below the least value for their length: C0 80 decodes to 0, under
        // 0x80, and ends as two replacement characters, one for each byte.
        if (point < form.lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) break;
        return {point, form.length};
    }
    return {kReplacementCharacter, 1};
}

// Characters that XML 1.0 cannot hold, and controls, which no font draws.
bool displayable(char32_t point) {
    // Tabs and line breaks lie below 0x20, so they too are shown as U+FFFD.
    return point >= 0x20 && !(point >= 0x7F && point < 0xA0) && point != 0xFFFE && point != 0xFFFF;
}

}  // namespace

std::vector<char32_t> displayedCodePoints(std::string_view text) {
    std::vector<char32_t> points;
    for (std::size_t at = 0; at < text.size();) {
        const auto [point, length] = decodeOne(text, at);
        points.push_back(displayable(point) ? point : kReplacementCharacter);
        at += length;
    }
    return points;
}

// Picks the shortest form for each value without validating it, so callers must pass real code
// points, as displayedCodePoints() yields.
std::string utf8Of(const std::vector<char32_t>& codePoints) {
    std::string text;
    for (const char32_t point : codePoints) {
        if (point < 0x80) {
            text += static_cast<char>(point);
        } else if (point < 0x800) {
            text += static_cast<char>(0xC0 | (point >> 6));
            text += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            text += static_cast<char>(0xE0 | (point >> 12));
            text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (point >> 18));
            text += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (point & 0x3F));
        }
    }
    return text;
}

}  // namespace cli
