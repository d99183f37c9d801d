// The training and testing cycles that tie the dynamics together.
#include <artmap.h>

#include "core/network_state.h"
#include "diag/trace.h"
#include "dynamics/finite_input.h"
#include "dynamics/known_model.h"

#include <algorithm>
#include <string>

namespace {

// The input vector as the first trace line of a cycle shows it.
void traceInput(const float* a, int M) {
    for (int i = 0; i < M; ++i)
        artmap_trace::write([=](std::ostream& out) { out << artmap_trace::Fixed2{a[i]} << " "; });
}

// Silent unless the last choice broke a tie while tracing at level 4 or up, so J need not name a
// current winner when nothing was chosen.
void traceTieWinner(int J) {
    if (!artmap_trace::tieWasBroken()) return;
    artmap_trace::write([=](std::ostream& out) { out << "Node " << J << " (from tie) wins"; });
    artmap_trace::traceWrite("\n");
}

}  // namespace

void artmap::train(const float* a, int K) {
    auto& s = state();
    const int M = s.M;
    const int L = s.L;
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
    // test() refuses such a type only once a node is eligible; training would commit nodes
    // of no model.
    if (!artmap_dynamics::knownModel(s.networkType)) throw artmap_dynamics::unknownModel(s.networkType);

    Working& w = s.work;
    const bool distributed = s.networkType == DISTRIB;
    bool distributedStep = distributed;
    w.K = K;
    artmap_trace::setTieBroken(false);
    complementCode(w, a);

    if (s.C > 0) {
        w.rho = s.rhoBar;
        int candidates = F0_to_F2_signal(w);
        int winnerTakeAllSteps = 0;
        for (;;) {
            if (candidates <= 0) {
                artmap_trace::line(4, true, "Out of eligible nodes, allocating new one\n");
                break;
            }
            if (distributedStep) {
                CAM_distrib(w);
                F1signal_distrib(w);
            } else {
                // Later choices of the search come from a ranking made at the second.
                if (winnerTakeAllSteps++ == 0)
                    CAM_WTA(w);
                else
                    CAM_WTA_ranked(w, winnerTakeAllSteps == 2);
                F1signal_WTA(w);
                --candidates;
            }
            if (!passesVigilance(w)) {
                distributedStep = false;
                artmap_trace::line(4, true, "Match not good enough! Reverting to WTA\n");
                continue;
            }
            const int predicted = distributedStep ? prediction_distrib(w) : prediction_WTA(w);
            if (predicted == K) {
                traceTieWinner(w.J);
                if (distributed) {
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
    traceTieWinner(w.J);
    newNode();
}

void artmap::test(const float* a) {
    const int M = state().M;
    artmap_trace::Scope trace(4, "\ntest(");
    if (artmap_trace::on(4)) {
        artmap_trace::traceWriteIndent();
        artmap_trace::traceWrite("[");
        traceInput(a, M);
        artmap_trace::traceWrite("])\n");
    }
    requireFiniteFeatures(a, M, "test");
    testCycle(state().work, a);
    traceTieWinner(state().work.J);
    if (state().yjsStream.stream) writeActivationRecord();
}

// The test of one finite sample, writing only w: all outputs 1 when no node answers.
// Returns the number of nodes the sample found eligible.
int artmap::testCycle(Working& w, const float* a) const {
    artmap_trace::setTieBroken(false);
    w.rho = state().rhoBarTest;
    complementCode(w, a);
    return testFromSignals(w, F0_to_F2_signal(w));
}

// The test of sample a whose signals and eligibility flags were made elsewhere as the signal
// pass makes them, with `candidates` nodes eligible; S and H are not written.
int artmap::testWithSignals(Working& w, const float* a, const float* signals, const unsigned char* eligible,
                            int candidates) const {
    artmap_trace::setTieBroken(false);
    w.rho = state().rhoBarTest;
    complementCode(w, a);
    std::copy(signals, signals + state().C, w.T.begin());
    std::copy(eligible, eligible + state().C, w.eligible.begin());
    return testFromSignals(w, candidates);
}

// The test of sample a whose distributed activation Y was made elsewhere as CAM_distrib makes
// it from eligible nodes; y, the signals and the flags are not written.
void artmap::testWithActivation(Working& w, const float* a, const float* activation) const {
    artmap_trace::setTieBroken(false);
    w.rho = state().rhoBarTest;
    complementCode(w, a);
    std::copy(activation, activation + state().C, w.Y.begin());
    F1signal_distrib(w);
    answerIfVigilant(w, true);
}

// The end of a distributed test, without map weights, whose F1 signal and class sums were made
// elsewhere as F1signal_distrib and prediction_distrib make them, feature i's at sigma[i * stride]
// and class k's at classSums[k * stride]; the activations are not written.
void artmap::testWithF1Signal(Working& w, const float* a, const float* sigma, const float* classSums,
                              int stride) const {
    artmap_trace::setTieBroken(false);
    w.rho = state().rhoBarTest;
    complementCode(w, a);
    for (int i = 0; i < state().twoM; ++i) w.sigma_i[i] = sigma[static_cast<size_t>(i) * stride];
    if (!passesVigilance(w)) {
        std::fill(w.sigma_k.begin(), w.sigma_k.end(), 1.0f);
        return;
    }
    for (int k = 0; k < state().L; ++k) w.sigma_k[k] = classSums[static_cast<size_t>(k) * stride];
}

// The rest of the test once the signal pass has left T and the eligibility flags, with
// `candidates` nodes eligible. Returns candidates.
int artmap::testFromSignals(Working& w, int candidates) const {
    const bool distributed = state().networkType != FUZZY;
    if (candidates == 0) {
        std::fill(w.sigma_k.begin(), w.sigma_k.end(), 1.0f);
        return 0;
    }
    if (distributed) {
        CAM_distrib(w);
        F1signal_distrib(w);
    } else {
        CAM_WTA(w);
        F1signal_WTA(w);
    }
    answerIfVigilant(w, distributed);
    return candidates;
}

// The rest of a winner-take-all test whose choice, made elsewhere, fell to node J without a
// draw: the outputs that testCycle leaves in w. The node activations and the signals are not
// written.
void artmap::testWinner(Working& w, const float* a, int J) const {
    w.rho = state().rhoBarTest;
    complementCode(w, a);
    w.J = J;
    F1signal_WTA(w);
    answerIfVigilant(w, false);
}

// The class outputs of the activation chosen, or all 1 when it fails the vigilance test.
void artmap::answerIfVigilant(Working& w, bool distributed) const {
    if (!passesVigilance(w))
        std::fill(w.sigma_k.begin(), w.sigma_k.end(), 1.0f);
    else if (distributed)
        prediction_distrib(w);
    else
        prediction_WTA(w);
}
