// The scan of the winner-take-all choice: the best eligible nodes, and the activation
// cleared for every committed node.
#ifndef ARTMAP_DYNAMICS_WINNER_SCAN_H
#define ARTMAP_DYNAMICS_WINNER_SCAN_H

#include "dynamics/processor.h"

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

using WinnerScanFn = int (*)(ScanNodes nodes, float tolerance, ScanOut out);
using WinnerScanRoute = Route<WinnerScanFn>;

// The routes this machine can run, the plain loop first; winnerScan takes the last.
std::vector<WinnerScanRoute> winnerScanRoutes();

// The last of them, chosen on the first call.
WinnerScanFn fastestWinnerScan();

// The plain loop: the exact meaning, and the route of machines without AVX2.
inline int winnerScan_plain(ScanNodes nodes, float tolerance, ScanOut out) {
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
int winnerScan_avx2(ScanNodes nodes, float tolerance, ScanOut out);

// The eligible nodes in index order through scanStep, the running best starting at -1;
// the tie list it leaves is written to out.ties and its length returned. The tolerance is
// at least 0. Runs the fastest route of this machine; fewer nodes than a register's lanes,
// for which a vector route would run its scalar tail only, take the plain loop in place.
inline int winnerScan(ScanNodes nodes, float tolerance, ScanOut out) {
    if (nodes.nodes < 8) return winnerScan_plain(nodes, tolerance, out);
    return fastestWinnerScan()(nodes, tolerance, out);
}

}  // namespace artmap_dynamics

#endif  // ARTMAP_DYNAMICS_WINNER_SCAN_H
