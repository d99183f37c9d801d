// Winner-take-all choice among the eligible nodes, and the winner's F1 signal.
#include <artmap.h>

#include "diag/trace.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace {

// The library's own tie-breaking generator: one state per thread, starting at 1,
// shared with no other generator in the process.
unsigned drawTieBreak() {
    thread_local std::uint32_t state = 1;
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFFu;
}

}  // namespace

void artmap::CAM_WTA() {
    artmap_trace::Scope trace(4, "CAM_WTA() - ");
    artmap_trace::setTieBroken(false);
    float best = -1.0f;
    int tied = 0;
    for (int j = 0; j < C; ++j) {
        if (eligible[j]) {
            if (T[j] > best) {
                tieList[0] = j;
                tied = 1;
                best = T[j];
            } else if (std::fabs(static_cast<double>(T[j]) - best) < tolerance) {
                tieList[tied++] = j;
            }
        }
        y[j] = 0.0f;
        Y[j] = 0.0f;
    }
    if (tied == 0) throw std::out_of_range("artmap::CAM_WTA() - no eligible node to choose");
    const int pick = tied >= 2 ? static_cast<int>(drawTieBreak() % static_cast<unsigned>(tied)) : 0;
    J = tieList[pick];

    if (artmap_trace::on(4)) {
        if (tied >= 2) {
            artmap_trace::setTieBroken(true);
            artmap_trace::write([=](std::ostream& out) { out << tied << " nodes tied: "; });
            for (int t = 0; t < tied; ++t)
                artmap_trace::write([=](std::ostream& out) {
                    out << tieList[t] << " (" << T[tieList[t]] << "), ";
                });
            artmap_trace::write([=](std::ostream& out) { out << " -> chose " << J << " at random"; });
            artmap_trace::traceWrite("\n");
        }
        artmap_trace::write([=](std::ostream& out) { out << "Node " << J << " wins\n"; });
    }
    y[J] = 1.0f;
    Y[J] = 1.0f;
    eligible[J] = 0;
}

void artmap::F1signal_WTA() {
    artmap_trace::Scope trace(4, "F1signal_WTA()\n");
    const float* row = &tauJiStorage[static_cast<size_t>(J) * twoM];
    for (int i = 0; i < twoM; ++i) sigma_i[i] = 1.0f - row[i];
    if (artmap_trace::on(5)) {
        artmap_trace::traceWriteIndent();
        toStr_sigma_i();
    }
}
