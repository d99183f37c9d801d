// Class outputs from the node activations, and the host's view of them.
#include <artmap.h>

#include "diag/trace.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {
void tracePrediction(int predicted) {
    if (!artmap_trace::on(4)) return;
    artmap_trace::traceWriteIndent();
    artmap_trace::write([=](std::ostream& out) { out << "Predicting class " << predicted << "\n"; });
}
}  // namespace

// The first class with the strictly largest output above -1; -1 when none.
int artmap::chooseClass() const {
    float best = -1.0f;
    int chosen = -1;
    for (int k = 0; k < L; ++k) {
        if (sigma_k[k] > best) {
            best = sigma_k[k];
            chosen = k;
        }
    }
    return chosen;
}

int artmap::prediction_WTA() {
    artmap_trace::Scope trace(4, "prediction_WTA()\n");
    int predicted;
    if (dMapLoaded) {
        const float* row = &dMapWeights[static_cast<size_t>(J) * L];
        std::copy(row, row + L, sigma_k.begin());
        predicted = chooseClass();
    } else {
        std::fill(sigma_k.begin(), sigma_k.end(), 0.0f);
        predicted = nodeClass[J];
        sigma_k[predicted] = 1.0f;
    }
    tracePrediction(predicted);
    return predicted;
}

int artmap::prediction_distrib() {
    artmap_trace::Scope trace(4, "prediction_distrib()\n");
    std::fill(sigma_k.begin(), sigma_k.end(), 0.0f);
    if (dMapLoaded) {
        for (int j = 0; j < C; ++j) {
            const float* row = &dMapWeights[static_cast<size_t>(j) * L];
            for (int k = 0; k < L; ++k)
                sigma_k[k] = static_cast<float>(sigma_k[k] + static_cast<double>(row[k]) * Y[j]);
        }
    } else {
        for (int j = 0; j < C; ++j) sigma_k[nodeClass[j]] += Y[j];
    }
    if (artmap_trace::on(5)) {
        artmap_trace::traceWriteIndent();
        toStr_sigma_k();
    }
    const int predicted = chooseClass();
    tracePrediction(predicted);
    return predicted;
}

float artmap::getOutput(int k) const { return sigma_k[k]; }

int artmap::getMaxOutputIndex() const {
    float largest = -FLT_MAX;
    int best = -1;
    int ties = 0;
    bool allZero = true;
    for (int k = 0; k < L; ++k) {
        const float v = sigma_k[k];
        if (v != 0.0f) allZero = false;
        if (v > largest) {
            largest = v;
            best = k;
            ties = 1;
        } else if (std::fabs(static_cast<double>(v) - largest) < tolerance) {
            ++ties;
        }
    }
    if (L == 0) return -3;
    if (allZero) return -2;
    if (ties > 1) return -1;
    return best;
}
