#include "dynamics/winner_scan.h"

namespace artmap_dynamics {

int winnerScan_plain(ScanNodes nodes, float tolerance, ScanOut out) {
    float best = -1.0f;
    int tied = 0;
    for (int j = 0; j < nodes.nodes; ++j) {
        if (nodes.eligible[j]) tied = scanStep(j, nodes.signal[j], tolerance, best, out.ties, tied);
        out.y[j] = 0.0f;
        out.Y[j] = 0.0f;
    }
    return tied;
}

std::vector<WinnerScanRoute> winnerScanRoutes() {
    return machineRoutes(winnerScan_plain, ARTMAP_AVX2_ROUTE(winnerScan_avx2));
}

int winnerScan(ScanNodes nodes, float tolerance, ScanOut out) {
    static const WinnerScanFn chosen = winnerScanRoutes().back().pass;
    // Fewer nodes than a register's lanes: the vector route would run its scalar tails only.
    return (nodes.nodes < 8 ? winnerScan_plain : chosen)(nodes, tolerance, out);
}

}  // namespace artmap_dynamics
