// The top-down pass with features in the lanes of AVX-512 registers.
//
// The AVX2 route's pass (top_down_pass.h gives why its lanes have the plain loop's bits, and
// why skipping a node with no positive term is exact), eight features to a
// register of doubles. A row's last group of eight features ends at its last feature and so
// may share features with the group before: both make the same sums of those, and store the
// same values (a masked load or store would not be forwarded from the stores just before or
// to the loads just after). Rows of fewer than eight features, other than four, and rows of
// four of fewer than sixteen nodes, take the AVX2 route.
#include "dynamics/passes/top_down_pass.h"

#include "dynamics/passes/x86/avx512_support.h"

#include <algorithm>
#include <cstddef>

namespace artmap_dynamics {

namespace {

constexpr int kGroupFeatures = 8;
// Sums at most this many groups of eight features at once: enough independent sums to
// cover the latency of one node's step, few enough to stay in registers.
constexpr int kMostGroups = 8;

// The thresholds among the 16 (or 8) from p that the activation y exceeds.
ARTMAP_AVX512 __mmask16 aboveSixteen(__m512 y, const float* p) {
    return _mm512_cmp_ps_mask(y, _mm512_loadu_ps(p), _CMP_GT_OQ);
}

ARTMAP_AVX512 __mmask16 aboveEight(__m512 y, const float* p) {
    return _mm256_cmp_ps_mask(_mm512_castps512_ps256(y), _mm256_loadu_ps(p), _CMP_GT_OQ);
}

// Whether some term Y - tau of the count >= 8 thresholds is positive (see the AVX2 route);
// the last compare ends at the last threshold.
ARTMAP_AVX512 bool addsSomething(float activation, const float* thresholds, int count) {
    const __m512 y = _mm512_set1_ps(activation);
    __mmask16 above = 0;
    int i = 0;
    for (; i + 16 <= count; i += 16) above |= aboveSixteen(y, thresholds + i);
    if (i < count)
        above |= count >= 16 ? aboveSixteen(y, thresholds + count - 16)
                             : aboveEight(y, thresholds) | aboveEight(y, thresholds + count - 8);
    return above != 0;
}

// One node's terms added to the sums where they are positive, each sum rounded to float:
// eight features, or four.
ARTMAP_AVX512 __m512d step(__m512d sum, __m512d y, __m512d tau) {
    const __m512d excess = _mm512_sub_pd(y, tau);
    const __mmask8 positive = _mm512_cmp_pd_mask(excess, _mm512_setzero_pd(), _CMP_GT_OQ);
    return _mm512_mask_mov_pd(sum, positive, _mm512_cvtps_pd(_mm512_cvtpd_ps(_mm512_add_pd(sum, excess))));
}

ARTMAP_AVX512 __m256d step(__m256d sum, __m256d y, __m256d tau) {
    const __m256d excess = _mm256_sub_pd(y, tau);
    const __mmask8 positive = _mm256_cmp_pd_mask(excess, _mm256_setzero_pd(), _CMP_GT_OQ);
    return _mm256_mask_mov_pd(sum, positive, _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(sum, excess))));
}

// Groups of eight features of every row: group g from feature first + 8g on, the last from
// feature last on (at most first + 8 (Groups - 1); below first when the groups before it
// end within eight features of the row's end).
template <int Groups>
ARTMAP_AVX512 void groups(const float* activation, SignalRows rows, int first, int last, float* sigma) {
    int start[Groups];
    for (int g = 0; g < Groups; ++g) start[g] = g + 1 < Groups ? first + kGroupFeatures * g : last;
    const int from = std::min(first, last);  // the features the groups cover: from to last + 7
    __m512d sum[Groups];
    for (int g = 0; g < Groups; ++g) sum[g] = _mm512_setzero_pd();
    const float* row = rows.thresholds;
    for (int j = 0; j < rows.nodes; ++j, row += rows.width) {
        if (!addsSomething(activation[j], row + from, last + kGroupFeatures - from)) continue;
        const __m512d y = _mm512_set1_pd(activation[j]);
        for (int g = 0; g < Groups; ++g) sum[g] = step(sum[g], y, _mm512_cvtps_pd(_mm256_loadu_ps(row + start[g])));
    }
    for (int g = 0; g < Groups; ++g) _mm256_storeu_ps(sigma + start[g], _mm512_cvtpd_ps(sum[g]));
}

// Node j's row of four added to the sums where it has a positive term.
ARTMAP_AVX512 __m256d addRowOfFour(__m256d sum, const float* activation, const float* thresholds, int j) {
    const __m128 row = _mm_loadu_ps(thresholds + static_cast<std::ptrdiff_t>(j) * 4);
    if (_mm_cmp_ps_mask(_mm_set1_ps(activation[j]), row, _CMP_GT_OQ) == 0) return sum;
    return step(sum, _mm256_set1_pd(activation[j]), _mm256_cvtps_pd(row));
}

// Rows of four features (M = 2): sixteen nodes' rows lie in four registers, and one test over
// them, with each node's activation spread over its row's lanes, finds the blocks where no
// term is positive; most are, and are skipped whole. The others, and the nodes past the last
// whole block, go node by node.
ARTMAP_AVX512 void rowsOfFour(const float* activation, SignalRows rows, float* sigma) {
    __m256d sum = _mm256_setzero_pd();
    int j = 0;
    for (; j + 16 <= rows.nodes; j += 16) {
        const __m512 y = _mm512_loadu_ps(activation + j);
        const float* block = rows.thresholds + static_cast<std::ptrdiff_t>(j) * 4;
        __mmask16 above = 0;
        for (int q = 0; q < 4; ++q) {
            // Nodes 4q to 4q + 3, each activation in its row's four lanes.
            const __m512i spread = _mm512_add_epi32(
                _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3), _mm512_set1_epi32(4 * q));
            above |= _mm512_cmp_ps_mask(_mm512_permutexvar_ps(spread, y), _mm512_loadu_ps(block + 16 * q), _CMP_GT_OQ);
        }
        if (above == 0) continue;
        for (int k = 0; k < 16; ++k) sum = addRowOfFour(sum, activation, rows.thresholds, j + k);
    }
    for (; j < rows.nodes; ++j) sum = addRowOfFour(sum, activation, rows.thresholds, j);
    _mm_storeu_ps(sigma, _mm256_cvtpd_ps(sum));
}

// Rows of eight features or more, in sweeps of at most kMostGroups groups. Kept out of line,
// so that a call the AVX2 route takes does not pay for its frame.
__attribute__((noinline)) ARTMAP_AVX512_TARGET void wideRows(const float* activation, SignalRows rows,
                                                             float* sigma) {
    constexpr int sweep = kGroupFeatures * kMostGroups;
    int first = 0;
    for (; rows.width - first >= sweep; first += sweep)
        groups<kMostGroups>(activation, rows, first, first + sweep - kGroupFeatures, sigma);
    if (first == rows.width) return;
    // The rest in groups of eight, the last ending at the row's end.
    const int last = rows.width - kGroupFeatures;
    switch ((rows.width - first + kGroupFeatures - 1) / kGroupFeatures) {
        case 8: groups<8>(activation, rows, first, last, sigma); break;
        case 7: groups<7>(activation, rows, first, last, sigma); break;
        case 6: groups<6>(activation, rows, first, last, sigma); break;
        case 5: groups<5>(activation, rows, first, last, sigma); break;
        case 4: groups<4>(activation, rows, first, last, sigma); break;
        case 3: groups<3>(activation, rows, first, last, sigma); break;
        case 2: groups<2>(activation, rows, first, last, sigma); break;
        default: groups<1>(activation, rows, first, last, sigma); break;
    }
}

}  // namespace

ARTMAP_AVX512_TARGET void positiveTopDown_avx512(const float* activation, SignalRows rows, float* sigma) {
    if (rows.width == 4 && rows.nodes >= 16) return rowsOfFour(activation, rows, sigma);
    if (rows.width < kGroupFeatures) return positiveTopDown_avx2(activation, rows, sigma);
    wideRows(activation, rows, sigma);
}

}  // namespace artmap_dynamics
