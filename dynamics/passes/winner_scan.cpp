#include "dynamics/passes/winner_scan.h"

namespace artmap_dynamics {

namespace {
const PassRoutes<WinnerScanFn>& routes() {
    static const PassRoutes<WinnerScanFn> routes(winnerScan_plain, ARTMAP_X86_ROUTE(winnerScan_avx2),
                                                 ARTMAP_X86_ROUTE(winnerScan_avx512));
    return routes;
}
}  // namespace

std::vector<WinnerScanRoute> winnerScanRoutes() { return routes().machine(); }

WinnerScanFn chosenWinnerScan() { return routes().chosen(); }

}  // namespace artmap_dynamics
