// Complement coding of the input and the choice signal of every committed node.
#include <artmap.h>

#include "core/network_state.h"
#include "diag/trace.h"
#include "dynamics/passes/signal_pass.h"

#include <algorithm>

// Fills w.A, which needs room for 2M values, with the inputs followed by their complements: with M
// = 2, {0.25, 1} becomes {0.25, 1, 0.75, 0}. F0_to_F2_signal reads w.A, so this must run first for
// each sample.
void artmap::complementCode(Working& w, const float* a) const {
    artmap_trace::Scope trace(5, "complementCode(): ");
    const int M = state().M;
    for (int i = 0; i < M; ++i) {
        w.A[i] = a[i];
        w.A[i + M] = 1.0f - a[i];
    }
    if (artmap_trace::on(5)) {
        artmap_trace::traceWriteIndent();
        toStr_A(w);
    }
}

// The one pass over every committed node's thresholds that a sample makes; the
// search reuses T and the eligibility flags it leaves.
int artmap::F0_to_F2_signal(Working& w) const {
    const auto& s = state();
    const int C = s.C;
    const int twoM = s.twoM;
    artmap_trace::Scope trace(4, [C](std::ostream& out) {
        out << "F0_to_F2_signal() - evaluating " << C << " nodes\n";
    });
    // The pass fills S, H, T and the flags for nodes 0 to C - 1. The weight 1 - alpha is formed in
    // double; with alpha = 0.5, H = 1 and S = 1.5, T is 0.5 * 1 + 1.5 = 2, and the node is
    // eligible if the threshold is at most 2.
    const int eligibleCount = artmap_dynamics::signalPass(
        w.A.data(), {s.tauIjStorage.data(), twoM, C}, 1.0 - static_cast<double>(s.alpha), s.eligibilityThreshold,
        {w.S.data(), w.H.data(), w.T.data(), w.eligible.data()});
    // From here on the code only prints; the results and the count are already settled.
    if (artmap_trace::on(5)) {
        if (eligibleCount == 0) artmap_trace::line(5, true, "No nodes are similar enough!");
        for (int j = 0; j < C; ++j) {
            if (!w.eligible[j]) continue;
            if (artmap_trace::on(6)) {
                const float* row = bottomUpRow(j);
                artmap_trace::traceWriteIndent();
                artmap_trace::write([&](std::ostream& out) { out << "Si" << j << ": "; });
                for (int i = 0; i < twoM; ++i)
                    artmap_trace::write([&](std::ostream& out) {
                        // Recomputes one term of S_j for display, since the pass keeps only the
                        // sums: an input of 0.75 against a threshold of 0.5 contributes min(0.75,
                        // 0.5) = 0.5.
                        out << artmap_trace::Fixed2{std::min<double>(w.A[i], 1.0 - row[i])} << " ";
                    });
                artmap_trace::traceWrite("\n");
                artmap_trace::traceWriteIndent();
                artmap_trace::write([&](std::ostream& out) { out << "Hi" << j << ": "; });
                for (int i = 0; i < twoM; ++i)
                    artmap_trace::write([&](std::ostream& out) { out << artmap_trace::Fixed2{row[i]} << " "; });
                artmap_trace::traceWrite("\n");
            }
            artmap_trace::traceWriteIndent();
            artmap_trace::write([&](std::ostream& out) { out << "Node " << j << " - "; });
            toStr_nodeJTSH(w, j);
        }
    }
    // Zero is an ordinary result, meaning that no node's T reached the threshold or that no node
    // is committed yet.
    return eligibleCount;
}
