// Distributed activation over all eligible nodes, and its F1 signal.
#include <artmap.h>

#include "diag/trace.h"

#include <algorithm>
#include <cmath>
#include <string>

// How far a signal falls short of the largest one, (2 - alpha) * M, reached by a
// point box at the input.
double artmap::exactCost(float signal) const {
    return (2.0 - static_cast<double>(alpha)) * M - signal;
}

float artmap::cost(float signal) const { return static_cast<float>(exactCost(signal)); }

// The same shares as cost^-p / sum(cost^-p) where that float sum over- or underflows
// (large powers): each cost is first divided by the one whose power is largest, the
// smallest cost for p > 0 and the largest for p < 0, which cancels in the ratio and
// leaves every powered ratio in (0, 1] and their double sum in [1, C].
void artmap::scaledShares(Working& w) const {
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

    // A node whose cost is (almost) nil is a point box holding the input.
    int pointBoxes = 0;
    for (int j = 0; j < C; ++j) {
        w.pointBox[j] = w.eligible[j] && cost(w.T[j]) < tolerance;
        if (!w.pointBox[j]) continue;
        ++pointBoxes;
        if (artmap_trace::on(4)) {
            artmap_trace::traceWriteIndent();
            artmap_trace::write([&](std::ostream& out) {
                out << "Input is contained in point box at node " << j << "\n";
            });
        }
    }

    if (pointBoxes > 0) {
        if (artmap_trace::on(4)) {
            artmap_trace::traceWriteIndent();
            artmap_trace::write([&](std::ostream& out) {
                out << "Input is contained in " << pointBoxes << " point boxes\n";
            });
        }
        const float share = static_cast<float>(1.0 / pointBoxes);
        for (int j = 0; j < C; ++j) w.y[j] = w.pointBox[j] ? share : 0.0f;
    } else {
        artmap_trace::line(4, true, "No point boxes contain the input\n");
        // Increased-gradient rule: shares proportional to cost^-p. The total is a
        // float rounded at every addition; the costs themselves are not rounded.
        float total = 0.0f;
        for (int j = 0; j < C; ++j) {
            if (!w.eligible[j]) continue;
            // pow(x, 1) is exactly x: the default power needs no call.
            const double nodeCost = exactCost(w.T[j]);
            w.poweredCost[j] = p == 1.0f ? nodeCost : std::pow(nodeCost, static_cast<double>(p));
            total = static_cast<float>(total + 1.0 / w.poweredCost[j]);
        }
        if (total > 0.0f && std::isfinite(total))
            for (int j = 0; j < C; ++j)
                w.y[j] = w.eligible[j] ? static_cast<float>(1.0 / (w.poweredCost[j] * total)) : 0.0f;
        else
            scaledShares(w);
    }

    double sum = 0.0;
    switch (networkType) {
        case DEFAULT: {
            for (int j = 0; j < C; ++j) sum += w.y[j];
            const double norm = 1.0 / sum;
            for (int j = 0; j < C; ++j) w.Y[j] = static_cast<float>(w.y[j] * norm);
            break;
        }
        case IC:
        case DISTRIB: {
            for (int j = 0; j < C; ++j) sum += static_cast<double>(c[j]) * w.y[j];
            const double norm = 1.0 / sum;
            for (int j = 0; j < C; ++j) w.Y[j] = static_cast<float>((static_cast<double>(c[j]) * w.y[j]) * norm);
            break;
        }
        default:
            throw MsgException("Called increasedGradientCAM() with NetworkType = " +
                               std::to_string(static_cast<int>(networkType)));
    }

    if (artmap_trace::on(5)) {
        for (int j = 0; j < C; ++j) {
            artmap_trace::traceWriteIndent();
            artmap_trace::write([&](std::ostream& out) { out << "Node " << j << " - "; });
            toStr_nodeJdetails(w, j);
        }
    }
}

// sigma_i[i] = sum over committed nodes of max(0, Y[j] - tauJi(i, j)), held in
// the float field and so rounded after every addition, in node order. Nodes are
// the outer loop so that each row is read once, in memory order; every
// component still receives its terms in ascending node order.
void artmap::sumPositiveTopDown(Working& w) const {
    std::fill(w.sigma_i.begin(), w.sigma_i.end(), 0.0f);
    float* signal = w.sigma_i.data();
    const float* row = tauJiStorage.data();
    for (int j = 0; j < C; ++j, row += twoM) {
        const double activation = w.Y[j];
        for (int i = 0; i < twoM; ++i) {
            const double excess = activation - row[i];
            if (excess > 0.0) signal[i] = static_cast<float>(signal[i] + excess);
        }
    }
}

void artmap::F1signal_distrib(Working& w) const {
    artmap_trace::Scope trace(4, "F1signal_distrib()\n");
    sumPositiveTopDown(w);
    if (artmap_trace::on(5)) {
        artmap_trace::traceWriteIndent();
        toStr_sigma_i(w);
    }
}
