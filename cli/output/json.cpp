#include "json.h"

#include <model/numbers.h>

#include <cmath>
#include <cstdio>

#include "layers.h"

namespace cli {

std::string JsonWriter::quote(std::string_view text) {
    std::string quoted = "\"";
    for (const char ch : text) {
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
