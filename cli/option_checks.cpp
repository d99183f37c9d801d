/*
 * Tests numeric option text against a range and hands CLI11 a normalised spelling of it. Both
 * validators return an empty string to accept and a message to refuse, and they rewrite the text
 * only once it has passed.
 */
#include "option_checks.h"

#include <cmath>

#include "numbers.h"

namespace cli {

// An open infinite end keeps infinity itself out, and NaN fails both comparisons.
bool Interval::contains(double value) const {
    const bool aboveLowest = lowestIncluded ? value >= lowest : value > lowest;
    const bool belowHighest = highestIncluded ? value <= highest : value < highest;
    return aboveLowest && belowHighest;
}

std::string Interval::describe() const {
    const bool bounded = std::isfinite(lowest);
    const bool boundedAbove = std::isfinite(highest);
    if (!bounded && !boundedAbove) return "a finite number";
    if (!boundedAbove) return (lowestIncluded ? "at least " : "greater than ") + formatDouble(lowest);
    if (!bounded) return (highestIncluded ? "at most " : "less than ") + formatDouble(highest);
    return std::string("in ") + (lowestIncluded ? "[" : "(") + formatDouble(lowest) + ", " + formatDouble(highest) +
           (highestIncluded ? "]" : ")");
}

std::string realFault(std::string_view text, const Interval& range, float& value) {
    const FloatReading reading = parseFloat(text);
    if (!reading.value) return reading.fault(text);
    // The range is tested on the rounded float, the value that gets used: 1.00000001 reads as 1
    // and so lies in [0, 1].
    if (!range.contains(*reading.value)) return "must be " + range.describe() + " (" + std::string(text) + ")";
    value = *reading.value;
    return "";
}

CLI::Validator wholeNumber(long lowest, long highest) {
    // The bounds are captured by value because the validator runs during parsing, after this
    // function has returned.
    return CLI::Validator(
        [lowest, highest](std::string& text) {
            const auto number = parseInteger(text, lowest, highest);
            if (!number)
                return "must be a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest) +
                       " (" + text + ")";
            // " +7 " becomes "7", which CLI11 can convert.
            text = std::to_string(*number);
            return std::string();
        },
        "");
}

CLI::Validator realNumber(const Interval& range) {
    return CLI::Validator(
        [range](std::string& text) {
            float value = 0;
            std::string fault = realFault(text, range, value);
            if (fault.empty()) text = formatFloat(value);
            return fault;
        },
        "");
}

}  // namespace cli
