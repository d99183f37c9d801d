// What the processor offers the vector routes, asked once.
#ifndef ARTMAP_DYNAMICS_PROCESSOR_H
#define ARTMAP_DYNAMICS_PROCESSOR_H

namespace artmap_dynamics {

#if ARTMAP_PASSES_AVX2
// The processor's word; it also covers the operating system saving the wide registers.
inline bool processorHasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

}  // namespace artmap_dynamics

#endif  // ARTMAP_DYNAMICS_PROCESSOR_H
