// The class sums of the gathered routes: each class's activations gathered apart into a run of
// its own, in node order, then summed. Included only by the gathered routes' files.
#ifndef ARTMAP_DYNAMICS_PASSES_X86_CLASS_RUNS_H
#define ARTMAP_DYNAMICS_PASSES_X86_CLASS_RUNS_H

#include <algorithm>

namespace artmap_dynamics {

// Places the runs of the classes one after another in scratch, each with room for `room`
// floats past its last node, where a gathering register is stored whole.
template <int Classes>
void placeRuns(float* scratch, const int (&count)[Classes], int room, float* (&run)[Classes]) {
    for (int k = 0; k < Classes; ++k) {
        run[k] = scratch;
        scratch += count[k] + room;
    }
}

// Each run's float sum from 0 in order, one addition rounded after another: the plain loop's
// additions for that class, in its order. The chains go side by side while every class has
// nodes left, then each on its own.
template <int Classes>
void sumRuns(float* const (&run)[Classes], const int (&count)[Classes], float* sums) {
    const int shortest = *std::min_element(count, count + Classes);
    float sum[Classes];
    for (int k = 0; k < Classes; ++k) sum[k] = 0.0f;
    for (int i = 0; i < shortest; ++i)
        for (int k = 0; k < Classes; ++k) sum[k] += run[k][i];
    for (int k = 0; k < Classes; ++k) {
        for (int i = shortest; i < count[k]; ++i) sum[k] += run[k][i];
        sums[k] = sum[k];
    }
}

}  // namespace artmap_dynamics

#endif  // ARTMAP_DYNAMICS_PASSES_X86_CLASS_RUNS_H
