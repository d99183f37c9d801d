// Strict reading of numeric option values: the whole text must be a number in range, or the
// option is a usage error that names it and the text.
#ifndef ARTMAP_CLI_OPTION_CHECKS_H
#define ARTMAP_CLI_OPTION_CHECKS_H

#include <CLI/CLI.hpp>
#include <limits>
#include <string>
#include <string_view>

namespace cli {

// A range of real numbers, each end open or closed; an infinite end means unbounded.
struct Interval {
    double lowest = -std::numeric_limits<double>::infinity();
    bool lowestIncluded = false;
    double highest = std::numeric_limits<double>::infinity();
    bool highestIncluded = false;

    bool contains(double value) const;
    // "in [0, 1]", "in (0, 1]", "greater than 0" or "a finite number".
    std::string describe() const;
};

// Why text is not a float in range ("not a number (0,9)", "must be in [0, 1] (1.5)"), or
// empty when it is one; value then holds it.
std::string realFault(std::string_view text, const Interval& range, float& value);

// A transforming validator: the whole text a whole number from lowest to highest (blanks
// around it and a leading '+' allowed), rewritten in plain decimal for CLI11 to convert;
// "must be a whole number from 1 to 1000 (2.5)" otherwise.
CLI::Validator wholeNumber(long lowest, long highest);

// A transforming validator: the whole text a float in range, rewritten in its shortest exact
// form so that any later reading of it gives the same float.
CLI::Validator realNumber(const Interval& range);

}  // namespace cli

#endif
