// The choice-signal pass as plain loops, kept apart from the library as the meaning
// that every fast route is compared with: the reference network's own pass.
#ifndef ARTMAP_TESTS_SIGNAL_PASS_REFERENCE_H
#define ARTMAP_TESTS_SIGNAL_PASS_REFERENCE_H

#include "artmap_reference.h"

#include <vector>

struct ReferenceSignals {
    std::vector<float> S, H, T;
    std::vector<unsigned char> eligible;
    int count = 0;
};

// Node j's thresholds at tau[j * width + i]; sums stored as floats after every addition.
inline ReferenceSignals referenceSignalPass(const float* A, const float* tau, int width, int nodes, double choiceWeight,
                                            float threshold) {
    ReferenceSignals r;
    r.S.resize(nodes), r.H.resize(nodes), r.T.resize(nodes), r.eligible.resize(nodes);
    r.count = reference::signalPass(A, tau, width, nodes, choiceWeight, threshold,
                                    reference::SignalRecord{r.S.data(), r.H.data(), r.T.data(), r.eligible.data()});
    return r;
}

#endif  // ARTMAP_TESTS_SIGNAL_PASS_REFERENCE_H
