// countBlocks of counted_sum_avx2.h in the lanes of AVX-512 registers: the same blocks, each
// counted in two registers of eight nodes. Included only by the AVX-512 routes.
#ifndef ARTMAP_DYNAMICS_PASSES_X86_COUNTED_SUM_AVX512_H
#define ARTMAP_DYNAMICS_PASSES_X86_COUNTED_SUM_AVX512_H

#include "dynamics/passes/x86/avx512_support.h"
#include "dynamics/passes/x86/counted_sum_avx2.h"

namespace artmap_dynamics {

// Keeps the lowest of the terms: a negative one is irregular. -0 leaves t as it is and passes.
ARTMAP_AVX512 void keepLowest(__m512d term, __m512d& lowest) { lowest = _mm512_min_pd(lowest, term); }

// As countBlocks, with units.of(j, lowest) giving the eight numbers of the nodes from j on (and
// keeping the lowest term). A NaN term is not irregular here: it makes the block's total NaN,
// which no room takes, so the block is refused as at the end of a binade.
template <class Units>
ARTMAP_AVX512 Counted countWideBlocks(const Units& units, int& j, int nodes, double count, double limit) {
    const __m512d zero = _mm512_setzero_pd();
    const __m512d half = _mm512_set1_pd(0.5);
    const double room = limit - count;
    __m512d counted = _mm512_setzero_pd();  // units taken so far, in eight lanes
    double taken = 0.0;
    for (; j + kCountedNodes <= nodes; j += kCountedNodes) {
        __m512d lowest = zero, farthest = zero;
        __m512d next = counted;
        for (int r = 0; r < kCountedNodes / 8; ++r) {
            const __m512d scaled = units.of(j + 8 * r, lowest);
            const __m512d nearest = _mm512_roundscale_pd(scaled, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
            // Exact: the two lie within a factor of two, or nearest is 0, or scaled is whole.
            farthest = _mm512_max_pd(farthest, _mm512_abs_pd(_mm512_sub_pd(scaled, nearest)));
            next = _mm512_add_pd(next, nearest);
        }
        if ((_mm512_cmp_pd_mask(farthest, half, _CMP_EQ_OQ) | _mm512_cmp_pd_mask(lowest, zero, _CMP_LT_OQ)) != 0)
            return {taken, true};
        // Whole numbers below 2^53: any order of the additions is exact.
        const double sum = _mm512_reduce_add_pd(next);
        if (!(sum < room)) break;
        counted = next;
        taken = sum;
    }
    return {taken, false};
}

}  // namespace artmap_dynamics

#endif  // ARTMAP_DYNAMICS_PASSES_X86_COUNTED_SUM_AVX512_H
