// A small writer of one-line JSON documents.
#ifndef ARTMAP_CLI_JSON_H
#define ARTMAP_CLI_JSON_H

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out) : out_(out) {}

    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);  // inside an object, before each value
    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(double number);  // shortest exact form; null when not finite
    JsonWriter& value(float number);   // shortest exact form as a float; null when not finite
    JsonWriter& value(long number);
    JsonWriter& value(int number) { return value(static_cast<long>(number)); }
    JsonWriter& value(bool truth);
    JsonWriter& null();

    // key(name) then value(v), for the common case.
    template <typename T>
    JsonWriter& field(std::string_view name, const T& v) {
        return key(name).value(v);
    }

    // A JSON string literal, quotes included, with control characters, quotes and backslashes
    // escaped; valid UTF-8 is kept, and every other byte is read as Latin-1 ("\xe9" as "\u00e9").
    static std::string quote(std::string_view text);

private:
    void separate();  // a comma before every element but the first of its container

    std::ostream& out_;
    std::vector<bool> empty_;  // per open container: nothing written in it yet
    bool afterKey_ = false;
};

}  // namespace cli

#endif
