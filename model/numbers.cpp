#include "numbers.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <system_error>

namespace artmap_model {

std::string_view trim(std::string_view text) {
    const char* blanks = " \t\r";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

namespace {

// from_chars takes no leading '+'; a sign before another sign stays an error.
std::string_view withoutPlus(std::string_view text) {
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    return text;
}

template <typename T>
std::string shortest(T value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

FloatReading parseFloat(std::string_view text) {
    text = withoutPlus(trim(text));
    const char* end = text.data() + text.size();
    FloatReading reading;
    float value = 0;
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ptr != end) return reading;
    if (result.ec == std::errc()) {
        if (std::isfinite(value)) reading.value = value;
        return reading;
    }
    // Beyond the float range either way. A double tells a number too small for a float, which
    // reads as the nearest one, from one too large; beyond the double range as well, the sign
    // of the exponent tells them apart ("1e-400").
    double wide = 0;
    const auto widened = std::from_chars(text.data(), end, wide);
    const auto exponent = text.find_first_of("eE");
    const bool tiny = widened.ec == std::errc() ? std::fabs(wide) <= FLT_MAX
                                                : exponent != std::string_view::npos && text[exponent + 1] == '-';
    if (tiny)
        reading.value = static_cast<float>(wide);
    else
        reading.outOfRange = true;
    return reading;
}

ValueReading parseValue(std::string_view text) {
    // Doubles from here on round to a float beyond FLT_MAX (half a float step above it, the
    // tie, rounds to even: away).
    constexpr double kBeyondFloats = 0x1.ffffffp+127;
    text = withoutPlus(trim(text));
    const char* end = text.data() + text.size();
    ValueReading reading;
    double value = 0;
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ptr != end) return reading;
    if (result.ec == std::errc()) {
        if (std::fabs(value) < kBeyondFloats)
            reading.value = value;
        else
            reading.outOfRange = std::isfinite(value);  // "inf" is not a number
        return reading;
    }
    // Beyond the double range: the sign of the exponent tells a number too small ("1e-400")
    // from one too large.
    const auto exponent = text.find_first_of("eE");
    if (exponent != std::string_view::npos && text[exponent + 1] == '-')
        reading.value = 0.0;
    else
        reading.outOfRange = true;
    return reading;
}

std::optional<long> parseInteger(std::string_view text, long lowest, long highest) {
    text = withoutPlus(trim(text));
    long value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

std::string formatFloat(float value) { return shortest(value); }
std::string formatDouble(double value) { return shortest(value); }

}  // namespace artmap_model
