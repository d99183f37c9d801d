// The passes of distributed activation with nodes in the lanes of AVX-512 registers, where
// each node's value is formed on its own: the point boxes, sixteen nodes at a time, the
// shares (the exact double division) and the normalised activations, eight at a time. Each
// lane makes the plain loop's operations, so it gives its bits; the last nodes are read and
// written under a mask. The sums over the nodes, whose order matters, are the AVX2 route's.
#include "dynamics/shares_pass.h"

#include "dynamics/avx512_support.h"

#include <algorithm>

namespace artmap_dynamics {

namespace {

// Bit k set where the flag of node j + k, among the first `lanes`, is not 0.
ARTMAP_AVX512 __mmask16 eligibleOf(const unsigned char* eligible, int j, int lanes) {
    const __m128i flags = _mm_maskz_loadu_epi8(firstLanes(lanes), eligible + j);
    return _mm_test_epi8_mask(flags, flags);
}

ARTMAP_AVX512 __m256 costHalf(__m512d largest, __m256 signal) {
    return _mm512_cvtpd_ps(_mm512_sub_pd(largest, _mm512_cvtps_pd(signal)));
}

ARTMAP_AVX512 int pointBoxBlock(const CostInputs& in, __m512 below, int j, int lanes, unsigned char* pointBox) {
    const __m512d largest = _mm512_set1_pd(in.largestSignal);
    const __mmask16 nodes = firstLanes(lanes);
    const __m512 signal = _mm512_maskz_loadu_ps(nodes, in.signal + j);
    const __m512 cost = _mm512_insertf32x8(_mm512_castps256_ps512(costHalf(largest, _mm512_castps512_ps256(signal))),
                                           costHalf(largest, _mm512_extractf32x8_ps(signal, 1)), 1);
    // Ordered compare: a NaN cost is no box.
    const __mmask16 boxes = _mm512_mask_cmp_ps_mask(eligibleOf(in.eligible, j, lanes), cost, below, _CMP_LT_OQ);
    _mm_mask_storeu_epi8(pointBox + j, nodes, _mm_maskz_set1_epi8(boxes, 1));
    return __builtin_popcount(boxes);
}

ARTMAP_AVX512_TARGET int pointBoxes_avx512(CostInputs in, float tolerance, unsigned char* pointBox) {
    const __m512 below = _mm512_set1_ps(tolerance);
    int boxes = 0;
    int j = 0;
    for (; j + 16 <= in.nodes; j += 16) boxes += pointBoxBlock(in, below, j, 16, pointBox);
    if (j < in.nodes) boxes += pointBoxBlock(in, below, j, in.nodes - j, pointBox);
    return boxes;
}

// The shares of the `lanes` nodes from j on, lanes <= 8; ineligible nodes get +0 and their
// powered costs, which are left unspecified, are not read.
ARTMAP_AVX512 void shareBlock(const unsigned char* eligible, const double* powered, __m512d total, int j, int lanes,
                              float* y) {
    const __mmask8 shared = static_cast<__mmask8>(eligibleOf(eligible, j, lanes));
    const __m512d share = _mm512_maskz_div_pd(
        shared, _mm512_set1_pd(1.0), _mm512_mul_pd(_mm512_maskz_loadu_pd(shared, powered + j), total));
    _mm256_mask_storeu_ps(y + j, static_cast<__mmask8>(firstLanes(lanes)), _mm512_cvtpd_ps(share));
}

ARTMAP_AVX512_TARGET void costShares_avx512(const unsigned char* eligible, const double* powered, float total,
                                            int nodes, float* y) {
    const __m512d totalWide = _mm512_set1_pd(total);
    int j = 0;
    for (; j + 8 <= nodes; j += 8) shareBlock(eligible, powered, totalWide, j, 8, y);
    if (j < nodes) shareBlock(eligible, powered, totalWide, j, nodes - j, y);
}

// Y of the `lanes` nodes from j on, lanes <= 8: (weight * y) * norm in double, as the plain
// loop forms it (a product of two floats is exact in double).
ARTMAP_AVX512 void normaliseBlock(const float* y, const float* counts, __m512d norm, int j, int lanes, float* Y) {
    const __mmask8 nodes = static_cast<__mmask8>(firstLanes(lanes));
    __m512d weighted = _mm512_cvtps_pd(_mm256_maskz_loadu_ps(nodes, y + j));
    if (counts) weighted = _mm512_mul_pd(_mm512_cvtps_pd(_mm256_maskz_loadu_ps(nodes, counts + j)), weighted);
    _mm256_mask_storeu_ps(Y + j, nodes, _mm512_cvtpd_ps(_mm512_mul_pd(weighted, norm)));
}

ARTMAP_AVX512_TARGET void normaliseActivation_avx512(const float* y, const float* counts, int nodes, float* Y) {
    const __m512d norm = _mm512_set1_pd(1.0 / weightedSum_avx2(y, counts, nodes));
    int j = 0;
    for (; j + 8 <= nodes; j += 8) normaliseBlock(y, counts, norm, j, 8, Y);
    if (j < nodes) normaliseBlock(y, counts, norm, j, nodes - j, Y);
}

}  // namespace

const SharePasses sharePasses_avx512{pointBoxes_avx512, inverseCostTotal_avx2, costShares_avx512, weightedSum_avx2,
                                     normaliseActivation_avx512};

}  // namespace artmap_dynamics
