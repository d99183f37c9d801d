/*
 * Makes CLI11 validators that read a number from an option's text and rewrite the text in place;
 * an empty string returned means accepted, and otherwise it is the error message.
 */
#include "option_checks.h"

#include <model/numbers.h>

#include "layers.h"

namespace cli {

CLI::Validator wholeNumber(long lowest, long highest) {
    // The limits are captured by value because the validator outlives this call.
    return CLI::Validator(
        [lowest, highest](std::string& text) {
            const auto number = artmap_model::parseInteger(text, lowest, highest);
            if (!number)
                return "must be a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest) +
                       " (" + text + ")";
            text = std::to_string(*number);
            return std::string();
        },
        "");
}

CLI::Validator realNumber(const artmap_model::Interval& range) {
    return CLI::Validator(
        [range](std::string& text) {
            float value = 0;
            std::string fault = artmap_model::realFault(text, range, value);
            // Text with a fault stays as typed.
            if (fault.empty()) text = artmap_model::formatFloat(value);
            return fault;
        },
        "");
}

}  // namespace cli
