// The test cycle's passes for a block of rows at once, one row in each vector lane, for scoring
// a batch: the signal pass with the winner-take-all choice, or with the distributed activation,
// top-down signal and class sums. Their plain twin is the single-row cycle, row by row: a route
// gives a row's result only where it is that cycle's, bit for bit, and leaves every other row
// to it.
#ifndef ARTMAP_DYNAMICS_PASSES_BLOCK_PASSES_H
#define ARTMAP_DYNAMICS_PASSES_BLOCK_PASSES_H

#include "dynamics/passes/processor.h"
#include "dynamics/passes/signal_pass.h"

#include <vector>

namespace artmap_dynamics {

// Rows in a block; a block of fewer rows takes groups of eight of them.
constexpr int kBlockRows = 64;
constexpr int kBlockGroup = 8;

// Per-node quantities that do not depend on the input, computed once per batch.
struct BlockChoiceNodes {
    // H_j as the signal pass sums it, times the choice weight, in double: the first term of T_j.
    std::vector<double> weightedSize;
    // Whether 1 - tau is a float for every threshold of node j's row (the float test of
    // signal_pass.h), so that its match sum may run in float lanes.
    std::vector<unsigned char> floatExact;

    BlockChoiceNodes(SignalRows rows, double choiceWeight);
};

// What a route reads: the rows of thresholds, the per-node quantities and the eligibility
// threshold of the signal pass.
struct BlockChoiceInputs {
    SignalRows rows;
    const double* weightedSize;
    const unsigned char* floatExact;
    float threshold;
};

// A row's outcome: its winner, or one of these.
constexpr int kNoEligibleNode = -1;  // no node is eligible: the cycle answers all 1
constexpr int kRowUnsettled = -2;    // more than one node may be on the scan's list: the cycle decides

// For each of the groups * 8 rows of `block` (feature i of row r at i * kBlockRows + r; groups
// 1 to 8), winners[r] = the single node of the winner scan's list after the signal pass, or one of the
// outcomes above. Each lane computes its row's S_j, T_j and eligibility as the signal pass
// does, feature by feature in feature order with every partial sum rounded to float: in float
// lanes for a float-exact node (exact for the reason signal_pass.h gives), in double lanes
// rounded to float after every addition elsewhere; T_j = float(weightedSize_j + S_j) in
// double, and H_j is the same for every row. Then the lane keeps, over the eligible nodes in
// index order, the largest signal B, the first node j* reaching it (a strictly larger one
// replaces it) and the largest signal B2 of the other eligible nodes. By winner_scan.h every
// node of the scan's list after j* is eligible with a signal at least float(B - 2 * tolerance);
// when B2 is below that, the list is j* alone and the choice draws nothing. A row with a
// larger B2 is unsettled; so may be one whose B lies within twice the tolerance of the
// threshold. The threshold is at least 0 (the test cycle's is M), so every eligible signal
// exceeds the scan's starting -1. A NaN signal is never eligible. A route may
// compute rows past groups * 8, up to kBlockRows: block and winners hold kBlockRows rows.
using BlockChoiceFn = void (*)(const float* block, int groups, const BlockChoiceInputs& nodes, float tolerance,
                               int* winners);

// Entries of a row of signals of a block: the nodes, and room for a last group of eight.
inline int signalStride(int nodes) { return (nodes + 7) / 8 * 8; }

// What the signals pass writes for each row r of a block, each of kBlockRows rows; the entries
// of a row past the nodes are left unspecified.
struct BlockSignals {
    float* signals;           // T_j of row r at r * signalStride(nodes) + j
    unsigned char* eligible;  // whether T_j >= threshold, at the same place
    int* counts;              // counts[r]: the eligible nodes of row r
};

// The signals alone, for the distributed cycles: T_j formed as above, for the rows of `groups`
// (and perhaps more, up to kBlockRows), their eligibility and its count.
using BlockSignalsFn = void (*)(const float* block, int groups, const BlockChoiceInputs& nodes,
                                const BlockSignals& out);

// The least double b with float(c) < tolerance exactly where c < b, for every double c: the
// point box test made in double.
double pointBoxBound(float tolerance);

// The distributed activation's constants: a node's cost is largestSignal - T in double, its
// weight counts[j] (1 where counts is null); the power p is 1.
struct BlockShareInputs {
    double largestSignal;
    const float* counts;
    float tolerance;
};

// The F1 signal and the class sums of a block's rows from their activation, where asked for:
// sigma_i = the float sum of max(0, Y_j - tau_ji) (in double) over the nodes in node order, as
// F1signal_distrib forms it, and classSums_k = the float sum of Y_j over the nodes of class k
// in node order, as prediction_distrib forms it without map weights. Feature i of row r at
// sigma[i * kBlockRows + r], class k's at classSums[k * kBlockRows + r].
struct BlockOutputs {
    SignalRows topDown;           // the top-down thresholds
    const float* lowestThreshold;  // node j's least top-down threshold (lowestThresholds)
    const int* nodeClass;
    int classes;
    float* sigma;  // null: none of these
    float* classSums;
};

// Per node, the least of its row of thresholds, NaN passed over (infinity where all are NaN),
// computed once per batch: a row whose Y_j is at most node j's gives it no term of the F1 signal.
std::vector<float> lowestThresholds(SignalRows rows);

// What the activation pass writes for each row r of a block, each of kBlockRows rows.
struct BlockActivation {
    float* activation;       // Y_j of row r at r * signalStride(nodes) + j, where settled (null: not stored)
    unsigned char* settled;  // settled[r]: Y of row r is CAM_distrib's
    int* counts;             // counts[r]: the eligible nodes of row r
    float* scratch;          // kBlockRows * nodes floats the pass may overwrite
    BlockOutputs outputs;    // and from Y, where settled
};

// The distributed activation of p = 1 for the rows of `groups`, after the signals as above:
// each lane forms its row's point boxes, the float total of 1 / cost over the eligible nodes
// in node order, the shares float(1 / (cost * total)), their weighted double sum in node order
// and Y_j = float((weight_j * y_j) * (1 / sum)), with the plain passes' operations
// (shares_pass.h) in the same order. A row is settled where it has eligible nodes, no point
// box and a total in (0, inf), the case where CAM_distrib forms Y so; any other row is left to
// the single-row cycle.
using BlockActivationFn = void (*)(const float* block, int groups, const BlockChoiceInputs& nodes,
                                   const BlockShareInputs& shares, const BlockActivation& out);

// One machine's block passes.
struct BlockPasses {
    BlockChoiceFn choose = nullptr;
    BlockSignalsFn signals = nullptr;
    BlockActivationFn activation = nullptr;
    explicit operator bool() const { return choose != nullptr; }
};

// Eight rows per AVX2 register. Built on x86-64 only, and to be called only where the
// processor has AVX2: reach them through chosenBlockPasses().
extern const BlockPasses blockPasses_avx2;

// Sixteen rows per AVX-512 register. Built on x86-64 only, and to be called only where the
// processor has AVX-512: reach them through chosenBlockPasses().
extern const BlockPasses blockPasses_avx512;

// The vector routes this machine runs, the fastest last (the plain route has no block passes).
std::vector<Route<BlockPasses>> blockRoutes();

// The route in force (processor.h), or none (false) where it is the plain one, the rounding
// mode is not to nearest, or the machine has no vector route: then every row takes the
// single-row cycle.
const BlockPasses& chosenBlockPasses();

}  // namespace artmap_dynamics

#endif  // ARTMAP_DYNAMICS_PASSES_BLOCK_PASSES_H
