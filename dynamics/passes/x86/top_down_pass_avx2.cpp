// The top-down pass with features in the lanes of AVX2 registers (top_down_pass.h gives why
// the lanes have the plain loop's bits, and why a node with no positive term may be skipped).
// Each sum is rounded to float after every addition by going to float lanes and back.
#include "dynamics/passes/top_down_pass.h"

#include "dynamics/passes/x86/avx2_support.h"

#include <cstddef>
#include <cstring>

namespace artmap_dynamics {

namespace {

// Sums at most this many groups of four features at once: enough independent sums to
// cover the latency of one node's step, few enough to stay in registers.
constexpr int kMostGroups = 8;

// Whether some term Y - tau of the count thresholds is positive: whether the float Y exceeds
// some float tau. Most nodes have none: a threshold is seldom below a node's share of the
// activation.
ARTMAP_AVX2 bool addsSomething(float activation, const float* thresholds, int count) {
    int i = 0;
    __m256 above = _mm256_setzero_ps();
    for (; i + 8 <= count; i += 8)
        above = _mm256_or_ps(above,
                             _mm256_cmp_ps(_mm256_set1_ps(activation), _mm256_loadu_ps(thresholds + i), _CMP_GT_OQ));
    __m128 rest = _mm_setzero_ps();
    if (count - i >= 4) {
        rest = _mm_cmp_ps(_mm_set1_ps(activation), _mm_loadu_ps(thresholds + i), _CMP_GT_OQ);
        i += 4;
    }
    if (count - i == 2) {
        const __m128 pair = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(thresholds + i)));
        // The upper two lanes are zero thresholds: mask them off.
        rest = _mm_or_ps(rest, _mm_and_ps(_mm_cmp_ps(_mm_set1_ps(activation), pair, _CMP_GT_OQ),
                                          _mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1))));
    }
    return _mm256_movemask_ps(above) != 0 || _mm_movemask_ps(rest) != 0;
}

ARTMAP_AVX2 __m256d step(__m256d sum, __m256d y, __m256d tau) {
    const __m256d excess = _mm256_sub_pd(y, tau);
    const __m256d positive = _mm256_cmp_pd(excess, _mm256_setzero_pd(), _CMP_GT_OQ);
    const __m256d rounded = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(sum, excess)));
    return _mm256_blendv_pd(sum, rounded, positive);
}

ARTMAP_AVX2 __m128d stepPair(__m128d sum, __m128d y, __m128d tau) {
    const __m128d excess = _mm_sub_pd(y, tau);
    const __m128d positive = _mm_cmpgt_pd(excess, _mm_setzero_pd());
    const __m128d rounded = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(sum, excess)));
    return _mm_blendv_pd(sum, rounded, positive);
}

// Features first to first + 4 * Groups of every row.
template <int Groups>
ARTMAP_AVX2 void groups(const float* activation, SignalRows rows, int first, float* sigma) {
    __m256d sum[Groups];
    for (int g = 0; g < Groups; ++g) sum[g] = _mm256_setzero_pd();
    const float* row = rows.thresholds + first;
    for (int j = 0; j < rows.nodes; ++j, row += rows.width) {
        if (!addsSomething(activation[j], row, 4 * Groups)) continue;
        const __m256d y = _mm256_set1_pd(activation[j]);
        for (int g = 0; g < Groups; ++g) sum[g] = step(sum[g], y, _mm256_cvtps_pd(_mm_loadu_ps(row + 4 * g)));
    }
    for (int g = 0; g < Groups; ++g) _mm_storeu_ps(sigma + first + 4 * g, _mm256_cvtpd_ps(sum[g]));
}

// Rows of four features (M = 2): eight nodes' rows lie in four registers, and one test over
// them, with each node's activation spread over its row's lanes, finds the blocks where no
// term is positive; most are, and are skipped whole. The others go node by node.
ARTMAP_AVX2 __m256d addRowOfFour(__m256d sum, const float* activation, SignalRows rows, int j) {
    const float* row = rows.thresholds + static_cast<std::ptrdiff_t>(j) * 4;
    if (!addsSomething(activation[j], row, 4)) return sum;
    return step(sum, _mm256_set1_pd(activation[j]), _mm256_cvtps_pd(_mm_loadu_ps(row)));
}

ARTMAP_AVX2 void rowsOfFour(const float* activation, SignalRows rows, float* sigma) {
    __m256d sum = _mm256_setzero_pd();
    int j = 0;
    for (; j + 8 <= rows.nodes; j += 8) {
        const __m256 y = _mm256_loadu_ps(activation + j);
        const float* block = rows.thresholds + static_cast<std::ptrdiff_t>(j) * 4;
        __m256 above = _mm256_setzero_ps();
        for (int pair = 0; pair < 4; ++pair) {
            const __m256i spread = _mm256_setr_epi32(2 * pair, 2 * pair, 2 * pair, 2 * pair, 2 * pair + 1, 2 * pair + 1,
                                                     2 * pair + 1, 2 * pair + 1);
            above = _mm256_or_ps(above, _mm256_cmp_ps(_mm256_permutevar8x32_ps(y, spread),
                                                      _mm256_loadu_ps(block + 8 * pair), _CMP_GT_OQ));
        }
        if (_mm256_movemask_ps(above) == 0) continue;
        for (int k = 0; k < 8; ++k) sum = addRowOfFour(sum, activation, rows, j + k);
    }
    for (; j < rows.nodes; ++j) sum = addRowOfFour(sum, activation, rows, j);
    _mm_storeu_ps(sigma, _mm256_cvtpd_ps(sum));
}

// The last two features of rows whose width leaves two after the groups of four.
ARTMAP_AVX2 void lastPair(const float* activation, SignalRows rows, float* sigma) {
    const int first = rows.width - 2;
    __m128d sum = _mm_setzero_pd();
    const float* row = rows.thresholds + first;
    for (int j = 0; j < rows.nodes; ++j, row += rows.width) {
        if (!addsSomething(activation[j], row, 2)) continue;
        double pair;  // two floats, read as one 8-byte value
        std::memcpy(&pair, row, sizeof pair);
        sum = stepPair(sum, _mm_set1_pd(activation[j]), _mm_cvtps_pd(_mm_castpd_ps(_mm_set_sd(pair))));
    }
    const __m128 rounded = _mm_cvtpd_ps(sum);
    std::memcpy(sigma + first, &rounded, 2 * sizeof(float));
}

}  // namespace

__attribute__((target("avx2"))) void positiveTopDown_avx2(const float* activation, SignalRows rows, float* sigma) {
    if (rows.width == 4) return rowsOfFour(activation, rows, sigma);
    int first = 0;
    for (; rows.width - first >= 4 * kMostGroups; first += 4 * kMostGroups)
        groups<kMostGroups>(activation, rows, first, sigma);
    switch ((rows.width - first) / 4) {
        case 7: groups<7>(activation, rows, first, sigma); break;
        case 6: groups<6>(activation, rows, first, sigma); break;
        case 5: groups<5>(activation, rows, first, sigma); break;
        case 4: groups<4>(activation, rows, first, sigma); break;
        case 3: groups<3>(activation, rows, first, sigma); break;
        case 2: groups<2>(activation, rows, first, sigma); break;
        case 1: groups<1>(activation, rows, first, sigma); break;
        default: break;
    }
    // Widths are 2M: even, so at most two features are left.
    if (rows.width % 4 != 0) lastPair(activation, rows, sigma);
}

}  // namespace artmap_dynamics
