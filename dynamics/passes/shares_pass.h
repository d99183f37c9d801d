// The passes of distributed activation over every node: the increased-gradient shares
// and their normalisation.
#ifndef ARTMAP_DYNAMICS_PASSES_SHARES_PASS_H
#define ARTMAP_DYNAMICS_PASSES_SHARES_PASS_H

#include "dynamics/passes/processor.h"

#include <vector>

namespace artmap_dynamics {

// The nodes' choice signals T and eligibility flags, and the constants of their costs.
struct CostInputs {
    const float* signal;
    const unsigned char* eligible;
    int nodes;
    double largestSignal;  // (2 - alpha) M: a node's cost is largestSignal - T in double
    double power;          // p
};

// pointBox[j] = whether node j is eligible with float(cost_j) below the tolerance: a box
// holding the input. Returns how many there are.
int pointBoxes(CostInputs in, float tolerance, unsigned char* pointBox);

// Writes powered[j] = cost_j^p for each eligible node j (other entries are left unspecified)
// and returns the float total of 1 / powered[j] over them, rounded to float after every
// addition in node order.
float inverseCostTotal(CostInputs in, double* powered);

// y[j] = float(1 / (powered[j] * total)) for the eligible nodes, 0 for the others.
void costShares(const unsigned char* eligible, const double* powered, float total, int nodes, float* y);

// The double sum of weight_j * y[j] in node order, where weight_j is counts[j], or 1 when
// counts is null.
double weightedSum(const float* y, const float* counts, int nodes);

// Y[j] = float((weight_j * y[j]) * scale).
void scaleActivation(const float* y, const float* counts, double scale, int nodes, float* Y);

// Y[j] = float((weight_j * y[j]) * (1 / weightedSum(y, counts, nodes))).
void normaliseActivation(const float* y, const float* counts, int nodes, float* Y);

// Why every route gives these bits. Each node's cost, share and scaled activation is formed in
// lanes with the plain loops' operations, so lanes give their bits. The two sums over the
// nodes, chains of rounded additions t' = round(t + x) in node order, are where order matters:
// the vector routes make them in steps where they must, and count them in blocks of nodes where
// they can. While t stays in one binade [2^e, 2^(e + 1)) it is a whole number of units u of its
// last place, and each step adds a whole number d of them that depends on x alone: the number
// x/u rounded to the nearest integer (after a first, finer rounding where the step rounds
// twice). Where that number lies halfway between two integers, the step would go by the parity
// of t instead; such a block is left to the steps in order. The d of a block add up exactly,
// and the block is taken when every x >= 0 (t only grows) and t plus all of them stays below
// 2^(e + 1), a count below `limit`: every t of the block then lies in the binade, where d is
// right. Were one sum t + x to reach 2^(e + 1), its rounded d would too, and the block is
// refused. The counting rests on every step rounding to nearest, the mode under which alone the
// vector routes run.
//
// The counts are whole doubles, whose sums are exact below 2^53; a sum that rounds lies at or
// above 2^53, rounding being monotonic, and so above the room.

// One machine's implementation of the first five; every one gives the plain loops' bits.
struct SharePasses {
    int (*pointBoxes)(CostInputs in, float tolerance, unsigned char* pointBox);
    float (*inverseCostTotal)(CostInputs in, double* powered);
    void (*costShares)(const unsigned char* eligible, const double* powered, float total, int nodes, float* y);
    double (*weightedSum)(const float* y, const float* counts, int nodes);
    void (*scaleActivation)(const float* y, const float* counts, double scale, int nodes, float* Y);

    // normaliseActivation by this implementation's sum and scale.
    void normaliseActivation(const float* y, const float* counts, int nodes, float* Y) const {
        scaleActivation(y, counts, 1.0 / weightedSum(y, counts, nodes), nodes, Y);
    }

    explicit operator bool() const { return pointBoxes != nullptr; }
};
using SharesRoute = Route<SharePasses>;

// The routes this machine can run, the plain loops first and the fastest last. The passes
// above run the route in force (processor.h): under a rounding mode other than to nearest,
// the plain loops.
std::vector<SharesRoute> sharesRoutes();

// The plain loops: the exact meaning, and the route of machines without AVX2.
extern const SharePasses sharePasses_plain;

// Nodes in the lanes of AVX2 registers; only where the processor has AVX2.
extern const SharePasses sharePasses_avx2;

// Nodes in the lanes of AVX-512 registers, where the sums are counted (their steps in order
// are AVX2); only where the processor has AVX-512.
extern const SharePasses sharePasses_avx512;

}  // namespace artmap_dynamics

#endif  // ARTMAP_DYNAMICS_PASSES_SHARES_PASS_H
