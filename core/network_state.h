// Everything a network holds: its model, dimensions and parameters, the committed nodes,
// the stream registration and the working state of the last call. The network object owns
// one behind a pointer, so that none of this is part of the public header or of the
// object's size.
#ifndef ARTMAP_CORE_NETWORK_STATE_H
#define ARTMAP_CORE_NETWORK_STATE_H

#include <artmap.h>

#include "core/threshold_matrix.h"
#include "dynamics/working.h"

#include <fstream>
#include <vector>

namespace artmap_core {

// A registration that is not copied: a copy starts with none and an
// assignment keeps the target's own.
struct StreamSlot {
    std::ofstream* stream = nullptr;
    StreamSlot() = default;
    StreamSlot(const StreamSlot&) {}
    StreamSlot& operator=(const StreamSlot&) { return *this; }
};

struct NetworkState {
    // M features, L classes and N node slots, no node committed, the default parameters.
    NetworkState(int M, int L, int N);

    // Room for `nodes` committed nodes (at most N) in the per-node vectors and the working
    // state. Grows them geometrically, so that committing node after node allocates only
    // now and then; never shrinks them.
    void reserveNodes(int nodes);

    artmap::RunModeType networkType;
    int M;       // number of features
    int L;       // number of classes
    float rhoBar;
    float rhoBarTest;
    float alpha;
    float beta;
    float eps;
    float p;
    int C;       // committed nodes
    // Per-node vectors of nodeCapacity entries, valid for the committed nodes.
    std::vector<float> c;        // instance count
    std::vector<int> nodeClass;  // class of each node
    // Map weights: node j's weight for class k at k + j * L, nodeCapacity rows; empty until loaded.
    std::vector<float> dMapWeights;
    // Threshold matrices: feature i of node j at i + j * twoM, N rows (see ThresholdMatrix
    // for the memory they hold).
    ThresholdMatrix tauIjStorage;  // bottom-up
    ThresholdMatrix tauJiStorage;  // top-down
    bool dMapLoaded;
    float eligibilityThreshold;  // M as a float: the signal of an uncommitted node
    int twoM;
    int N;                       // node slots
    int nodeCapacity;            // entries of the per-node vectors, C to N
    StreamSlot yjsStream;        // "yjs" activation records, owned once registered
    // The network's own working state, with nodeCapacity nodes.
    artmap_dynamics::Working work;
};

}  // namespace artmap_core

inline artmap_core::NetworkState& artmap::state() { return *impl; }
inline const artmap_core::NetworkState& artmap::state() const { return *impl; }

#endif  // ARTMAP_CORE_NETWORK_STATE_H
