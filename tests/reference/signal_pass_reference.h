// The choice-signal pass as plain loops, kept apart from the library as the meaning
// that every fast route is compared with.
#ifndef ARTMAP_TESTS_SIGNAL_PASS_REFERENCE_H
#define ARTMAP_TESTS_SIGNAL_PASS_REFERENCE_H

#include <algorithm>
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
    for (int j = 0; j < nodes; ++j) {
        float S = 0.0f, H = 0.0f;
        for (int i = 0; i < width; ++i) {
            const float t = tau[static_cast<size_t>(j) * width + i];
            S = static_cast<float>(S + std::min<double>(A[i], 1.0 - static_cast<double>(t)));
            H = static_cast<float>(H + static_cast<double>(t));
        }
        const float T = static_cast<float>(choiceWeight * H + S);
        r.S.push_back(S), r.H.push_back(H), r.T.push_back(T), r.eligible.push_back(T >= threshold);
        r.count += T >= threshold;
    }
    return r;
}

#endif  // ARTMAP_TESTS_SIGNAL_PASS_REFERENCE_H
