// The top-down pass with features in the lanes of AVX-512 registers.
//
// The AVX2 route's pass (top_down_pass_avx2.cpp gives why its lanes have the plain loop's
// bits, and why skipping a node with no positive term is exact), eight features to a
// register of doubles. A row's last features are read under a mask; their lanes are summed
// but never stored.
#include "dynamics/top_down_pass.h"

#include "dynamics/avx512_support.h"

#include <algorithm>
#include <cstddef>

namespace artmap_dynamics {

namespace {

constexpr int kGroupFeatures = 8;
// Sums at most this many groups of eight features at once: enough independent sums to
// cover the latency of one node's step, few enough to stay in registers.
constexpr int kMostGroups = 8;

ARTMAP_AVX512 __mmask8 firstFeatures(int count) { return static_cast<__mmask8>(firstLanes(count)); }

// Whether some term Y - tau of the count thresholds is positive (see the AVX2 route).
ARTMAP_AVX512 bool addsSomething(float activation, const float* thresholds, int count) {
    const __m512 y = _mm512_set1_ps(activation);
    __mmask16 above = 0;
    int i = 0;
    for (; i + 16 <= count; i += 16) above |= _mm512_cmp_ps_mask(y, _mm512_loadu_ps(thresholds + i), _CMP_GT_OQ);
    if (i < count) {
        const __mmask16 rest = firstLanes(count - i);
        above |= _mm512_mask_cmp_ps_mask(rest, y, _mm512_maskz_loadu_ps(rest, thresholds + i), _CMP_GT_OQ);
    }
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

// Features first to first + 8 * (Groups - 1) + lastFeatures - 1 of every row.
template <int Groups>
ARTMAP_AVX512 void groups(const float* activation, SignalRows rows, int first, int lastFeatures, float* sigma) {
    const int count = kGroupFeatures * (Groups - 1) + lastFeatures;
    __m512d sum[Groups];
    for (int g = 0; g < Groups; ++g) sum[g] = _mm512_setzero_pd();
    const float* row = rows.thresholds + first;
    for (int j = 0; j < rows.nodes; ++j, row += rows.width) {
        if (!addsSomething(activation[j], row, count)) continue;
        const __m512d y = _mm512_set1_pd(activation[j]);
        for (int g = 0; g < Groups; ++g) {
            const __mmask8 features = firstFeatures(g + 1 < Groups ? kGroupFeatures : lastFeatures);
            const __m512d tau = _mm512_cvtps_pd(_mm256_maskz_loadu_ps(features, row + kGroupFeatures * g));
            sum[g] = step(sum[g], y, tau);
        }
    }
    for (int g = 0; g < Groups; ++g) {
        const __mmask8 features = firstFeatures(g + 1 < Groups ? kGroupFeatures : lastFeatures);
        _mm256_mask_storeu_ps(sigma + first + kGroupFeatures * g, features, _mm512_cvtpd_ps(sum[g]));
    }
}

// Rows of four features (M = 2): sixteen nodes' rows lie in four registers, and one test over
// them, with each node's activation spread over its row's lanes, finds the blocks where no
// term is positive; most are, and are skipped whole. The others go node by node. Lanes past
// the last node read activations and thresholds of +0, which give no positive term.
ARTMAP_AVX512 void rowsOfFour(const float* activation, SignalRows rows, float* sigma) {
    __m256d sum = _mm256_setzero_pd();
    for (int j = 0; j < rows.nodes; j += 16) {
        const int lanes = std::min(16, rows.nodes - j);
        const __m512 y = _mm512_maskz_loadu_ps(firstLanes(lanes), activation + j);
        const float* block = rows.thresholds + static_cast<std::ptrdiff_t>(j) * 4;
        __mmask16 above = 0;
        for (int q = 0; q < 4; ++q) {
            // Nodes 4q to 4q + 3, each activation in its row's four lanes.
            const __m512i spread = _mm512_add_epi32(
                _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3), _mm512_set1_epi32(4 * q));
            const __mmask16 floats = firstLanes(std::clamp(4 * lanes - 16 * q, 0, 16));
            above |= _mm512_cmp_ps_mask(_mm512_permutexvar_ps(spread, y), _mm512_maskz_loadu_ps(floats, block + 16 * q),
                                        _CMP_GT_OQ);
        }
        if (above == 0) continue;
        for (int k = 0; k < lanes; ++k) {
            const float* row = block + 4 * k;
            if (!addsSomething(activation[j + k], row, 4)) continue;
            sum = step(sum, _mm256_set1_pd(activation[j + k]), _mm256_cvtps_pd(_mm_loadu_ps(row)));
        }
    }
    _mm_storeu_ps(sigma, _mm256_cvtpd_ps(sum));
}

}  // namespace

ARTMAP_AVX512_TARGET void positiveTopDown_avx512(const float* activation, SignalRows rows, float* sigma) {
    if (rows.width == 4) return rowsOfFour(activation, rows, sigma);
    constexpr int sweep = kGroupFeatures * kMostGroups;
    int first = 0;
    for (; rows.width - first >= sweep; first += sweep) groups<kMostGroups>(activation, rows, first, kGroupFeatures, sigma);
    const int rest = rows.width - first;
    const int lastFeatures = rest - kGroupFeatures * ((rest - 1) / kGroupFeatures);
    switch ((rest + kGroupFeatures - 1) / kGroupFeatures) {
        case 8: groups<8>(activation, rows, first, lastFeatures, sigma); break;
        case 7: groups<7>(activation, rows, first, lastFeatures, sigma); break;
        case 6: groups<6>(activation, rows, first, lastFeatures, sigma); break;
        case 5: groups<5>(activation, rows, first, lastFeatures, sigma); break;
        case 4: groups<4>(activation, rows, first, lastFeatures, sigma); break;
        case 3: groups<3>(activation, rows, first, lastFeatures, sigma); break;
        case 2: groups<2>(activation, rows, first, lastFeatures, sigma); break;
        case 1: groups<1>(activation, rows, first, lastFeatures, sigma); break;
        default: break;
    }
}

}  // namespace artmap_dynamics
