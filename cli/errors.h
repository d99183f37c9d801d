// The tool's two kinds of failure, told apart by their exit status: the model layer's and the
// readers' DataError (1) and UsageError (2), and CLI11's parse errors (2).
#ifndef ARTMAP_CLI_ERRORS_H
#define ARTMAP_CLI_ERRORS_H

#include <model/errors.h>

#include "layers.h"

namespace cli {

constexpr int kExitBadData = 1;  // a file that cannot be used, or a refusal by the library
constexpr int kExitUsage = 2;    // options or arguments that make no sense together

}  // namespace cli

#endif
