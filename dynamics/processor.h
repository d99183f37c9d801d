// What the processor offers the vector routes of the passes, asked once, and the routes a
// pass offers this machine.
#ifndef ARTMAP_DYNAMICS_PROCESSOR_H
#define ARTMAP_DYNAMICS_PROCESSOR_H

#include <type_traits>
#include <vector>

namespace artmap_dynamics {

// The processor's word; it also covers the operating system saving the wide registers.
inline bool processorHasAvx2() {
#if ARTMAP_PASSES_AVX2
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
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

// The routes this machine can run, the plain loop first: the AVX2 one (null where it is
// not built) only where the processor has AVX2.
template <class Pass>
std::vector<Route<Pass>> machineRoutes(Pass plain, Pass avx2) {
    std::vector<Route<Pass>> routes{{"plain", plain}};
    if (avx2 && processorHasAvx2()) routes.push_back({"avx2", avx2});
    return routes;
}

}  // namespace artmap_dynamics

// The AVX2 route of a pass where it is built, an empty one (null) elsewhere.
#if ARTMAP_PASSES_AVX2
#define ARTMAP_AVX2_ROUTE(pass) pass
#else
#define ARTMAP_AVX2_ROUTE(pass) std::decay_t<decltype(pass)>{}
#endif

#endif  // ARTMAP_DYNAMICS_PROCESSOR_H
