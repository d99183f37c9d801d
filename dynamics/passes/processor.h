// The routes of the passes: what the processor offers their vector routes, asked once; the
// route a host may force; and the choice each pass's dispatcher makes among its routes.
//
// Every route of a pass gives the plain loop's bits under round-to-nearest, the mode the
// vector routes' arguments rest on. The plain loops are compiled to SSE2's scalar operations
// on x86-64, which round as MXCSR says (fesetround sets it): in any other mode a dispatcher
// takes the plain loop, the meaning, each of whose operations then rounds in that mode.
#ifndef ARTMAP_DYNAMICS_PASSES_PROCESSOR_H
#define ARTMAP_DYNAMICS_PASSES_PROCESSOR_H

#include <atomic>
#include <string>
#include <type_traits>
#include <vector>

#if ARTMAP_PASSES_X86
#include <xmmintrin.h>
#endif

namespace artmap_dynamics {

// The processor's word; it also covers the operating system saving the wide registers.
inline bool processorHasAvx2() {
#if ARTMAP_PASSES_X86
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

// The AVX-512 subsets the 512-bit routes use: foundation, 256-bit forms (VL), byte and word
// masks (BW) and the 256-bit halves (DQ); and VBMI2, which they do not use but which the first
// processors with AVX-512 (Skylake-SP, Cascade Lake) lack: those lower the core's clock while
// 512-bit instructions run, which would slow the host's own code around each call.
inline bool processorHasAvx512() {
#if ARTMAP_PASSES_X86
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512vbmi2");
    }();
    return has;
#else
    return false;
#endif
}

// The routes by name, slowest first. A pass with no route of a name takes the fastest one
// below it there (the plain loop at worst); "fastest" is no limit.
enum RouteName : int { kPlainRoute, kAvx2Route, kAvx512Route, kFastestRoute };
constexpr const char* kRouteNames[] = {"plain", "avx2", "avx512", "fastest"};
constexpr int kRouteCount = 4;

// The route of that name, or -1 for a name that is none.
int routeNamed(const std::string& name);

// Whether this processor and build run the route: AVX2 and AVX-512 need both.
bool machineRuns(int route);

// The fastest route the dispatchers may take, one of RouteName; one per process (and per
// binary that links the passes). Read at every dispatch: a change holds from the next pass.
inline std::atomic<int> routeInForce{kFastestRoute};

// Whether SSE's arithmetic rounds to nearest, as MXCSR's two rounding bits say: read inline,
// a few cycles per pass. Where no vector route is built every route is the plain loop.
inline bool roundsToNearest() {
#if ARTMAP_PASSES_X86
    return (_mm_getcsr() & _MM_ROUND_MASK) == _MM_ROUND_NEAREST;
#else
    return true;
#endif
}

// One implementation of a pass; every route gives the same bits as the plain loop.
template <class Pass>
struct Route {
    const char* name;
    Pass pass;
};

// The route a pass's dispatcher takes under each name. A namespace-scope table is constant-
// initialised to the plain loop under every name, so that a call made before the library's
// dynamic initialisation still gives its bits, and is resolved once as the library loads: the
// dispatch is a load, with no guard of a first call.
template <class Pass>
class RouteTable {
public:
    constexpr explicit RouteTable(Pass plain) : byName{plain, plain, plain, plain}, machineHas{true, false, false} {}

    // Takes the AVX2 route (null where it is not built) where the processor has AVX2, the
    // AVX-512 one (null where it is not built or the pass has none) where it has AVX-512; each
    // name then takes the fastest route this machine runs up to it. True, for an initialiser.
    bool resolve(Pass avx2, Pass avx512 = {}) {
        machineHas[kAvx2Route] = avx2 && processorHasAvx2();
        machineHas[kAvx512Route] = avx512 && processorHasAvx512();
        if (machineHas[kAvx2Route]) byName[kAvx2Route] = avx2;
        byName[kAvx512Route] = machineHas[kAvx512Route] ? avx512 : byName[kAvx2Route];
        byName[kFastestRoute] = byName[kAvx512Route];
        return true;
    }

    // The routes this machine runs, the plain loop first and the fastest last.
    std::vector<Route<Pass>> machine() const {
        std::vector<Route<Pass>> routes;
        for (int route = kPlainRoute; route < kFastestRoute; ++route)
            if (machineHas[route]) routes.push_back({kRouteNames[route], byName[route]});
        return routes;
    }

    // The route in force, or the plain loop where the rounding mode is not to nearest.
    const Pass& chosen() const {
        return byName[roundsToNearest() ? routeInForce.load(std::memory_order_relaxed) : kPlainRoute];
    }

private:
    Pass byName[kRouteCount];
    bool machineHas[kFastestRoute];
};

}  // namespace artmap_dynamics

// The x86-64 route of a pass where it is built, an empty one (null) elsewhere.
#if ARTMAP_PASSES_X86
#define ARTMAP_X86_ROUTE(pass) pass
#else
#define ARTMAP_X86_ROUTE(pass) std::decay_t<decltype(pass)>{}
#endif

#endif  // ARTMAP_DYNAMICS_PASSES_PROCESSOR_H
