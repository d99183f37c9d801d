#include "dynamics/passes/winner_scan.h"

namespace artmap_dynamics {

std::vector<WinnerScanRoute> winnerScanRoutes() {
    return machineRoutes(winnerScan_plain, ARTMAP_X86_ROUTE(winnerScan_avx2), ARTMAP_X86_ROUTE(winnerScan_avx512));
}

WinnerScanFn fastestWinnerScan() {
    static const WinnerScanFn chosen = winnerScanRoutes().back().pass;
    return chosen;
}

}  // namespace artmap_dynamics
