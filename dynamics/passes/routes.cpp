/*
 * Translates route names to RouteName numbers and says which of them can run here.
 */
#include "dynamics/passes/processor.h"

namespace artmap_dynamics {

int routeNamed(const std::string& name) {
    // No name means no limit.
    if (name.empty()) return kFastestRoute;
    for (int route = 0; route < kRouteCount; ++route)
        if (name == kRouteNames[route]) return route;
    return -1;
}

bool machineRuns(int route) {
    switch (route) {
        case kPlainRoute:
        // Runs everywhere, since it falls back to the plain loop.
        case kFastestRoute: return true;
        case kAvx2Route: return processorHasAvx2();
        case kAvx512Route: return processorHasAvx512();
        default: return false;
    }
}

}  // namespace artmap_dynamics
