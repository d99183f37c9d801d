// The scan of the winner-take-all choice: the best eligible nodes, and the activation
// cleared for every committed node.
#ifndef ARTMAP_DYNAMICS_PASSES_WINNER_SCAN_H
#define ARTMAP_DYNAMICS_PASSES_WINNER_SCAN_H

#include "dynamics/passes/processor.h"

#include <cmath>
#include <vector>

namespace artmap_dynamics {

// The nodes' choice signals and eligibility flags, one entry per node; nonzero is eligible.
struct ScanNodes {
    const float* signal;
    const unsigned char* eligible;
    int nodes;  // C
};

// What the scan writes: y and Y of every node set to 0, and the tie list (room for `nodes`).
struct ScanOut {
    float* y;
    float* Y;
    int* ties;
};

// One step of the scan over node j, whose signal is t: a signal above the running best
// starts the list again, one within the tolerance of it (in double) joins the list. A NaN
// does neither. Returns the new length of the list.
inline int scanStep(int j, float t, float tolerance, float& best, int* ties, int tied) {
    if (t > best) {
        best = t;
        ties[0] = j;
        return 1;
    }
    if (std::fabs(static_cast<double>(t) - best) < tolerance) ties[tied++] = j;
    return tied;
}

// Why every route gives the plain scan's list: the vector routes scan in two passes. Let B be
// the largest eligible signal that exceeds -1, or -1 when none does (a NaN is never larger,
// so it never counts). The running best of the plain scan never falls, and a node resets the
// list only when its signal exceeds everything eligible before it (and -1). So:
//  - when B > -1, the last reset is at j*, the first eligible node whose signal equals B
//    (-0 and +0 are equal); from there the best is B, nothing exceeds it, and the list is
//    j* followed by the later eligible nodes with |T - B| < tolerance (in double). Nodes
//    before j*, within the tolerance or not, were dropped by a reset;
//  - when B = -1, nothing resets, and the list is every eligible node within the tolerance
//    of -1 (signals at or below -1 included), in index order.
// Either way the list depends only on the eligible nodes whose signal equals B or lies
// within the tolerance of it. The plain scan run over any subsequence of the eligible nodes
// that holds all of those has the same B, the same j* and the same list.
//
// The first pass finds B. The second runs the plain scan's own step over the eligible
// nodes whose signal is at least L = float(B - 2 * tolerance), a subsequence that holds all
// of them: a double difference |T - B| rounded once (relative error at most 2^-53) is below
// the tolerance only if the exact one is below twice it, so T > B - 2 * tolerance, and
// rounding to float is monotone, so T = float(T) >= float(B - 2 * tolerance) = L; and B
// itself is at least L. 2 * tolerance is exact (or infinite, and then every eligible
// non-NaN node is a candidate). A NaN fails the comparison with L, as it would fail the plain
// step. One pass that raised the bound as the best rose would cost a mispredicted branch at
// every new best and visit every node of a rising run of signals; two passes cost the same
// whatever the order of the nodes.
//
// The vector routes' second pass visits the candidates, the eligible nodes whose signal reaches
// a bound, as words of bits, node j + k at bit k of the word given with j, in index order.
// Candidates are few (the nodes tied or nearly tied with the best) and most often one:
// counting them first finds that one without a branch on where it lies, which changes from
// sample to sample. Only for more than one do the routes visit them again, with the steps.
struct CandidateCount {
    int count = 0;
    int last = 0;  // the first candidate of the last word that held any

    void operator()(int j, unsigned bits) {
        count += __builtin_popcount(bits);
        last = bits != 0 ? j + __builtin_ctz(bits) : last;
    }
    // The list of the plain scan over no candidate or a single one.
    int single(const float* signal, float tolerance, int* ties) const {
        float best = -1.0f;
        return count == 0 ? 0 : scanStep(last, signal[last], tolerance, best, ties, 0);
    }
};

// The plain scan's steps over the candidates visited.
struct CandidateSteps {
    const float* signal;
    float tolerance;
    int* ties;
    float best = -1.0f;
    int tied = 0;

    void operator()(int j, unsigned bits) {
        for (; bits != 0; bits &= bits - 1) {
            const int k = j + __builtin_ctz(bits);
            tied = scanStep(k, signal[k], tolerance, best, ties, tied);
        }
    }
};

// The nodes come by reference: a copy made for the call is written and read in pieces of other
// sizes, and a read that no single write covers waits until the writes reach the cache, which
// would hold back every address the scan computes from the node count.
using WinnerScanFn = int (*)(const ScanNodes& nodes, float tolerance, ScanOut out);
using WinnerScanRoute = Route<WinnerScanFn>;

// The routes this machine can run, the plain loop first and the fastest last.
std::vector<WinnerScanRoute> winnerScanRoutes();

// The route winnerScan takes for this call (see processor.h).
WinnerScanFn chosenWinnerScan();

// The plain loop: the exact meaning, and the route of machines without AVX2.
inline int winnerScan_plain(const ScanNodes& nodes, float tolerance, ScanOut out) {
    float best = -1.0f;
    int tied = 0;
    for (int j = 0; j < nodes.nodes; ++j) {
        if (nodes.eligible[j]) tied = scanStep(j, nodes.signal[j], tolerance, best, out.ties, tied);
        out.y[j] = 0.0f;
        out.Y[j] = 0.0f;
    }
    return tied;
}

// Eight nodes in the lanes of an AVX2 register; only where the processor has AVX2.
int winnerScan_avx2(const ScanNodes& nodes, float tolerance, ScanOut out);

// Sixteen nodes in the lanes of an AVX-512 register; only where the processor has AVX-512.
int winnerScan_avx512(const ScanNodes& nodes, float tolerance, ScanOut out);

// The eligible nodes in index order through scanStep, the running best starting at -1;
// the tie list it leaves is written to out.ties and its length returned. The tolerance is
// at least 0. Runs the route in force (processor.h): under a rounding mode other than to
// nearest, the plain loop. Fewer nodes than a register's lanes, for which a vector route
// would run its scalar tail only, take the plain loop in place.
inline int winnerScan(const ScanNodes& nodes, float tolerance, ScanOut out) {
    if (nodes.nodes < 8) return winnerScan_plain(nodes, tolerance, out);
    return chosenWinnerScan()(nodes, tolerance, out);
}

}  // namespace artmap_dynamics

#endif  // ARTMAP_DYNAMICS_PASSES_WINNER_SCAN_H
