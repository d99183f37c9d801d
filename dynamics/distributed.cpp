// Distributed activation over all eligible nodes, and its F1 signal.
#include <artmap.h>

#include "core/network_state.h"
#include "diag/trace.h"
#include "dynamics/known_model.h"
#include "dynamics/passes/shares_pass.h"
#include "dynamics/passes/top_down_pass.h"

#include <algorithm>
#include <cmath>

// How far a signal falls short of the largest one, (2 - alpha) * M, reached by a
// point box at the input.
double artmap::exactCost(float signal) const {
    return (2.0 - static_cast<double>(state().alpha)) * state().M - signal;
}

float artmap::cost(float signal) const { return static_cast<float>(exactCost(signal)); }

// The same shares as cost^-p / sum(cost^-p) where that float sum over- or underflows
// (large powers): each cost is first divided by the one whose power is largest, the
// smallest cost for p > 0 and the largest for p < 0, which cancels in the ratio and
// leaves every powered ratio in (0, 1] and their double sum in [1, C].
void artmap::scaledShares(Working& w) const {
    const int C = state().C;
    const float p = state().p;
    double reference = 0.0;
    bool first = true;
    for (int j = 0; j < C; ++j) {
        if (!w.eligible[j]) continue;
        const double nodeCost = exactCost(w.T[j]);
        if (first || (p > 0.0f ? nodeCost < reference : nodeCost > reference)) reference = nodeCost;
        first = false;
    }
    double total = 0.0;
    for (int j = 0; j < C; ++j) {
        if (!w.eligible[j]) continue;
        w.poweredCost[j] = std::pow(reference / exactCost(w.T[j]), static_cast<double>(p));
        total += w.poweredCost[j];
    }
    for (int j = 0; j < C; ++j) w.y[j] = w.eligible[j] ? static_cast<float>(w.poweredCost[j] / total) : 0.0f;
}

void artmap::CAM_distrib(Working& w) const {
    artmap_trace::Scope trace(4, "CAM_distrib()\n");
    const auto& s = state();
    const float p = s.p;
    // The working vectors the passes read and write.
    const int nodes = s.C;
    const float* signal = w.T.data();
    const unsigned char* eligible = w.eligible.data();
    unsigned char* pointBox = w.pointBox.data();
    double* powered = w.poweredCost.data();
    float* y = w.y.data();
    float* Y = w.Y.data();
    const double largestSignal = exactCost(0.0f);  // exactCost(T) is largestSignal - T

    // A node whose cost is (almost) nil is a point box holding the input.
    const artmap_dynamics::CostInputs costs{signal, eligible, nodes, largestSignal, p};
    const int pointBoxes = artmap_dynamics::pointBoxes(costs, tolerance, pointBox);

    if (pointBoxes > 0) {
        if (artmap_trace::on(4)) {
            for (int j = 0; j < nodes; ++j) {
                if (!pointBox[j]) continue;
                artmap_trace::traceWriteIndent();
                artmap_trace::write([&](std::ostream& out) {
                    out << "Input is contained in point box at node " << j << "\n";
                });
            }
            artmap_trace::traceWriteIndent();
            artmap_trace::write([&](std::ostream& out) {
                out << "Input is contained in " << pointBoxes << " point boxes\n";
            });
        }
        const float share = static_cast<float>(1.0 / pointBoxes);
        for (int j = 0; j < nodes; ++j) y[j] = pointBox[j] ? share : 0.0f;
    } else {
        artmap_trace::line(4, true, "No point boxes contain the input\n");
        // Increased-gradient rule: shares proportional to cost^-p. The total is a
        // float rounded at every addition; the costs themselves are not rounded.
        const float total = artmap_dynamics::inverseCostTotal(costs, powered);
        if (total > 0.0f && std::isfinite(total))
            artmap_dynamics::costShares(eligible, powered, total, nodes, y);
        else
            scaledShares(w);
    }

    switch (s.networkType) {
        case DEFAULT: artmap_dynamics::normaliseActivation(y, nullptr, nodes, Y); break;
        case IC:
        case DISTRIB: artmap_dynamics::normaliseActivation(y, s.c.data(), nodes, Y); break;
        default: throw artmap_dynamics::unknownModel(s.networkType);
    }

    if (artmap_trace::on(5)) {
        for (int j = 0; j < nodes; ++j) {
            artmap_trace::traceWriteIndent();
            artmap_trace::write([&](std::ostream& out) { out << "Node " << j << " - "; });
            toStr_nodeJdetails(w, j);
        }
    }
}

// sigma_i[i] = sum over committed nodes of max(0, Y[j] - tauJi(i, j)), rounded to float
// after every addition, in node order.
void artmap::sumPositiveTopDown(Working& w) const {
    const auto& s = state();
    artmap_dynamics::positiveTopDown(w.Y.data(), {s.tauJiStorage.data(), s.twoM, s.C}, w.sigma_i.data());
}

void artmap::F1signal_distrib(Working& w) const {
    artmap_trace::Scope trace(4, "F1signal_distrib()\n");
    sumPositiveTopDown(w);
    if (artmap_trace::on(5)) {
        artmap_trace::traceWriteIndent();
        toStr_sigma_i(w);
    }
}
