// The training and testing cycles that tie the dynamics together.
#include <artmap.h>

#include "diag/trace.h"
#include "dynamics/finite_input.h"

#include <algorithm>
#include <string>

namespace {

// The input vector as the first trace line of a cycle shows it.
void traceInput(const float* a, int M) {
    for (int i = 0; i < M; ++i)
        artmap_trace::write([=](std::ostream& out) { out << artmap_trace::Fixed2{a[i]} << " "; });
}

void traceTieWinner(int J) {
    if (!artmap_trace::tieWasBroken()) return;
    artmap_trace::write([=](std::ostream& out) { out << "Node " << J << " (from tie) wins"; });
    artmap_trace::traceWrite("\n");
}

}  // namespace

void artmap::train(const float* a, int K) {
    artmap_trace::Scope trace(4, "train(");
    if (artmap_trace::on(4)) {
        artmap_trace::traceWrite("[");
        traceInput(a, M);
        artmap_trace::write([=](std::ostream& out) { out << "] --> " << K << ")\n"; });
    }
    // A label outside the class outputs would be written past them.
    if (K < 0 || K >= L)
        throw MsgException("ARTMAP::train() - class " + std::to_string(K) + " out of range [0, " +
                           std::to_string(L) + ")");
    requireFiniteFeatures(a, M, "train");

    bool distributedStep = networkType == DISTRIB;
    this->K = K;
    artmap_trace::setTieBroken(false);
    complementCode(a);

    if (C > 0) {
        rho = rhoBar;
        int candidates = F0_to_F2_signal();
        for (;;) {
            if (candidates <= 0) {
                artmap_trace::line(4, true, "Out of eligible nodes, allocating new one\n");
                break;
            }
            if (distributedStep) {
                CAM_distrib();
                F1signal_distrib();
            } else {
                CAM_WTA();
                F1signal_WTA();
                --candidates;
            }
            if (!passesVigilance()) {
                distributedStep = false;
                artmap_trace::line(4, true, "Match not good enough! Reverting to WTA\n");
                continue;
            }
            const int predicted = distributedStep ? prediction_distrib() : prediction_WTA();
            if (predicted == K) {
                traceTieWinner(J);
                if (networkType == DISTRIB) {
                    creditAssignment();
                    resonance_distrib();
                } else {
                    resonance_WTA();
                }
                return;
            }
            matchTracking();
            distributedStep = false;
            artmap_trace::line(4, true, "Predicted wrong class! Reverting to WTA\n");
        }
    }
    traceTieWinner(J);
    newNode();
}

void artmap::test(const float* a) {
    artmap_trace::Scope trace(4, "\ntest(");
    if (artmap_trace::on(4)) {
        artmap_trace::traceWriteIndent();
        artmap_trace::traceWrite("[");
        traceInput(a, M);
        artmap_trace::traceWrite("])\n");
    }
    requireFiniteFeatures(a, M, "test");
    const bool distributed = networkType != FUZZY;
    artmap_trace::setTieBroken(false);
    rho = rhoBarTest;
    complementCode(a);

    bool answered = false;
    if (F0_to_F2_signal() > 0) {
        if (distributed) {
            CAM_distrib();
            F1signal_distrib();
        } else {
            CAM_WTA();
            F1signal_WTA();
        }
        if (passesVigilance()) {
            if (distributed)
                prediction_distrib();
            else
                prediction_WTA();
            answered = true;
        }
    }
    traceTieWinner(J);
    if (!answered) std::fill(sigma_k.begin(), sigma_k.end(), 1.0f);
    if (yjsStream.stream) writeActivationRecord();
}
