// The network's numeric parameters as the tool takes them: their option, model-file key,
// library name, meaning and the range the algorithm can use.
#ifndef ARTMAP_CLI_PARAMETERS_H
#define ARTMAP_CLI_PARAMETERS_H

#include <artmap.h>

#include "option_checks.h"

namespace cli {

struct NumericParameter {
    const char* flag;   // "--rhobar"
    const char* key;    // "rhobar", its key in a model file
    const char* name;   // "RhoBar", its name for setParam
    const char* meaning;
    Interval range;
    float (artmap::*get)() const;
};

// RhoBar and RhoBarTest in [0, 1], Alpha > 0, Beta in (0, 1], Eps finite, P > 0, in the
// order that model files list them.
extern const NumericParameter kNumericParameters[6];

}  // namespace cli

#endif
