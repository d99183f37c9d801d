/*
 * Holds the table of network parameters and the functions that check, normalise and list their
 * values. The table ties each parameter's key in the model file to its setParam name, its range
 * and its getter, so reading and writing a model go through the same rows. Text is read in two
 * ways: realFault is strict and checks the range, while normalisedValue follows the looser reading
 * of setParam and checks no range.
 */
#include "parameters.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "numbers.h"

namespace artmap_model {

namespace {

// Marks an open end; describe() recognises it by not being finite.
constexpr double kUnbounded = std::numeric_limits<double>::infinity();
constexpr Interval kUnit{0, true, 1, true};
constexpr Interval kPositive{0, false, kUnbounded, false};
// The types that modelNamed accepts and unknownModel lists, in the order of that message. A type
// left out here cannot be loaded from a file.
constexpr artmap::RunModeType kModels[] = {artmap::FUZZY, artmap::DEFAULT, artmap::IC, artmap::DISTRIB};

// A leading number as setParam reads it, by stream extraction in the classic locale: blanks
// skipped, the number ending where it cannot continue, anything after it ignored.
std::optional<float> leadingFloat(const std::string& text) {
    // Looser than parseFloat: "0.5 x" gives 0.5 here and is not a number there.
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    float value = 0;
    in >> value;
    if (in.fail()) return std::nullopt;
    return value;
}

}  // namespace

// Each end has its own flag: with (0, 1], as for beta, 1 is inside and 0 is not.
bool Interval::contains(double value) const {
    const bool aboveLowest = lowestIncluded ? value >= lowest : value > lowest;
    const bool belowHighest = highestIncluded ? value <= highest : value < highest;
    return aboveLowest && belowHighest;
}

// Words an open end away instead of printing infinity: kPositive reads "greater than 0", kUnit "in
// [0, 1]" and an interval open on both sides "a finite number".
std::string Interval::describe() const {
    const bool bounded = std::isfinite(lowest);
    const bool boundedAbove = std::isfinite(highest);
    if (!bounded && !boundedAbove) return "a finite number";
    if (!boundedAbove) return (lowestIncluded ? "at least " : "greater than ") + formatDouble(lowest);
    if (!bounded) return (highestIncluded ? "at most " : "less than ") + formatDouble(highest);
    return std::string("in ") + (lowestIncluded ? "[" : "(") + formatDouble(lowest) + ", " + formatDouble(highest) +
           (highestIncluded ? "]" : ")");
}

// An empty result means that the text is fine, and only then is value set. The range is applied to
// the float, not to the text: "1e-50" reads as 0, so alpha refuses it with "must be greater than 0
// (1e-50)".
std::string realFault(std::string_view text, const Interval& range, float& value) {
    const FloatReading reading = parseFloat(text);
    if (!reading.value) return reading.fault(text);
    if (!range.contains(*reading.value)) return "must be " + range.describe() + " (" + std::string(text) + ")";
    value = *reading.value;
    return "";
}

const ModelParameter kModelParameter = {"--model", "model", "Model", "default"};

// The order of the rows is the order of the lines in a saved header. Each key must also be among
// the known keys of the model file's reader.
const NumericParameter kNumericParameters[6] = {
    {"--rhobar", "rhobar", "RhoBar", "Baseline vigilance of training", kUnit, 0.0f, &artmap::getRhoBar},
    {"--rhobar-test", "rhobartest", "RhoBarTest", "Vigilance of testing", kUnit, 0.0f, &artmap::getRhoBarTest},
    {"--alpha", "alpha", "Alpha", "Choice parameter", kPositive, 0.01f, &artmap::getAlpha},
    {"--beta", "beta", "Beta", "Learning rate", Interval{0, false, 1, true}, 1.0f, &artmap::getBeta},
    {"--eps", "eps", "Eps", "Match tracking offset", Interval{}, -0.001f, &artmap::getEps},
    {"--p", "p", "P", "Power of the distributed activation", kPositive, 1.0f, &artmap::getP},
};

const NumericParameter& numericParameter(const std::string& name) {
    for (const NumericParameter& parameter : kNumericParameters)
        if (namesMatch(name, parameter.name)) return parameter;
    // A logic_error and not a DataError, as it signals a wrong name in a call rather than a fault
    // in a file.
    throw std::logic_error("no numeric parameter " + name);
}

// Returns the library's own spelling of the name, whichever matching spelling was given.
std::optional<std::string> modelNamed(const std::string& text) {
    for (const artmap::RunModeType type : kModels)
        if (namesMatch(text, artmap::modelName(type))) return std::string(artmap::modelName(type));
    return std::nullopt;
}

std::string unknownModel(const std::string& text) {
    std::string names;
    for (const artmap::RunModeType type : kModels)
        names += (names.empty() ? "" : ", ") + std::string(artmap::modelName(type));
    return "model must be one of " + names + " (got '" + text + "')";
}

// Gives texts of the same value the same form, so "0.10" and "0.1" both become "0.1". nullopt
// means an unknown parameter, an unknown model or text that does not start with a number.
std::optional<std::string> normalisedValue(const std::string& name, const std::string& text) {
    if (namesMatch(name, kModelParameter.name)) return modelNamed(text);
    for (const NumericParameter& parameter : kNumericParameters) {
        if (!namesMatch(name, parameter.name)) continue;
        const std::optional<float> value = leadingFloat(text);
        if (!value) return std::nullopt;
        return formatFloat(*value);
    }
    return std::nullopt;
}

std::string modelOf(const Params& params) {
    std::string model = kModelParameter.defaultValue;
    // The last model entry wins. One with an unknown name is passed over and leaves the model
    // found so far, or the default.
    for (const auto& [name, value] : params)
        if (namesMatch(name, kModelParameter.name)) model = modelNamed(value).value_or(model);
    return model;
}

// Pairs values with file keys, whereas the reader's Params use setParam names. The getters are
// member pointers from the table, and formatFloat keeps each value exact when it is read back.
Params modelParams(const artmap& network) {
    Params params{{kModelParameter.key, artmap::modelName(network.getNetworkType())}};
    for (const NumericParameter& parameter : kNumericParameters)
        params.emplace_back(parameter.key, formatFloat((network.*parameter.get)()));
    return params;
}

}  // namespace artmap_model
