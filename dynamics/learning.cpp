// Learning after a correct prediction: the winner alone, or every node in
// proportion to its credited activation.
#include <artmap.h>

#include "core/network_state.h"
#include "diag/trace.h"
#include "dynamics/passes/class_pass.h"
#include "dynamics/passes/learning_pass.h"
#include "dynamics/passes/shares_pass.h"

#include <algorithm>
#include <cmath>

namespace {

// A total that cannot normalise anything: no credit is given rather than a NaN stored.
bool usableTotal(double total) { return total > 0.0 && std::isfinite(total); }

using artmap_dynamics::finiteOr;

}  // namespace

void artmap::resonance_WTA() {
    auto& s = state();
    Working& w = s.work;
    artmap_trace::Scope trace(4, "resonance_wta()\n");
    const int twoM = s.twoM;
    const size_t row = static_cast<size_t>(w.J) * twoM;
    s.tauIjStorage.markUsed(static_cast<size_t>(w.J));
    s.tauJiStorage.markUsed(static_cast<size_t>(w.J));
    float* bottomUp = s.tauIjStorage.data() + row;
    float* topDown = s.tauJiStorage.data() + row;
    const double rate = s.beta;
    for (int i = 0; i < twoM; ++i) {
        const double threshold = bottomUp[i];
        const double rise = std::max(0.0, (1.0 - threshold) - w.A[i]);
        const float updated = finiteOr(static_cast<float>(threshold + rate * rise), bottomUp[i]);
        bottomUp[i] = updated;
        topDown[i] = updated;
    }
    std::vector<float>& c = s.c;
    c[w.J] = static_cast<float>(static_cast<double>(c[w.J]) + w.y[w.J]);
    if (artmap_trace::on(5)) {
        artmap_trace::traceWriteIndent();
        artmap_trace::write([&](std::ostream& out) { out << "IC = " << c[w.J] << ", "; });
        toStr_nodeJtauIj(w.J);
    }
}

void artmap::creditAssignment() {
    auto& s = state();
    Working& w = s.work;
    const int C = s.C;
    const std::vector<float>& c = s.c;
    artmap_trace::Scope trace(4, "creditAssignment()\n");
    if (s.dMapLoaded)
        throw MsgException("ARTMAP::creditAssignment() - distributed map weights not yet supported during training");

    // Only the target class's nodes keep their activation, renormalised to sum 1. Both sums
    // run over those nodes alone, in node order: every other node's term is 0 (its count
    // times +0), which leaves a double sum from +0 as it is. A count that is not finite would
    // make its term, and so the weighted sum, NaN: the sum is then unusable.
    float* y = w.y.data();
    float* Y = w.Y.data();
    const int* classOf = s.nodeClass.data();
    int* credited = w.creditedNodes.data();
    const artmap_dynamics::CreditedNodes found = artmap_dynamics::creditedNodes(classOf, c.data(), C, w.K, credited);
    double creditedSum = 0.0;
    for (int n = 0; n < found.nodes; ++n) creditedSum += y[credited[n]];
    double weighted = 0.0;
    if (usableTotal(creditedSum)) {
        const double norm = 1.0 / creditedSum;
        artmap_dynamics::keepClass(classOf, C, w.K, norm, y);
        for (int n = 0; n < found.nodes; ++n) weighted += static_cast<double>(c[credited[n]]) * y[credited[n]];
    } else {
        std::fill(y, y + C, 0.0f);
    }

    const bool weightedUsable = found.finiteCounts && usableTotal(weighted);
    const float q = weightedUsable ? static_cast<float>(1.0 / weighted) : 0.0f;
    if (weightedUsable)
        artmap_dynamics::scaleActivation(y, c.data(), q, C, Y);
    else
        std::fill(Y, Y + C, 0.0f);
    if (artmap_trace::on(6)) {
        for (int j = 0; j < C; ++j) {
            artmap_trace::traceWriteIndent();
            toStr_nodeJdetails(w, j);
        }
    }
    sumPositiveTopDown(w);
    if (artmap_trace::on(6)) {
        artmap_trace::traceWriteIndent();
        toStr_sigma_i(w);
    }
}

void artmap::resonance_distrib() {
    auto& s = state();
    Working& w = s.work;
    const int C = s.C;
    artmap_trace::Scope trace(4, "resonance_distrib()\n");
    const double rate = s.beta;
    if (C > 0) {
        s.tauIjStorage.markUsed(static_cast<size_t>(C) - 1);
        s.tauJiStorage.markUsed(static_cast<size_t>(C) - 1);
    }
    artmap_dynamics::distributedLearning({w.A.data(), w.sigma_i.data(), w.y.data(), w.Y.data(), rate},
                                         {s.tauIjStorage.data(), s.tauJiStorage.data(), s.twoM, C});
    std::vector<float>& c = s.c;
    for (int j = 0; j < C; ++j) c[j] = static_cast<float>(static_cast<double>(c[j]) + w.y[j]);
    // Each node's update depends on its own row alone: the rows are shown once all are learnt.
    if (artmap_trace::on(5)) {
        for (int j = 0; j < C; ++j) {
            artmap_trace::traceWriteIndent();
            toStr_nodeJtauIj(j);
            artmap_trace::traceWriteIndent();
            toStr_nodeJtauJi(j);
        }
    }
}
