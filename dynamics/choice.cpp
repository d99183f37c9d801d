// Winner-take-all choice among the eligible nodes, and the winner's F1 signal.
#include <artmap.h>

#include "diag/trace.h"
#include "dynamics/tie_generator.h"

#include <cmath>
#include <stdexcept>

namespace artmap_dynamics {

namespace {
thread_local TieGenerator threadOwnGenerator;
thread_local TieGenerator* threadActiveGenerator = nullptr;
}  // namespace

TieGenerator& activeTieGenerator() {
    return threadActiveGenerator ? *threadActiveGenerator : threadOwnGenerator;
}

FreshTies::FreshTies(TieGenerator start) : generator_(start), previous_(threadActiveGenerator) {
    threadActiveGenerator = &generator_;
}

FreshTies::~FreshTies() { threadActiveGenerator = previous_; }

}  // namespace artmap_dynamics

void artmap::CAM_WTA(Working& w) const {
    artmap_trace::Scope trace(4, "CAM_WTA() - ");
    artmap_trace::setTieBroken(false);
    float best = -1.0f;
    int tied = 0;
    for (int j = 0; j < C; ++j) {
        if (w.eligible[j]) {
            if (w.T[j] > best) {
                w.tieList[0] = j;
                tied = 1;
                best = w.T[j];
            } else if (std::fabs(static_cast<double>(w.T[j]) - best) < tolerance) {
                w.tieList[tied++] = j;
            }
        }
        w.y[j] = 0.0f;
        w.Y[j] = 0.0f;
    }
    if (tied == 0) throw std::out_of_range("artmap::CAM_WTA() - no eligible node to choose");
    const int pick =
        tied >= 2 ? static_cast<int>(artmap_dynamics::activeTieGenerator().draw() % static_cast<unsigned>(tied)) : 0;
    w.J = w.tieList[pick];

    if (artmap_trace::on(4)) {
        if (tied >= 2) {
            artmap_trace::setTieBroken(true);
            artmap_trace::write([&](std::ostream& out) { out << tied << " nodes tied: "; });
            for (int t = 0; t < tied; ++t)
                artmap_trace::write([&](std::ostream& out) {
                    out << w.tieList[t] << " (" << w.T[w.tieList[t]] << "), ";
                });
            artmap_trace::write([&](std::ostream& out) { out << " -> chose " << w.J << " at random"; });
            artmap_trace::traceWrite("\n");
        }
        artmap_trace::write([&](std::ostream& out) { out << "Node " << w.J << " wins\n"; });
    }
    w.y[w.J] = 1.0f;
    w.Y[w.J] = 1.0f;
    w.eligible[w.J] = 0;
}

void artmap::F1signal_WTA(Working& w) const {
    artmap_trace::Scope trace(4, "F1signal_WTA()\n");
    const float* row = topDownRow(w.J);
    for (int i = 0; i < twoM; ++i) w.sigma_i[i] = 1.0f - row[i];
    if (artmap_trace::on(5)) {
        artmap_trace::traceWriteIndent();
        toStr_sigma_i(w);
    }
}
