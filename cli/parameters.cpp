/*
 * Holds the table of numeric network parameters from which addTrainOptions builds one option per
 * row, in row order, with its help text, range check and default.
 */
#include "parameters.h"

namespace cli {

namespace {

constexpr double kUnbounded = std::numeric_limits<double>::infinity();
constexpr Interval kUnit{0, true, 1, true};
// The open upper end admits no infinity.
constexpr Interval kPositive{0, false, kUnbounded, false};

}  // namespace

// The default Interval lets eps be any finite number, negative ones included.
const NumericParameter kNumericParameters[6] = {
    {"--rhobar", "rhobar", "RhoBar", "Baseline vigilance of training", kUnit, &artmap::getRhoBar},
    {"--rhobar-test", "rhobartest", "RhoBarTest", "Vigilance of testing", kUnit, &artmap::getRhoBarTest},
    {"--alpha", "alpha", "Alpha", "Choice parameter", kPositive, &artmap::getAlpha},
    {"--beta", "beta", "Beta", "Learning rate", Interval{0, false, 1, true}, &artmap::getBeta},
    {"--eps", "eps", "Eps", "Match tracking offset", Interval{}, &artmap::getEps},
    {"--p", "p", "P", "Power of the distributed activation", kPositive, &artmap::getP},
};

}  // namespace cli
