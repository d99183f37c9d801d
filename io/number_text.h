// Locale-independent number text for the weight files: floats in the shortest
// form that reads back to the identical float, and strict whole-token parsing.
#ifndef ARTMAP_IO_NUMBER_TEXT_H
#define ARTMAP_IO_NUMBER_TEXT_H

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>

// Formats one number at a time into its own buffer; the view lives until the next call.
class NumberText {
public:
    std::string_view operator()(float value) { return view(std::to_chars(buffer_, buffer_ + sizeof buffer_, value)); }
    std::string_view operator()(int value) { return view(std::to_chars(buffer_, buffer_ + sizeof buffer_, value)); }

private:
    std::string_view view(std::to_chars_result result) {
        return std::string_view(buffer_, static_cast<size_t>(result.ptr - buffer_));
    }
    char buffer_[32];
};

namespace number_text_detail {
// A leading '+' is accepted, as stream extraction accepts it.
inline const char* skipPlus(const std::string& token) {
    const char* first = token.data();
    return (token.size() > 1 && first[0] == '+' && first[1] != '-') ? first + 1 : first;
}
}  // namespace number_text_detail

// True when the whole token is a finite float (no "nan", "inf" or trailing text).
inline bool parseFloat(const std::string& token, float& value) {
    const char* last = token.data() + token.size();
    const auto result = std::from_chars(number_text_detail::skipPlus(token), last, value);
    return result.ec == std::errc() && result.ptr == last && std::isfinite(value);
}

// True when the whole token is a decimal int.
inline bool parseInt(const std::string& token, int& value) {
    const char* last = token.data() + token.size();
    const auto result = std::from_chars(number_text_detail::skipPlus(token), last, value);
    return result.ec == std::errc() && result.ptr == last;
}

#endif  // ARTMAP_IO_NUMBER_TEXT_H
