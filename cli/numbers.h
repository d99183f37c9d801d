// Locale-independent number reading and writing for data and model files.
#ifndef ARTMAP_CLI_NUMBERS_H
#define ARTMAP_CLI_NUMBERS_H

#include <optional>
#include <string>
#include <string_view>

namespace cli {

// The whole text as a finite float ("+0.5" and "1e-3" are accepted; "", "0.5x", "nan",
// "inf" and values beyond the float range are not). Surrounding blanks are ignored.
std::optional<float> parseFloat(std::string_view text);

// The whole text as an int in [lowest, highest].
std::optional<long> parseInteger(std::string_view text, long lowest, long highest);

// The shortest text that reads back to the identical float or double.
std::string formatFloat(float value);
std::string formatDouble(double value);

// Text without leading and trailing blanks, tabs and carriage returns.
std::string_view trim(std::string_view text);

}  // namespace cli

#endif
