/*
 * Chooses the winner scan's implementation from a table resolved at load.
 */
#include "dynamics/passes/winner_scan.h"

namespace artmap_dynamics {

namespace {
RouteTable<WinnerScanFn> routes(winnerScan_plain);
[[maybe_unused]] const bool resolved =
    routes.resolve(ARTMAP_X86_ROUTE(winnerScan_avx2), ARTMAP_X86_ROUTE(winnerScan_avx512));
}  // namespace

std::vector<WinnerScanRoute> winnerScanRoutes() { return routes.machine(); }

// A copy of the pointer, unaffected by later route changes.
WinnerScanFn chosenWinnerScan() { return routes.chosen(); }

}  // namespace artmap_dynamics
