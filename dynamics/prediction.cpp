// Class outputs from the node activations, and the host's view of them.
#include <artmap.h>

#include "core/network_state.h"
#include "diag/trace.h"
#include "dynamics/passes/class_pass.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {
void tracePrediction(int predicted) {
    if (!artmap_trace::on(4)) return;
    artmap_trace::traceWriteIndent();
    artmap_trace::write([&](std::ostream& out) { out << "Predicting class " << predicted << "\n"; });
}
}  // namespace

// The first class with the strictly largest output above -1; -1 when none.
int artmap::chooseClass(const Working& w) const {
    // Outputs of -1 or less and NaN fail the comparison, so they are never chosen; {0.2, 0.7, 0.7}
    // gives 1, as the later equal value is not strictly larger.
    float best = -1.0f;
    int chosen = -1;
    for (int k = 0, L = state().L; k < L; ++k) {
        if (w.sigma_k[k] > best) {
            best = w.sigma_k[k];
            chosen = k;
        }
    }
    return chosen;
}

// Reads only node w.J, so w.J must already hold a valid node index. sigma_k ends as that node's
// weight row or as a single 1 at its class.
int artmap::prediction_WTA(Working& w) const {
    artmap_trace::Scope trace(4, "prediction_WTA()\n");
    const auto& s = state();
    int predicted;
    if (s.dMapLoaded) {
        // Widening w.J first keeps the row offset out of int arithmetic, where a large map could
        // overflow.
        const float* row = &s.dMapWeights[static_cast<size_t>(w.J) * s.L];
        std::copy(row, row + s.L, w.sigma_k.begin());
        predicted = chooseClass(w);
    } else {
        std::fill(w.sigma_k.begin(), w.sigma_k.end(), 0.0f);
        predicted = s.nodeClass[w.J];
        // The class label serves as an index here, so it must lie in 0 to L - 1.
        w.sigma_k[predicted] = 1.0f;
    }
    tracePrediction(predicted);
    return predicted;
}

int artmap::prediction_distrib(Working& w) const {
    artmap_trace::Scope trace(4, "prediction_distrib()\n");
    const auto& s = state();
    const int C = s.C;
    const int L = s.L;
    if (s.dMapLoaded) {
        // The loop below accumulates into sigma_k, so values left from an earlier prediction must
        // go first.
        std::fill(w.sigma_k.begin(), w.sigma_k.end(), 0.0f);
        for (int j = 0; j < C; ++j) {
            const float* row = &s.dMapWeights[static_cast<size_t>(j) * L];
            // Each product and addition is made in double and then rounded to float, so the order
            // of the nodes can affect the last bits.
            for (int k = 0; k < L; ++k)
                w.sigma_k[k] = static_cast<float>(w.sigma_k[k] + static_cast<double>(row[k]) * w.Y[j]);
        }
    } else {
        artmap_dynamics::classSums({w.Y.data(), s.nodeClass.data(), C, L}, w.sigma_k.data(), w.classRuns.data());
    }
    if (artmap_trace::on(5)) {
        artmap_trace::traceWriteIndent();
        toStr_sigma_k(w);
    }
    const int predicted = chooseClass(w);
    tracePrediction(predicted);
    return predicted;
}

// Reads the Working held in the state, not one passed by a caller; k must be in 0 to L - 1.
float artmap::getOutput(int k) const { return state().work.sigma_k[k]; }

int artmap::getMaxOutputIndex() const { return maxOutputIndex(state().work.sigma_k); }

// Unlike chooseClass, reports ambiguity through negative codes: {0.5, 0.5} gives -1, {0, 0} gives
// -2 and an empty vector gives -3.
int artmap::maxOutputIndex(const std::vector<float>& outputs) {
    const int L = static_cast<int>(outputs.size());
    float largest = -FLT_MAX;
    int best = -1;
    int ties = 0;
    bool allZero = true;
    for (int k = 0; k < L; ++k) {
        const float v = outputs[k];
        if (v != 0.0f) allZero = false;
        if (v > largest) {
            largest = v;
            best = k;
            // The count includes the leader itself, and a new leader discards earlier ties: {0.3,
            // 0.3, 0.4} ends with ties = 1 and returns 2.
            ties = 1;
        } else if (std::fabs(static_cast<double>(v) - largest) < tolerance) {
            ++ties;
        }
    }
    // The order of these tests matters: an empty vector leaves allZero true, and equal zeros can
    // also count as ties.
    if (L == 0) return -3;
    if (allZero) return -2;
    if (ties > 1) return -1;
    return best;
}
