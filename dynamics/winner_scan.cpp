#include "dynamics/winner_scan.h"

#include <algorithm>

namespace artmap_dynamics {

int winnerScan_plain(ScanNodes nodes, float tolerance, ScanOut out) {
    float best = -1.0f;
    int tied = 0;
    for (int j = 0; j < nodes.nodes; ++j)
        if (nodes.eligible[j]) tied = scanStep(j, nodes.signal[j], tolerance, best, out.ties, tied);
    std::fill_n(out.y, nodes.nodes, 0.0f);
    std::fill_n(out.Y, nodes.nodes, 0.0f);
    return tied;
}

std::vector<WinnerScanRoute> winnerScanRoutes() {
    return machineRoutes(winnerScan_plain, ARTMAP_AVX2_ROUTE(winnerScan_avx2));
}

int winnerScan(ScanNodes nodes, float tolerance, ScanOut out) {
    static const WinnerScanFn chosen = winnerScanRoutes().back().pass;
    return chosen(nodes, tolerance, out);
}

}  // namespace artmap_dynamics
