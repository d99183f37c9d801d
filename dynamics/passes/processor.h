// What the processor offers the vector routes of the passes, asked once, and the routes a
// pass offers this machine.
#ifndef ARTMAP_DYNAMICS_PASSES_PROCESSOR_H
#define ARTMAP_DYNAMICS_PASSES_PROCESSOR_H

#include <type_traits>
#include <vector>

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

// One implementation of a pass; every route gives the same bits as the plain loop.
template <class Pass>
struct Route {
    const char* name;
    Pass pass;
};

// The routes this machine can run, the plain loop first and the fastest last: the AVX2 one
// (null where it is not built) only where the processor has AVX2, the AVX-512 one (null
// where it is not built or the pass has none) only where it has AVX-512.
template <class Pass>
std::vector<Route<Pass>> machineRoutes(Pass plain, Pass avx2, Pass avx512 = {}) {
    std::vector<Route<Pass>> routes{{"plain", plain}};
    if (avx2 && processorHasAvx2()) routes.push_back({"avx2", avx2});
    if (avx512 && processorHasAvx512()) routes.push_back({"avx512", avx512});
    return routes;
}

}  // namespace artmap_dynamics

// The x86-64 route of a pass where it is built, an empty one (null) elsewhere.
#if ARTMAP_PASSES_X86
#define ARTMAP_X86_ROUTE(pass) pass
#else
#define ARTMAP_X86_ROUTE(pass) std::decay_t<decltype(pass)>{}
#endif

#endif  // ARTMAP_DYNAMICS_PASSES_PROCESSOR_H
