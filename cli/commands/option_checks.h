// Strict reading of numeric option values: the whole text must be a number in range, or the
// option is a usage error that names it and the text.
#ifndef ARTMAP_CLI_OPTION_CHECKS_H
#define ARTMAP_CLI_OPTION_CHECKS_H

#include <model/parameters.h>

#include <CLI/CLI.hpp>

#include "layers.h"

namespace cli {

// A transforming validator: the whole text a whole number from lowest to highest (blanks
// around it and a leading '+' allowed), rewritten in plain decimal for CLI11 to convert;
// "must be a whole number from 1 to 1000 (2.5)" otherwise.
CLI::Validator wholeNumber(long lowest, long highest);

// A transforming validator: the whole text a float in range, rewritten in its shortest exact
// form so that any later reading of it gives the same float.
CLI::Validator realNumber(const artmap_model::Interval& range);

}  // namespace cli

#endif
