// Reaches the private state and steps of a network, for tests that pin down one step.
#ifndef ARTMAP_TEST_ACCESS_H
#define ARTMAP_TEST_ACCESS_H

#include <artmap.h>

#include "core/network_state.h"

#include <fstream>

class ArtmapTestAccess {
public:
#define ARTMAP_FIELD(name) \
    static auto& name(artmap& n) { return n.state().name; }
    ARTMAP_FIELD(networkType)
    ARTMAP_FIELD(c)
    ARTMAP_FIELD(nodeClass)
    ARTMAP_FIELD(dMapWeights)
    ARTMAP_FIELD(dMapLoaded)
    ARTMAP_FIELD(eligibilityThreshold)
    ARTMAP_FIELD(twoM)
    ARTMAP_FIELD(N)
#undef ARTMAP_FIELD
    static int C(artmap& n) { return n.state().C; }
    // Makes nodes 0 to C - 1 count as committed, with room for them in the per-node vectors.
    static void setC(artmap& n, int C) {
        n.state().reserveNodes(C);
        n.state().C = C;
    }
    // Room for `nodes` nodes in the per-node vectors, as committing them would make.
    static void reserveNodes(artmap& n, int nodes) { n.state().reserveNodes(nodes); }
    // The network's own working state.
#define ARTMAP_WORK_FIELD(name) \
    static auto& name(artmap& n) { return n.state().work.name; }
    ARTMAP_WORK_FIELD(J)
    ARTMAP_WORK_FIELD(K)
    ARTMAP_WORK_FIELD(rho)
    ARTMAP_WORK_FIELD(sum_x)
    ARTMAP_WORK_FIELD(A)
    ARTMAP_WORK_FIELD(x)
    ARTMAP_WORK_FIELD(y)
    ARTMAP_WORK_FIELD(Y)
    ARTMAP_WORK_FIELD(T)
    ARTMAP_WORK_FIELD(S)
    ARTMAP_WORK_FIELD(H)
    ARTMAP_WORK_FIELD(eligible)
    ARTMAP_WORK_FIELD(sigma_i)
    ARTMAP_WORK_FIELD(sigma_k)
#undef ARTMAP_WORK_FIELD
    static std::ofstream* yjsStream(artmap& n) { return n.state().yjsStream.stream; }

#define ARTMAP_STEP(result, name) \
    static result name(artmap& n) { return n.name(); }
    ARTMAP_STEP(void, newNode)
    ARTMAP_STEP(void, matchTracking)
    ARTMAP_STEP(void, resonance_WTA)
    ARTMAP_STEP(void, creditAssignment)
    ARTMAP_STEP(void, resonance_distrib)
    ARTMAP_STEP(void, toStr_dimensions)
    ARTMAP_STEP(void, toStr)
#undef ARTMAP_STEP
    // Steps that take a working state, run on the network's own.
#define ARTMAP_WORK_STEP(result, name) \
    static result name(artmap& n) { return n.name(n.state().work); }
    ARTMAP_WORK_STEP(int, F0_to_F2_signal)
    ARTMAP_WORK_STEP(void, CAM_WTA)
    ARTMAP_WORK_STEP(void, F1signal_WTA)
    ARTMAP_WORK_STEP(void, CAM_distrib)
    ARTMAP_WORK_STEP(void, F1signal_distrib)
    ARTMAP_WORK_STEP(bool, passesVigilance)
    ARTMAP_WORK_STEP(int, prediction_WTA)
    ARTMAP_WORK_STEP(int, prediction_distrib)
    ARTMAP_WORK_STEP(void, toStr_A)
    ARTMAP_WORK_STEP(void, toStr_x)
    ARTMAP_WORK_STEP(void, toStr_sigma_i)
    ARTMAP_WORK_STEP(void, toStr_sigma_k)
#undef ARTMAP_WORK_STEP
    static void complementCode(artmap& n, const float* a) { n.complementCode(n.state().work, a); }
    static void CAM_WTA_ranked(artmap& n, bool buildRanking) { n.CAM_WTA_ranked(n.state().work, buildRanking); }
    static float cost(artmap& n, float x) { return n.cost(x); }
    static void growF2(artmap& n) { n.growF2(2.0f); }
    static void toStr_nodeJTSH(artmap& n, int j) { n.toStr_nodeJTSH(n.state().work, j); }
    static void toStr_nodeJdetails(artmap& n, int j) { n.toStr_nodeJdetails(n.state().work, j); }
    static void toStr_nodeJtauIj(artmap& n, int j) { n.toStr_nodeJtauIj(j); }
    static void toStr_nodeJtauJi(artmap& n, int j) { n.toStr_nodeJtauJi(j); }
};

#endif  // ARTMAP_TEST_ACCESS_H
