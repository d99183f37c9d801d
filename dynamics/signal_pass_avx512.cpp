// The choice-signal pass for rows of four features (M = 2), sixteen nodes in the lanes of one
// AVX-512 register.
//
// The float and double lanes of the AVX2 route, twice as wide: each lane adds its node's four
// features in order, and a block takes the float lanes only where its thresholds pass the
// same float test (signal_pass_avx2.cpp gives the argument that makes the float sums exact
// there). Rows of any other width go to the AVX2 route. The last block is read and written
// under a mask: no read or write passes the committed nodes.
#include "dynamics/signal_pass.h"

#include "dynamics/avx512_support.h"

#include <algorithm>
#include <cstddef>

namespace artmap_dynamics {

namespace {

constexpr int kLanes = 16;
constexpr int kWidth = 4;

// v[k] = feature k of the `lanes` nodes whose rows start at `rows`; lanes past them hold +0.
ARTMAP_AVX512 void loadBlock(const float* rows, int lanes, __m512 v[kWidth]) {
    __m512 r[4];  // r[q]: the rows of nodes 4q to 4q + 3, node n's feature k at 4(n - 4q) + k
    for (int q = 0; q < 4; ++q) {
        const int floats = std::clamp(kWidth * lanes - 16 * q, 0, 16);
        r[q] = _mm512_maskz_loadu_ps(firstLanes(floats), rows + 16 * q);
    }
    // Feature k of eight nodes, then feature k + 1 of the same eight, from a pair of r.
    const __m512i firstPair = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
    const __m512i secondPair = _mm512_add_epi32(firstPair, _mm512_set1_epi32(2));
    const __m512 low01 = _mm512_permutex2var_ps(r[0], firstPair, r[1]);
    const __m512 low23 = _mm512_permutex2var_ps(r[0], secondPair, r[1]);
    const __m512 high01 = _mm512_permutex2var_ps(r[2], firstPair, r[3]);
    const __m512 high23 = _mm512_permutex2var_ps(r[2], secondPair, r[3]);
    v[0] = _mm512_shuffle_f32x4(low01, high01, _MM_SHUFFLE(1, 0, 1, 0));
    v[1] = _mm512_shuffle_f32x4(low01, high01, _MM_SHUFFLE(3, 2, 3, 2));
    v[2] = _mm512_shuffle_f32x4(low23, high23, _MM_SHUFFLE(1, 0, 1, 0));
    v[3] = _mm512_shuffle_f32x4(low23, high23, _MM_SHUFFLE(3, 2, 3, 2));
}

// Whether float lanes give the exact sums for the thresholds seen so far: the test of the
// AVX2 route, 0 <= tau <= 1 and float(1 - float(1 - tau)) == tau for every threshold.
struct FloatTest {
    __m512i mismatch;  // bits where 1 - (1 - tau) and tau differ
    __m512i largest;   // the largest threshold bit pattern, unsigned

    ARTMAP_AVX512 FloatTest() : mismatch(_mm512_setzero_si512()), largest(_mm512_setzero_si512()) {}

    // weight = float(1 - tau)
    ARTMAP_AVX512 void add(__m512 tau, __m512 weight) {
        const __m512i back = _mm512_castps_si512(_mm512_sub_ps(_mm512_set1_ps(1.0f), weight));
        mismatch = _mm512_ternarylogic_epi32(mismatch, back, _mm512_castps_si512(tau), 0xF6);  // a | (b ^ c)
        largest = _mm512_max_epu32(largest, _mm512_castps_si512(tau));
    }

    ARTMAP_AVX512 bool passed() const {
        return !(_mm512_test_epi32_mask(mismatch, mismatch) |
                 _mm512_cmpgt_epu32_mask(largest, _mm512_castps_si512(_mm512_set1_ps(1.0f))));
    }
};

// A match sum of eight lanes in double plus min(a, 1 - tau), rounded to float as the plain
// loop stores it: exact for any threshold. min_pd(x, y) is x < y ? x : y, as std::min(a, x).
ARTMAP_AVX512 __m512d exactStep(__m512d sum, __m256 tau, __m512d a) {
    const __m512d term = _mm512_min_pd(_mm512_sub_pd(_mm512_set1_pd(1.0), _mm512_cvtps_pd(tau)), a);
    return _mm512_cvtps_pd(_mm512_cvtpd_ps(_mm512_add_pd(sum, term)));
}

// float(choiceWeight * H + S) in double, as the plain loop computes it.
ARTMAP_AVX512 __m256 signalHalf(__m512d choiceWeight, __m256 size, __m256 match) {
    return _mm512_cvtpd_ps(_mm512_add_pd(_mm512_mul_pd(choiceWeight, _mm512_cvtps_pd(size)), _mm512_cvtps_pd(match)));
}

ARTMAP_AVX512 __m512 joinHalves(__m256 low, __m256 high) {
    return _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
}

// The pass over rows of four, the input and constants in registers: the stores could
// otherwise alias the input and force reloads.
struct Pass {
    __m512 input[kWidth];
    __m512d inputDouble[kWidth];
    __m512d choiceWeight;
    __m512 threshold;
    const float* thresholds;
    SignalOut out;

    // Writes S, H, T and the flags of the `lanes` nodes from node j on; returns how many are eligible.
    ARTMAP_AVX512 int store(__m512 match, __m512 size, int j, int lanes) const {
        const __m512 signal =
            joinHalves(signalHalf(choiceWeight, _mm512_castps512_ps256(size), _mm512_castps512_ps256(match)),
                       signalHalf(choiceWeight, _mm512_extractf32x8_ps(size, 1), _mm512_extractf32x8_ps(match, 1)));
        const __mmask16 nodes = firstLanes(lanes);
        // Ordered compare: a NaN signal is not eligible.
        const __mmask16 eligible = _mm512_mask_cmp_ps_mask(nodes, signal, threshold, _CMP_GE_OQ);
        _mm512_mask_storeu_ps(out.match + j, nodes, match);
        _mm512_mask_storeu_ps(out.size + j, nodes, size);
        _mm512_mask_storeu_ps(out.signal + j, nodes, signal);
        _mm_mask_storeu_epi8(out.eligible + j, nodes, _mm_maskz_set1_epi8(eligible, 1));
        return __builtin_popcount(eligible);
    }

    // The sums of the `lanes` nodes from node j on in float lanes, written when their
    // thresholds pass the float test. Returns how many are eligible, or -1, writing
    // nothing, when they fail it.
    ARTMAP_AVX512 int floatBlock(int j, int lanes) const {
        __m512 tau[kWidth];
        loadBlock(thresholds + static_cast<std::ptrdiff_t>(j) * kWidth, lanes, tau);
        __m512 match = _mm512_setzero_ps(), size = _mm512_setzero_ps();
        FloatTest test;
        for (int k = 0; k < kWidth; ++k) {
            const __m512 weight = _mm512_sub_ps(_mm512_set1_ps(1.0f), tau[k]);
            // min_ps(x, y) is x < y ? x : y, so this is std::min(a, weight), NaN and zeros alike.
            match = _mm512_add_ps(match, _mm512_min_ps(weight, input[k]));
            size = _mm512_add_ps(size, tau[k]);
            test.add(tau[k], weight);
        }
        if (!test.passed()) return -1;
        return store(match, size, j, lanes);
    }

    // The exact sums of the `lanes` nodes from node j on, in double lanes. Returns how many
    // are eligible; `floatWouldServe` tells whether the block passed the float test.
    ARTMAP_AVX512 int exactBlock(int j, int lanes, bool& floatWouldServe) const {
        __m512 tau[kWidth];
        loadBlock(thresholds + static_cast<std::ptrdiff_t>(j) * kWidth, lanes, tau);
        __m512d low = _mm512_setzero_pd(), high = _mm512_setzero_pd();  // match sums of lanes 0-7, 8-15
        __m512 size = _mm512_setzero_ps();
        FloatTest test;
        for (int k = 0; k < kWidth; ++k) {
            low = exactStep(low, _mm512_castps512_ps256(tau[k]), inputDouble[k]);
            high = exactStep(high, _mm512_extractf32x8_ps(tau[k], 1), inputDouble[k]);
            size = _mm512_add_ps(size, tau[k]);
            test.add(tau[k], _mm512_sub_ps(_mm512_set1_ps(1.0f), tau[k]));
        }
        floatWouldServe = test.passed();
        return store(joinHalves(_mm512_cvtpd_ps(low), _mm512_cvtpd_ps(high)), size, j, lanes);
    }

    // One block: in float lanes while they serve, else in double lanes, which also tell
    // whether the float lanes would serve the next block.
    ARTMAP_AVX512 int block(int j, int lanes, bool& floatServes) const {
        if (floatServes) {
            const int eligible = floatBlock(j, lanes);
            if (eligible >= 0) return eligible;
        }
        return exactBlock(j, lanes, floatServes);
    }
};

}  // namespace

// Blocks of sixteen nodes, the last one masked. A block first tries the float lanes; one that
// fails the float test is computed again in double lanes, and the following ones go there
// directly until one would have passed it: rows of general thresholds then cost one pass,
// not two. Either way every block's sums are the exact ones.
ARTMAP_AVX512_TARGET int signalPass_avx512(
    const float* input, SignalRows rows, double choiceWeight, float threshold, SignalOut out) {
    if (rows.width != kWidth) return signalPass_avx2(input, rows, choiceWeight, threshold, out);
    Pass pass;
    for (int k = 0; k < kWidth; ++k) {
        pass.input[k] = _mm512_set1_ps(input[k]);
        pass.inputDouble[k] = _mm512_set1_pd(input[k]);
    }
    pass.choiceWeight = _mm512_set1_pd(choiceWeight);
    pass.threshold = _mm512_set1_ps(threshold);
    pass.thresholds = rows.thresholds;
    pass.out = out;
    int eligibleCount = 0;
    bool floatServes = true;
    int j = 0;
    for (; j + kLanes <= rows.nodes; j += kLanes) eligibleCount += pass.block(j, kLanes, floatServes);
    if (j < rows.nodes) eligibleCount += pass.block(j, rows.nodes - j, floatServes);
    return eligibleCount;
}

}  // namespace artmap_dynamics
