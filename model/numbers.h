// Locale-independent number reading and writing for data and model files.
#ifndef ARTMAP_MODEL_NUMBERS_H
#define ARTMAP_MODEL_NUMBERS_H

#include <optional>
#include <string>
#include <string_view>

namespace artmap_model {

// Text read as a number: its value, or why it has none.
template <typename T>
struct NumberReading {
    std::optional<T> value;
    bool outOfRange = false;  // a number, but beyond the float range
    // For text without a value: "not a number (TEXT)" or "outside the float range (TEXT)".
    std::string fault(std::string_view text) const {
        return (outOfRange ? "outside the float range (" : "not a number (") + std::string(text) + ")";
    }
};
using FloatReading = NumberReading<float>;
using ValueReading = NumberReading<double>;

// The whole text as a finite float ("+0.5" and "1e-3" are accepted; "", "0.5x", "nan" and
// "inf" are not a number; beyond +-FLT_MAX is out of range; a number too small for a float,
// such as "1e-50", reads as the nearest float, 0 or a subnormal). Surrounding blanks are ignored.
FloatReading parseFloat(std::string_view text);

// A feature value: the texts that parseFloat accepts, read as the nearest double, since values
// are scaled in double and become floats only then ("1e-50" keeps its value, a number too small
// for a double reads as 0). Beyond the float range is out of range, as for parseFloat.
ValueReading parseValue(std::string_view text);

// The whole text as an int in [lowest, highest].
std::optional<long> parseInteger(std::string_view text, long lowest, long highest);

// The shortest text that reads back to the identical float or double.
std::string formatFloat(float value);
std::string formatDouble(double value);

// Text without leading and trailing blanks, tabs and carriage returns.
std::string_view trim(std::string_view text);

}  // namespace artmap_model

#endif
