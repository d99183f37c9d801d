// The check every entry point makes on a sample before it changes anything.
#ifndef ARTMAP_DYNAMICS_FINITE_INPUT_H
#define ARTMAP_DYNAMICS_FINITE_INPUT_H

#include <artmap.h>

#include "io/number_text.h"

#include <cmath>
#include <string>

// Throws MsgException("ARTMAP::<operation>() - [row r, ]feature i is not a finite number (nan)")
// for the first NaN or infinite feature of a; row < 0 leaves the row out. A non-finite feature
// would commit thresholds that no weight file can hold, or answer with all outputs equal.
inline void requireFiniteFeatures(const float* a, int M, const char* operation, long row = -1) {
    for (int i = 0; i < M; ++i) {
        if (std::isfinite(a[i])) continue;
        NumberText text;
        std::string message = std::string("ARTMAP::") + operation + "() - ";
        if (row >= 0) message += "row " + std::to_string(row) + ", ";
        message += "feature " + std::to_string(i) + " is not a finite number (" + std::string(text(a[i])) + ")";
        throw MsgException(message);
    }
}

#endif  // ARTMAP_DYNAMICS_FINITE_INPUT_H
