// The winner scan as a plain loop, kept apart from the library as the meaning that every
// fast route is compared with: the reference network's own scan.
#ifndef ARTMAP_TESTS_WINNER_SCAN_REFERENCE_H
#define ARTMAP_TESTS_WINNER_SCAN_REFERENCE_H

#include "artmap_reference.h"

#include <cstddef>
#include <vector>

// The tie list of the scan over signals T and flags `eligible`, one entry per node.
inline std::vector<int> referenceWinnerScan(const std::vector<float>& T, const std::vector<unsigned char>& eligible) {
    std::vector<float> y(T.size()), Y(T.size());
    return reference::winnerScan(T.data(), eligible.data(), static_cast<int>(T.size()), y.data(), Y.data());
}

#endif  // ARTMAP_TESTS_WINNER_SCAN_REFERENCE_H
