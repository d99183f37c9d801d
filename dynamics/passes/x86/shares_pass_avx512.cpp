// The passes of distributed activation with nodes in the lanes of AVX-512 registers, where
// each node's value is formed on its own: the point boxes, sixteen nodes at a time, the
// shares (the exact double division) and the scaled activations, eight at a time. Each
// lane makes the plain loop's operations, so it gives its bits. The sums over the nodes,
// whose order matters, are the AVX2 route's (shares_sums_avx2.h), with their blocks counted
// eight nodes to a register.
//
// Every block is a whole one: the last ends at the last node, and writes again the same
// values of the nodes it shares with the block before (a masked load or store would not be
// forwarded from the stores just before or to the loads just after). Fewer nodes than a
// block take the AVX2 route.
#include "dynamics/passes/shares_pass.h"

#include "dynamics/passes/x86/avx512_support.h"
#include "dynamics/passes/x86/counted_sum_avx512.h"
#include "dynamics/passes/x86/shares_sums_avx2.h"

namespace artmap_dynamics {

namespace {

// The start of the block of `Lanes` nodes that covers node j on, for nodes >= Lanes: whole,
// so the last starts at nodes - Lanes.
template <int Lanes>
ARTMAP_AVX512 int blockStart(int j, int nodes) {
    return j + Lanes <= nodes ? j : nodes - Lanes;
}

// Bit k set where the flag of node j + k is not 0, for the 16 (or 8) nodes from j.
ARTMAP_AVX512 __mmask16 eligibleOfSixteen(const unsigned char* eligible, int j) {
    const __m128i flags = _mm_loadu_si128(reinterpret_cast<const __m128i*>(eligible + j));
    return _mm_test_epi8_mask(flags, flags);
}

ARTMAP_AVX512 __mmask8 eligibleOfEight(const unsigned char* eligible, int j) {
    const __m128i flags = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(eligible + j));
    return static_cast<__mmask8>(_mm_test_epi8_mask(flags, flags));
}

// weight_j * y_j for the eight nodes from j on, exact in double (a product of two floats).
ARTMAP_AVX512 __m512d weightedOfEight(const float* y, const float* counts, int j) {
    const __m512d share = _mm512_cvtps_pd(_mm256_loadu_ps(y + j));
    return counts ? _mm512_mul_pd(_mm512_cvtps_pd(_mm256_loadu_ps(counts + j)), share) : share;
}

ARTMAP_AVX512 __m256 costHalf(__m512d largest, __m256 signal) {
    return _mm512_cvtpd_ps(_mm512_sub_pd(largest, _mm512_cvtps_pd(signal)));
}

// The point boxes of the sixteen nodes from j; returns how many there are from lane `fresh` on.
ARTMAP_AVX512 int pointBoxBlock(const CostInputs& in, __m512 below, int j, int fresh, unsigned char* pointBox) {
    const __m512d largest = _mm512_set1_pd(in.largestSignal);
    const __m512 signal = _mm512_loadu_ps(in.signal + j);
    const __m512 cost = _mm512_insertf32x8(_mm512_castps256_ps512(costHalf(largest, _mm512_castps512_ps256(signal))),
                                           costHalf(largest, _mm512_extractf32x8_ps(signal, 1)), 1);
    // Ordered compare: a NaN cost is no box.
    const unsigned boxes = _mm512_mask_cmp_ps_mask(eligibleOfSixteen(in.eligible, j), cost, below, _CMP_LT_OQ);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pointBox + j), _mm_maskz_set1_epi8(boxes, 1));
    return __builtin_popcount(boxes >> fresh);
}

ARTMAP_AVX512_TARGET int pointBoxes_avx512(CostInputs in, float tolerance, unsigned char* pointBox) {
    if (in.nodes < 16) return sharePasses_avx2.pointBoxes(in, tolerance, pointBox);
    const __m512 below = _mm512_set1_ps(tolerance);
    int boxes = 0;
    for (int j = 0; j < in.nodes; j += 16) {
        const int start = blockStart<16>(j, in.nodes);
        boxes += pointBoxBlock(in, below, start, j - start, pointBox);
    }
    return boxes;
}

// Blocks of sixteen counted in two registers of eight nodes. Its functions are called, not
// inlined, from the AVX2 steps around them.
struct WideCounter {
    // The reciprocals in units of 1 / perFineUnit, which countWideBlocks rounds once more to
    // units 2^29 times coarser; -0 for ineligible nodes.
    struct StepUnits {
        const CostInputs& in;
        const double* powered;
        __m512d perFineUnit;

        ARTMAP_AVX512 __m512d of(int j, __m512d& lowest) const {
            const __m512d r = _mm512_mask_div_pd(_mm512_set1_pd(-0.0), eligibleOfEight(in.eligible, j),
                                                 _mm512_set1_pd(1.0), _mm512_loadu_pd(powered + j));
            keepLowest(r, lowest);
            const __m512d fine =
                _mm512_roundscale_pd(_mm512_mul_pd(r, perFineUnit), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
            return _mm512_mul_pd(fine, _mm512_set1_pd(0x1p-29));
        }
    };

    struct TermUnits {
        const float* y;
        const float* counts;
        __m512d perUnit;

        ARTMAP_AVX512 __m512d of(int j, __m512d& lowest) const {
            const __m512d term = weightedOfEight(y, counts, j);
            keepLowest(term, lowest);
            return _mm512_mul_pd(term, perUnit);
        }
    };

    ARTMAP_AVX512_TARGET static Counted reciprocals(const CostInputs& in, const double* powered, double perFineUnit,
                                                    int& j, double count) {
        return countWideBlocks(StepUnits{in, powered, _mm512_set1_pd(perFineUnit)}, j, in.nodes, count, 0x1p24);
    }

    ARTMAP_AVX512_TARGET static Counted terms(const float* y, const float* counts, double perUnit, int& j, int nodes,
                                              double count) {
        return countWideBlocks(TermUnits{y, counts, _mm512_set1_pd(perUnit)}, j, nodes, count, 0x1p53);
    }
};

ARTMAP_AVX512_TARGET float inverseCostTotal_avx512(CostInputs in, double* powered) {
    if (in.nodes < kFirstSteppedNodes + kCountedNodes) return sharePasses_avx2.inverseCostTotal(in, powered);
    powerCosts(in, powered);
    return reciprocalTotal<WideCounter>(in, powered);
}

ARTMAP_AVX512_TARGET double weightedSum_avx512(const float* y, const float* counts, int nodes) {
    return countedSum<WideCounter>(y, counts, nodes);
}

// The shares of the eight nodes from j on; ineligible nodes get +0 and their powered costs,
// which are left unspecified, take no part.
ARTMAP_AVX512 void shareBlock(const unsigned char* eligible, const double* powered, __m512d total, int j, float* y) {
    const __mmask8 shared = eligibleOfEight(eligible, j);
    const __m512d share =
        _mm512_maskz_div_pd(shared, _mm512_set1_pd(1.0), _mm512_mul_pd(_mm512_loadu_pd(powered + j), total));
    _mm256_storeu_ps(y + j, _mm512_cvtpd_ps(share));
}

ARTMAP_AVX512_TARGET void costShares_avx512(const unsigned char* eligible, const double* powered, float total,
                                            int nodes, float* y) {
    if (nodes < 8) return sharePasses_avx2.costShares(eligible, powered, total, nodes, y);
    const __m512d totalWide = _mm512_set1_pd(total);
    for (int j = 0; j < nodes; j += 8) shareBlock(eligible, powered, totalWide, blockStart<8>(j, nodes), y);
}

// Y of the eight nodes from j on: (weight * y) * scale in double, as the plain loop forms it.
ARTMAP_AVX512 void scaleBlock(const float* y, const float* counts, __m512d scale, int j, float* Y) {
    _mm256_storeu_ps(Y + j, _mm512_cvtpd_ps(_mm512_mul_pd(weightedOfEight(y, counts, j), scale)));
}

ARTMAP_AVX512_TARGET void scaleActivation_avx512(const float* y, const float* counts, double scale, int nodes,
                                                 float* Y) {
    if (nodes < 8) return sharePasses_avx2.scaleActivation(y, counts, scale, nodes, Y);
    const __m512d scaleWide = _mm512_set1_pd(scale);
    for (int j = 0; j < nodes; j += 8) scaleBlock(y, counts, scaleWide, blockStart<8>(j, nodes), Y);
}

}  // namespace

const SharePasses sharePasses_avx512{pointBoxes_avx512, inverseCostTotal_avx512, costShares_avx512,
                                     weightedSum_avx512, scaleActivation_avx512};

}  // namespace artmap_dynamics
