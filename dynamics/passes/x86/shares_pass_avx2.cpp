// The passes of distributed activation with nodes in the lanes of AVX2 registers.
//
// Each node's cost, share and scaled activation is formed in double lanes with the plain
// loops' operations. The two sums over the nodes are counted in units of their last place
// where they can be (shares_pass.h gives why that keeps the plain loop's result; the steps
// and counts are in shares_sums_avx2.h). Nodes past the last full register
// go to the plain loops.
#include "dynamics/passes/shares_pass.h"

#include "dynamics/passes/x86/avx2_support.h"
#include "dynamics/passes/x86/counted_sum_avx2.h"
#include "dynamics/passes/x86/shares_sums_avx2.h"

#include <cstdint>
#include <cstring>

namespace artmap_dynamics {

namespace {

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

// Blocks of sixteen counted in four registers of four nodes.
struct Counter {
    // The reciprocals in units of 1 / perFineUnit, which countBlocks rounds once more to
    // units 2^29 times coarser.
    struct StepUnits {
        const CostInputs& in;
        const double* powered;
        __m256d perFineUnit;

        ARTMAP_AVX2 __m256d of(int j, __m256d& irregular) const {
            const __m256d r = artmap_dynamics::reciprocals(in, powered, j);
            markNegative(r, irregular);
            const __m256d fine =
                _mm256_round_pd(_mm256_mul_pd(r, perFineUnit), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
            return _mm256_mul_pd(fine, _mm256_set1_pd(0x1p-29));
        }
    };

    struct TermUnits {
        const float* y;
        const float* counts;
        __m256d perUnit;

        ARTMAP_AVX2 __m256d of(int j, __m256d& irregular) const {
            const __m256d term = weighted(y, counts, j);
            markNegative(term, irregular);
            return _mm256_mul_pd(term, perUnit);
        }
    };

    ARTMAP_AVX2 static Counted reciprocals(const CostInputs& in, const double* powered, double perFineUnit, int& j,
                                           double count) {
        return countBlocks(StepUnits{in, powered, _mm256_set1_pd(perFineUnit)}, j, in.nodes, count, 0x1p24);
    }

    ARTMAP_AVX2 static Counted terms(const float* y, const float* counts, double perUnit, int& j, int nodes,
                                     double count) {
        return countBlocks(TermUnits{y, counts, _mm256_set1_pd(perUnit)}, j, nodes, count, 0x1p53);
    }
};

__attribute__((target("avx2"))) float inverseCostTotal_avx2(CostInputs in, double* powered) {
    powerCosts(in, powered);
    return reciprocalTotal<Counter>(in, powered);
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

__attribute__((target("avx2"))) double weightedSum_avx2(const float* y, const float* counts, int nodes) {
    return countedSum<Counter>(y, counts, nodes);
}

__attribute__((target("avx2"))) void scaleActivation_avx2(const float* y, const float* counts, double scale,
                                                          int nodes, float* Y) {
    const __m256d scaleWide = _mm256_set1_pd(scale);
    int j = 0;
    for (; j + 4 <= nodes; j += 4)
        _mm_storeu_ps(Y + j, _mm256_cvtpd_ps(_mm256_mul_pd(weighted(y, counts, j), scaleWide)));
    for (; j < nodes; ++j) Y[j] = static_cast<float>(weightedTerm(y, counts, j) * scale);
}

}  // namespace

const SharePasses sharePasses_avx2{pointBoxes_avx2, inverseCostTotal_avx2, costShares_avx2, weightedSum_avx2,
                                   scaleActivation_avx2};

}  // namespace artmap_dynamics
