/*
 * Writes JSON to a stream piece by piece, placing the commas itself. Keys, values and opening
 * brackets first pass through separate(), which consults empty_, a stack with one flag per open
 * container, and afterKey_, which is set between a key and its value. Closing a container pops its
 * flag, and closing the outermost one ends the line. Begin and end calls must pair up, since the
 * nesting is not checked.
 */
#include "json.h"

#include <model/numbers.h>

#include <cmath>
#include <cstdio>

#include "layers.h"

namespace cli {

namespace {

// The length of the valid UTF-8 sequence at the start of text (no overlong form, surrogate or
// code point beyond U+10FFFF), or 0 when none starts there.
std::size_t utf8Length(std::string_view text) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and spoil the range
    // tests below. text must hold at least one byte.
    const auto byte = [&](std::size_t n) { return static_cast<unsigned char>(text[n]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    if (length == 0 || text.size() < length) return 0;
    for (std::size_t n = 1; n < length; ++n)
        if ((byte(n) & 0xC0) != 0x80) return 0;
    // Some lead bytes narrow the range of the second byte: ED A0 80 has the right shape but would
    // encode U+D800, a surrogate, so it is refused.
    const unsigned char second = byte(1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

}  // namespace

std::string JsonWriter::quote(std::string_view text) {
    std::string quoted = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (static_cast<unsigned char>(ch) >= 0x80) {
            // Valid UTF-8 passes; any other byte is read as Latin-1, as files that are not UTF-8 mostly are.
            if (const std::size_t length = utf8Length(text.substr(i)); length > 0) {
                quoted.append(text.substr(i, length));
                // The loop's own ++i steps over the last byte of the sequence.
                i += length - 1;
            } else {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(ch)));
                quoted += escape;
            }
            continue;
        }
        switch (ch) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\b': quoted += "\\b"; break;
            case '\f': quoted += "\\f"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            default:
                if (static_cast<unsigned char>(ch) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(ch));
                    quoted += escape;
                } else {
                    quoted += ch;
                }
        }
    }
    return quoted + "\"";
}

void JsonWriter::separate() {
    // A value that follows its key takes no comma. In {"a":1,"b":2}, the key "a" clears the
    // object's flag, 1 uses up afterKey_, and "b" finds the flag cleared and writes the comma.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!empty_.empty()) {
        if (!empty_.back()) out_ << ',';
        empty_.back() = false;
    }
}

JsonWriter& JsonWriter::beginObject() {
    // The comma belongs to the enclosing container, so separate() has to run before the new flag
    // is pushed.
    separate();
    out_ << '{';
    empty_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    out_ << '}';
    empty_.pop_back();
    if (empty_.empty()) out_ << '\n';
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    separate();
    out_ << '[';
    empty_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    out_ << ']';
    empty_.pop_back();
    if (empty_.empty()) out_ << '\n';
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    separate();
    out_ << quote(name) << ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    separate();
    out_ << quote(text);
    return *this;
}

JsonWriter& JsonWriter::value(double number) {
    // JSON has no NaN or infinity. null() calls separate() itself, so this return must come before
    // the call below, or a comma could be written twice.
    if (!std::isfinite(number)) return null();
    separate();
    out_ << formatDouble(number);
    return *this;
}

JsonWriter& JsonWriter::value(float number) {
    if (!std::isfinite(number)) return null();
    separate();
    out_ << formatFloat(number);
    return *this;
}

JsonWriter& JsonWriter::value(long number) {
    separate();
    out_ << number;
    return *this;
}

JsonWriter& JsonWriter::value(bool truth) {
    separate();
    out_ << (truth ? "true" : "false");
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    out_ << "null";
    return *this;
}

}  // namespace cli
