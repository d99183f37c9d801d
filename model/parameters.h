// The network's parameters as plain data: their option, model-file key, library name, meaning,
// default and the range the algorithm can use, and their values in the form a model file
// holds them, all without a network.
#ifndef ARTMAP_MODEL_PARAMETERS_H
#define ARTMAP_MODEL_PARAMETERS_H

#include <artmap.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "classifier.h"

namespace artmap_model {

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

// The network model, set by name ("fuzzy", "default", "ic", "distrib").
struct ModelParameter {
    const char* flag;          // "--model"
    const char* key;           // "model", its key in a model file
    const char* name;          // "Model", its name for setParam
    const char* defaultValue;  // a new network's model
};
extern const ModelParameter kModelParameter;

struct NumericParameter {
    const char* flag;   // "--rhobar"
    const char* key;    // "rhobar", its key in a model file
    const char* name;   // "RhoBar", its name for setParam
    const char* meaning;
    Interval range;
    float defaultValue;  // a new network's value
    float (artmap::*get)() const;
};

// RhoBar and RhoBarTest in [0, 1], Alpha > 0, Beta in (0, 1], Eps finite, P > 0, in the
// order that model files list them.
extern const NumericParameter kNumericParameters[6];

// The numeric parameter of library name `name` (any letter case); std::logic_error for another.
const NumericParameter& numericParameter(const std::string& name);

// The model's name as modelName gives it for text that setParam takes as a model (any letter
// case); none for text it refuses.
std::optional<std::string> modelNamed(const std::string& text);

// The complaint of every front end about text that names no model:
// "model must be one of fuzzy, default, ic, distrib (got 'fuzzzy')".
std::string unknownModel(const std::string& text);

// The value text sets for the parameter of library name `name` (any letter case), as a model
// file holds it: the model's name, or the shortest exact form of the float setParam reads from
// text ("0.50" and "0.5" give "0.5"); none for an unknown name or model, or text without a
// leading number. The range is not checked.
std::optional<std::string> normalisedValue(const std::string& name, const std::string& text);

// The model that params set (its last "Model" entry, as modelName names it), or a new
// network's when they set none or one setParam refuses.
std::string modelOf(const Params& params);

// The network's model and parameters under their model-file keys ("model", "rhobar", ...),
// names that setParam takes too, with their values as the model file holds them.
Params modelParams(const artmap& network);

}  // namespace artmap_model

#endif
