// Reaches the private state and steps of a network, for tests that pin down one step.
#ifndef ARTMAP_TEST_ACCESS_H
#define ARTMAP_TEST_ACCESS_H

#include <artmap.h>

#include <fstream>

class ArtmapTestAccess {
public:
#define ARTMAP_FIELD(name) \
    static auto& name(artmap& n) { return n.name; }
    ARTMAP_FIELD(networkType)
    ARTMAP_FIELD(C)
    ARTMAP_FIELD(J)
    ARTMAP_FIELD(K)
    ARTMAP_FIELD(rho)
    ARTMAP_FIELD(A)
    ARTMAP_FIELD(x)
    ARTMAP_FIELD(y)
    ARTMAP_FIELD(Y)
    ARTMAP_FIELD(T)
    ARTMAP_FIELD(S)
    ARTMAP_FIELD(H)
    ARTMAP_FIELD(c)
    ARTMAP_FIELD(eligible)
    ARTMAP_FIELD(sigma_i)
    ARTMAP_FIELD(sigma_k)
    ARTMAP_FIELD(nodeClass)
    ARTMAP_FIELD(dMapWeights)
    ARTMAP_FIELD(dMapLoaded)
    ARTMAP_FIELD(eligibilityThreshold)
    ARTMAP_FIELD(sum_x)
    ARTMAP_FIELD(twoM)
    ARTMAP_FIELD(N)
#undef ARTMAP_FIELD
    static std::ofstream* yjsStream(artmap& n) { return n.yjsStream.stream; }

#define ARTMAP_STEP(result, name) \
    static result name(artmap& n) { return n.name(); }
    ARTMAP_STEP(void, newNode)
    ARTMAP_STEP(int, F0_to_F2_signal)
    ARTMAP_STEP(void, CAM_WTA)
    ARTMAP_STEP(void, F1signal_WTA)
    ARTMAP_STEP(void, CAM_distrib)
    ARTMAP_STEP(void, F1signal_distrib)
    ARTMAP_STEP(bool, passesVigilance)
    ARTMAP_STEP(void, matchTracking)
    ARTMAP_STEP(int, prediction_WTA)
    ARTMAP_STEP(int, prediction_distrib)
    ARTMAP_STEP(void, resonance_WTA)
    ARTMAP_STEP(void, creditAssignment)
    ARTMAP_STEP(void, resonance_distrib)
    ARTMAP_STEP(void, toStr_dimensions)
    ARTMAP_STEP(void, toStr_A)
    ARTMAP_STEP(void, toStr_x)
    ARTMAP_STEP(void, toStr_sigma_i)
    ARTMAP_STEP(void, toStr_sigma_k)
    ARTMAP_STEP(void, toStr)
#undef ARTMAP_STEP
    static void complementCode(artmap& n, const float* a) { n.complementCode(a); }
    static float cost(artmap& n, float x) { return n.cost(x); }
    static void growF2(artmap& n) { n.growF2(2.0f); }
    static void toStr_nodeJTSH(artmap& n, int j) { n.toStr_nodeJTSH(j); }
    static void toStr_nodeJdetails(artmap& n, int j) { n.toStr_nodeJdetails(j); }
    static void toStr_nodeJtauIj(artmap& n, int j) { n.toStr_nodeJtauIj(j); }
    static void toStr_nodeJtauJi(artmap& n, int j) { n.toStr_nodeJtauJi(j); }
};

#endif  // ARTMAP_TEST_ACCESS_H
