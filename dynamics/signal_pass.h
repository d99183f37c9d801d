// The choice-signal pass over every committed node: the inner loop of every sample.
#ifndef ARTMAP_DYNAMICS_SIGNAL_PASS_H
#define ARTMAP_DYNAMICS_SIGNAL_PASS_H

namespace artmap_dynamics {

// Rows of `width` bottom-up thresholds, one per node, node j's at j * width.
struct SignalRows {
    const float* thresholds;
    int width;  // 2M
    int nodes;  // C
};

// What the pass writes, one entry per node: S, H, T and the eligibility flag.
struct SignalOut {
    float* match;
    float* size;
    float* signal;
    unsigned char* eligible;
};

// For each node j: S_j = sum_i min(A_i, 1 - tau_ij) and H_j = sum_i tau_ij, each partial sum
// rounded to float in feature order (1 - tau in double); T_j = float(choiceWeight * H_j + S_j);
// eligible when T_j >= threshold. Returns the number of eligible nodes.
int signalPass(const float* input, SignalRows rows, double choiceWeight, float threshold, SignalOut out);

}  // namespace artmap_dynamics

#endif  // ARTMAP_DYNAMICS_SIGNAL_PASS_H
