// The passes of distributed activation with nodes in the lanes of AVX2 registers.
//
// Each node's cost, share and normalised activation is formed in double lanes with the
// plain loops' operations, so lanes give their bits. The two sums over the nodes are where
// order matters, and each keeps the plain loop's result by an argument of its own, given
// where the sum is made. Nodes past the last full register go to the plain loops.
#include "dynamics/shares_pass.h"

#include "dynamics/avx2_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace artmap_dynamics {

namespace {

// All bits set in the lanes of the four nodes from j on that are eligible.
ARTMAP_AVX2 __m256d eligibleLanes(const unsigned char* eligible, int j) {
    std::uint32_t flags;
    std::memcpy(&flags, eligible + j, sizeof flags);
    const __m128i wide = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(flags)));
    return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmpgt_epi32(wide, _mm_setzero_si128())));
}

__attribute__((target("avx2"))) int pointBoxes_avx2(CostInputs in, float tolerance, unsigned char* pointBox) {
    const __m256d largest = _mm256_set1_pd(in.largestSignal);
    const __m256 below = _mm256_set1_ps(tolerance);
    int boxes = 0;
    int j = 0;
    for (; j + 8 <= in.nodes; j += 8) {
        const __m128 low = _mm256_cvtpd_ps(_mm256_sub_pd(largest, _mm256_cvtps_pd(_mm_loadu_ps(in.signal + j))));
        const __m128 high = _mm256_cvtpd_ps(_mm256_sub_pd(largest, _mm256_cvtps_pd(_mm_loadu_ps(in.signal + j + 4))));
        // Ordered compare: a NaN cost is no box. Lanes to bytes of 0 or 1, like the flags.
        const __m256i small = _mm256_srli_epi32(
            _mm256_castps_si256(_mm256_cmp_ps(_mm256_set_m128(high, low), below, _CMP_LT_OQ)), 31);
        const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(small), _mm256_extracti128_si256(small, 1));
        std::uint64_t smallFlags, flags;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&smallFlags), _mm_packs_epi16(words, words));
        std::memcpy(&flags, in.eligible + j, sizeof flags);
        const std::uint64_t boxFlags = flags & smallFlags;
        std::memcpy(pointBox + j, &boxFlags, sizeof boxFlags);
        boxes += __builtin_popcountll(boxFlags);
    }
    const CostInputs rest{in.signal + j, in.eligible + j, in.nodes - j, in.largestSignal, in.power};
    return boxes + sharePasses_plain.pointBoxes(rest, tolerance, pointBox + j);
}

ARTMAP_AVX2 void powerCosts(const CostInputs& in, double* powered) {
    int j = 0;
    if (in.power == 1.0) {
        const __m256d largest = _mm256_set1_pd(in.largestSignal);
        for (; j + 4 <= in.nodes; j += 4)
            _mm256_storeu_pd(powered + j, _mm256_sub_pd(largest, _mm256_cvtps_pd(_mm_loadu_ps(in.signal + j))));
    }
    for (; j < in.nodes; ++j) {
        if (!in.eligible[j]) continue;
        const double cost = in.largestSignal - in.signal[j];
        powered[j] = in.power == 1.0 ? cost : std::pow(cost, in.power);
    }
}

// The plain loop's steps over nodes from to to - 1.
float exactSteps(const CostInputs& in, const double* powered, int from, int to, float total) {
    for (int j = from; j < to; ++j)
        if (in.eligible[j]) total = static_cast<float>(total + 1.0 / powered[j]);
    return total;
}

// The float total of the reciprocals is a chain of additions, each rounded: in the plain
// loop, t' = float(t + r) with r = 1 / powered in double, whose conversions make each step
// several times the latency of a float addition. Here the chain runs on float additions,
// t' = t + float(r), a guess that each step then checks off the chain: the step is right
// when float(double(t) + r) has the bits of t'. Where every step of a block is right the
// block's total is exact by induction from an exact start; from the first wrong step on, the
// block's chain is made exactly. Steps differ only where t + r lies within r's
// rounding of a midpoint between floats near t, so they are rare once t outgrows r. An
// ineligible node adds -0 in both, which leaves every t as it is, -0 included.
ARTMAP_AVX2 float reciprocalTotal(const CostInputs& in, const double* powered) {
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d nothing = _mm256_set1_pd(-0.0);
    float total = 0.0f;
    int j = 0;
    for (; j + 8 <= in.nodes; j += 8) {
        const __m256d low =
            _mm256_blendv_pd(nothing, _mm256_div_pd(one, _mm256_loadu_pd(powered + j)), eligibleLanes(in.eligible, j));
        const __m256d high = _mm256_blendv_pd(nothing, _mm256_div_pd(one, _mm256_loadu_pd(powered + j + 4)),
                                              eligibleLanes(in.eligible, j + 4));
        const __m256 step = _mm256_set_m128(_mm256_cvtpd_ps(high), _mm256_cvtpd_ps(low));
        alignas(32) float steps[8];
        _mm256_store_ps(steps, step);
        // The chain: only t[k] + steps[k] feeds the next step; the check below is off it.
        float t[9];
        t[0] = total;
        for (int k = 0; k < 8; ++k) t[k + 1] = t[k] + steps[k];
        const __m256 before = _mm256_setr_ps(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
        const __m256 after = _mm256_setr_ps(t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);
        const __m256 checked =
            _mm256_set_m128(_mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(before, 1)), high)),
                            _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(before)), low)));
        const __m256i same = _mm256_cmpeq_epi32(_mm256_castps_si256(checked), _mm256_castps_si256(after));
        const unsigned wrong = ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(same))) & 0xffu;
        if (wrong == 0) {
            total = t[8];
            continue;
        }
        // From the first wrong step on, the block's chain is made exactly.
        const int first = __builtin_ctz(wrong);
        total = exactSteps(in, powered, j + first, j + 8, t[first]);
    }
    return exactSteps(in, powered, j, in.nodes, total);
}

__attribute__((target("avx2"))) float inverseCostTotal_avx2(CostInputs in, double* powered) {
    powerCosts(in, powered);
    return reciprocalTotal(in, powered);
}

__attribute__((target("avx2"))) void costShares_avx2(const unsigned char* eligible, const double* powered, float total,
                                                     int nodes, float* y) {
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d totalWide = _mm256_set1_pd(total);
    int j = 0;
    for (; j + 4 <= nodes; j += 4) {
        const __m256d share = _mm256_div_pd(one, _mm256_mul_pd(_mm256_loadu_pd(powered + j), totalWide));
        _mm_storeu_ps(y + j, _mm256_cvtpd_ps(_mm256_and_pd(share, eligibleLanes(eligible, j))));
    }
    sharePasses_plain.costShares(eligible + j, powered + j, total, nodes - j, y + j);
}

// weight_j * y_j for the four nodes from j on, exact in double (a product of two floats).
ARTMAP_AVX2 __m256d weighted(const float* y, const float* counts, int j) {
    const __m256d share = _mm256_cvtps_pd(_mm_loadu_ps(y + j));
    return counts ? _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(counts + j)), share) : share;
}

double weightedTerm(const float* y, const float* counts, int j) {
    return (counts ? static_cast<double>(counts[j]) : 1.0) * y[j];
}

// The exponent of a positive normal double, and 2^e for e within the normal range.
int exponentOf(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return static_cast<int>(bits >> 52) - 1023;
}

double powerOfTwo(int e) {
    const std::uint64_t bits = static_cast<std::uint64_t>(e + 1023) << 52;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

constexpr int kOrderFreeNodes = 64;

// Whether every lane of term times scale is an integer.
ARTMAP_AVX2 bool wholeMultiples(__m256d term, __m256d scale) {
    const __m256d scaled = _mm256_mul_pd(term, scale);
    const __m256d rounded = _mm256_round_pd(scaled, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    return _mm256_movemask_pd(_mm256_cmp_pd(rounded, scaled, _CMP_EQ_OQ)) == 0xf;
}

// The double sum of the weighted terms in node order. Where every term is a multiple of
// 2^g and the sum of their magnitudes is at most 2^(g + 53), every partial sum, in any order,
// is a multiple of 2^g below 2^(g + 53) and so a double: no addition rounds, and any order
// gives the exact sum, the plain loop's. That sum of magnitudes is at most nodes times the
// largest one; g is the smallest exponent that bound allows, and the test of every term is
// that it times 2^-g is an integer. The sums then run in parallel lanes; where a term fails,
// in node order.
__attribute__((target("avx2"))) double weightedSum_avx2(const float* y, const float* counts, int nodes) {
    // Few terms cost less in order than the two passes of the test.
    if (nodes < kOrderFreeNodes) return sharePasses_plain.weightedSum(y, counts, nodes);
    const __m256d magnitudeMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    const __m256d infinity = _mm256_set1_pd(__builtin_huge_val());
    __m256d largest = _mm256_setzero_pd();
    __m256d notFinite = _mm256_setzero_pd();
    const int grouped = nodes - nodes % 4;
    for (int j = 0; j < grouped; j += 4) {
        const __m256d magnitude = _mm256_and_pd(weighted(y, counts, j), magnitudeMask);
        largest = _mm256_max_pd(largest, magnitude);
        notFinite = _mm256_or_pd(notFinite, _mm256_cmp_pd(magnitude, infinity, _CMP_NLT_UQ));
    }
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, largest);
    // A NaN anywhere leaves the sum to node order below, whatever the bound.
    double bound = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    bool finite = _mm256_movemask_pd(notFinite) == 0;
    for (int j = grouped; j < nodes; ++j) {
        const double magnitude = std::fabs(weightedTerm(y, counts, j));
        finite = finite && magnitude < __builtin_huge_val();
        bound = std::max(bound, magnitude);
    }
    if (!finite || bound == 0.0) return sharePasses_plain.weightedSum(y, counts, nodes);
    // 2^(e + 1) exceeds b, the rounded product, whose exponent is e; twice that covers its rounding.
    const int g = exponentOf(bound * nodes) + 2 - 53;
    if (g > 0 || g < -1000) return sharePasses_plain.weightedSum(y, counts, nodes);
    const __m256d scale = _mm256_set1_pd(powerOfTwo(-g));
    // Alternate groups of four go to two sums, so that two additions are in flight; the first
    // term that fails sends the whole sum to node order.
    __m256d sums[2] = {_mm256_setzero_pd(), _mm256_setzero_pd()};
    for (int j = 0; j < grouped; j += 4) {
        const __m256d term = weighted(y, counts, j);
        if (!wholeMultiples(term, scale)) return sharePasses_plain.weightedSum(y, counts, nodes);
        sums[(j / 4) % 2] = _mm256_add_pd(sums[(j / 4) % 2], term);
    }
    _mm256_store_pd(lanes, _mm256_add_pd(sums[0], sums[1]));
    double sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    const double step = powerOfTwo(g);
    for (int j = grouped; j < nodes; ++j) {
        const double term = weightedTerm(y, counts, j);
        if (std::nearbyint(term / step) != term / step) return sharePasses_plain.weightedSum(y, counts, nodes);
        sum += term;
    }
    return sum;
}

__attribute__((target("avx2"))) void normaliseActivation_avx2(const float* y, const float* counts, int nodes,
                                                              float* Y) {
    const double norm = 1.0 / weightedSum_avx2(y, counts, nodes);
    const __m256d normWide = _mm256_set1_pd(norm);
    int j = 0;
    for (; j + 4 <= nodes; j += 4)
        _mm_storeu_ps(Y + j, _mm256_cvtpd_ps(_mm256_mul_pd(weighted(y, counts, j), normWide)));
    for (; j < nodes; ++j) Y[j] = static_cast<float>(weightedTerm(y, counts, j) * norm);
}

}  // namespace

const SharePasses sharePasses_avx2{pointBoxes_avx2, inverseCostTotal_avx2, costShares_avx2, weightedSum_avx2,
                                          normaliseActivation_avx2};

}  // namespace artmap_dynamics
