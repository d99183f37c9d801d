// The host's control of the passes' route. Built with the library's own sources: the tests and
// benchmarks that link the passes on their own force their own copy's route directly.
#include <artmap.h>

#include "dynamics/passes/processor.h"

void artmap::setRoute(const std::string& name) {
    using namespace artmap_dynamics;
    const int route = routeNamed(name);
    if (route < 0)
        throw MsgException("artmap::setRoute() - no such route; the routes are plain, avx2, avx512 and fastest (" +
                           name + ")");
    if (!machineRuns(route)) {
        std::string runs;
        for (int r = 0; r < kFastestRoute; ++r)
            if (machineRuns(r)) runs += std::string(runs.empty() ? "" : ", ") + kRouteNames[r];
        throw MsgException("artmap::setRoute() - this processor or build lacks the route; it runs " + runs + " (" +
                           name + ")");
    }
    routeInForce.store(route, std::memory_order_relaxed);
}

std::string artmap::getRoute() { return artmap_dynamics::kRouteNames[artmap_dynamics::routeInForce.load()]; }
