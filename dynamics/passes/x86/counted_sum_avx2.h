// Chains of rounded additions over nodes, t' = round(t + x) in node order, made at once for
// blocks of nodes instead of one step after another: counted in units of t's last place, as
// shares_pass.h gives. Included only by the AVX2 routes.
#ifndef ARTMAP_DYNAMICS_PASSES_X86_COUNTED_SUM_AVX2_H
#define ARTMAP_DYNAMICS_PASSES_X86_COUNTED_SUM_AVX2_H

#include "dynamics/passes/x86/avx2_support.h"

#include <cstdint>
#include <cstring>

namespace artmap_dynamics {

// The exponent of a positive normal double, and 2^e for e within the normal range.
inline int exponentOf(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return static_cast<int>(bits >> 52) - 1023;
}

inline double powerOfTwo(int e) {
    const std::uint64_t bits = static_cast<std::uint64_t>(e + 1023) << 52;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// The nodes of one counted block.
constexpr int kCountedNodes = 16;

// A sum of terms of one size enters a new binade each time it doubles, most often early on,
// where counting would keep being refused: the first nodes are left to the steps in order.
constexpr int kFirstSteppedNodes = 128;

// Marks the lanes of a negative or NaN term irregular; -0 leaves t as it is and passes.
ARTMAP_AVX2 void markNegative(__m256d term, __m256d& irregular) {
    irregular = _mm256_or_pd(irregular, _mm256_cmp_pd(term, _mm256_setzero_pd(), _CMP_NGE_UQ));
}

// What countBlocks took: the units, and whether it stopped at a lane that no count can take
// (a tie, a negative or NaN term) rather than at the end of the binade or of the nodes.
struct Counted {
    double units;
    bool irregular;
};

// Takes whole blocks from j on while the count stays below limit (2^24 for a float total,
// 2^53 for a double one), from count; units.of(j, irregular) gives the four numbers whose
// nearest integers are the d of the nodes from j on. Leaves j at the first node not taken.
template <class Units>
ARTMAP_AVX2 Counted countBlocks(const Units& units, int& j, int nodes, double count, double limit) {
    const __m256d zero = _mm256_setzero_pd();
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    const __m256d half = _mm256_set1_pd(0.5);
    const double room = limit - count;
    __m256d counted = zero;  // units taken so far, in four lanes
    double taken = 0.0;
    for (; j + kCountedNodes <= nodes; j += kCountedNodes) {
        __m256d irregular = zero, next = counted;
#pragma GCC unroll 4
        for (int r = 0; r < 4; ++r) {
            const __m256d scaled = units.of(j + 4 * r, irregular);
            const __m256d nearest = _mm256_round_pd(scaled, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
            // Exact: the two lie within a factor of two, or nearest is 0, or scaled is whole.
            const __m256d offset = _mm256_and_pd(_mm256_sub_pd(scaled, nearest), magnitude);
            irregular = _mm256_or_pd(irregular, _mm256_cmp_pd(offset, half, _CMP_EQ_OQ));
            next = _mm256_add_pd(next, nearest);
        }
        if (_mm256_movemask_pd(irregular) != 0) return {taken, true};
        alignas(32) double lanes[4];
        _mm256_store_pd(lanes, next);
        const double sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
        if (!(sum < room)) break;
        counted = next;
        taken = sum;
    }
    return {taken, false};
}

}  // namespace artmap_dynamics

#endif  // ARTMAP_DYNAMICS_PASSES_X86_COUNTED_SUM_AVX2_H
