// The choice-signal pass with sixteen nodes in the lanes of one AVX-512 register.
//
// The float and double lanes of the AVX2 route (signal_pass_avx2.cpp), twice as wide: each
// lane adds its node's features one by one in feature order, as the plain loop does, and a
// block takes the float lanes only where its thresholds pass the same float test (the AVX2
// file gives the argument that makes the float sums exact there). Rows are loaded sixteen at
// a time and transposed in registers, so that one register holds one feature of sixteen
// nodes; rows of four features (M = 2), which lie one after another, take four loads. No
// feature is left to a scalar tail, and no read passes the end of a row or the last row.
#include "dynamics/signal_pass.h"

#include "dynamics/avx512_support.h"

#include <algorithm>
#include <cstddef>

namespace artmap_dynamics {

namespace {

constexpr int kLanes = 16;

// Rows of the sixteen nodes of a block; lanes past the last node repeat the block's first row.
using BlockRows = const float* [kLanes];

// v[k] = feature k of four registers r[q] that each hold four rows of four features (rows
// 4q to 4q + 3, row n's feature k at 4(n - 4q) + k): the sixteen rows in lane order.
ARTMAP_AVX512 void transposeFours(const __m512 r[4], __m512 v[4]) {
    // Feature k of eight rows, then feature k + 1 of the same eight, from a pair of r.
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

// v[k] = feature k of the `lanes` rows of four from `rows` on, which lie one after another;
// lanes past them hold +0.
ARTMAP_AVX512 void loadContiguousFour(const float* rows, int lanes, __m512 v[4]) {
    __m512 r[4];
    for (int q = 0; q < 4; ++q)
        r[q] = _mm512_maskz_loadu_ps(firstLanes(std::clamp(4 * lanes - 16 * q, 0, 16)), rows + 16 * q);
    transposeFours(r, v);
}

// v[k] = feature i + k of the sixteen rows, for k < count <= 4; lanes of the features past
// count hold +0.
ARTMAP_AVX512 void loadUpToFour(const BlockRows row, int i, int count, __m512 v[4]) {
    const __mmask8 features = static_cast<__mmask8>((1u << count) - 1);
    __m512 r[4];
    for (int q = 0; q < 4; ++q) {
        __m512 four = _mm512_castps128_ps512(_mm_maskz_loadu_ps(features, row[4 * q] + i));
        four = _mm512_insertf32x4(four, _mm_maskz_loadu_ps(features, row[4 * q + 1] + i), 1);
        four = _mm512_insertf32x4(four, _mm_maskz_loadu_ps(features, row[4 * q + 2] + i), 2);
        r[q] = _mm512_insertf32x4(four, _mm_maskz_loadu_ps(features, row[4 * q + 3] + i), 3);
    }
    transposeFours(r, v);
}

// The first two stages of a transposition, within each 128-bit lane: from r[4m] to r[4m + 3]
// (four rows, in lane L their features 4L to 4L + 3), u[4m + c] holds in lane L feature
// 4L + c of the four rows.
ARTMAP_AVX512 void transposeLanes(const __m512* r, __m512* u) {
    const __m512 t0 = _mm512_unpacklo_ps(r[0], r[1]), t1 = _mm512_unpackhi_ps(r[0], r[1]);
    const __m512 t2 = _mm512_unpacklo_ps(r[2], r[3]), t3 = _mm512_unpackhi_ps(r[2], r[3]);
    u[0] = _mm512_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    u[1] = _mm512_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    u[2] = _mm512_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    u[3] = _mm512_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

// v[k] = feature i + k of the sixteen rows, for k < 8. r[k] holds rows k and k + 8, so that
// after the lane stages u[4m + c] holds feature 4L + c of rows 4m to 4m + 3 in lane L and of
// rows 8 + 4m to 8 + 4m + 3 in lane L + 2, for L = 0, 1.
ARTMAP_AVX512 void loadEight(const BlockRows row, int i, __m512 v[8]) {
    __m512 r[8];
    for (int k = 0; k < 8; ++k)
        r[k] = _mm512_insertf32x8(_mm512_castps256_ps512(_mm256_loadu_ps(row[k] + i)), _mm256_loadu_ps(row[k + 8] + i), 1);
    __m512 u[8];
    transposeLanes(r, u);
    transposeLanes(r + 4, u + 4);
    // Lanes L of u[c] and u[4 + c], then lanes L + 2: rows 0-3, 4-7, 8-11, 12-15.
    const __m512i firstLanes = _mm512_setr_epi32(0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27);
    const __m512i secondLanes = _mm512_add_epi32(firstLanes, _mm512_set1_epi32(4));
    for (int c = 0; c < 4; ++c) {
        v[c] = _mm512_permutex2var_ps(u[c], firstLanes, u[4 + c]);
        v[4 + c] = _mm512_permutex2var_ps(u[c], secondLanes, u[4 + c]);
    }
}

// v[k] = feature i + k of the sixteen rows, for k < 16.
ARTMAP_AVX512 void loadSixteen(const BlockRows row, int i, __m512 v[16]) {
    __m512 r[16];
    for (int k = 0; k < 16; ++k) r[k] = _mm512_loadu_ps(row[k] + i);
    __m512 u[16];
    for (int m = 0; m < 4; ++m) transposeLanes(r + 4 * m, u + 4 * m);
    // u[4m + c] holds feature 4L + c of rows 4m to 4m + 3 in lane L; gather lane L of the four m.
    for (int c = 0; c < 4; ++c) {
        const __m512 x0 = _mm512_shuffle_f32x4(u[c], u[4 + c], _MM_SHUFFLE(1, 0, 1, 0));
        const __m512 x1 = _mm512_shuffle_f32x4(u[c], u[4 + c], _MM_SHUFFLE(3, 2, 3, 2));
        const __m512 y0 = _mm512_shuffle_f32x4(u[8 + c], u[12 + c], _MM_SHUFFLE(1, 0, 1, 0));
        const __m512 y1 = _mm512_shuffle_f32x4(u[8 + c], u[12 + c], _MM_SHUFFLE(3, 2, 3, 2));
        v[c] = _mm512_shuffle_f32x4(x0, y0, _MM_SHUFFLE(2, 0, 2, 0));
        v[4 + c] = _mm512_shuffle_f32x4(x0, y0, _MM_SHUFFLE(3, 1, 3, 1));
        v[8 + c] = _mm512_shuffle_f32x4(x1, y1, _MM_SHUFFLE(2, 0, 2, 0));
        v[12 + c] = _mm512_shuffle_f32x4(x1, y1, _MM_SHUFFLE(3, 1, 3, 1));
    }
}

// One input feature in every lane, as a float and as a double.
struct Input {
    __m512 value;
    __m512d wide;
};

ARTMAP_AVX512 Input inputOf(float a) { return {_mm512_set1_ps(a), _mm512_set1_pd(a)}; }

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

// The sums in float lanes: the exact ones when test.passed().
struct FloatSums {
    __m512 match;
    __m512 size;
    FloatTest test;

    ARTMAP_AVX512 FloatSums() : match(_mm512_setzero_ps()), size(_mm512_setzero_ps()) {}

    ARTMAP_AVX512 void add(__m512 tau, Input a) {
        const __m512 weight = _mm512_sub_ps(_mm512_set1_ps(1.0f), tau);
        // min_ps(x, y) is x < y ? x : y, so this is std::min(a, weight), NaN and zeros alike.
        match = _mm512_add_ps(match, _mm512_min_ps(weight, a.value));
        size = _mm512_add_ps(size, tau);
        test.add(tau, weight);
    }

    ARTMAP_AVX512 __m512 matchSums() const { return match; }
};

// A match sum of eight lanes in double plus min(a, 1 - tau), rounded to float as the plain
// loop stores it: exact for any threshold. min_pd(x, y) is x < y ? x : y, as std::min(a, x).
ARTMAP_AVX512 __m512d exactStep(__m512d sum, __m256 tau, __m512d a) {
    const __m512d term = _mm512_min_pd(_mm512_sub_pd(_mm512_set1_pd(1.0), _mm512_cvtps_pd(tau)), a);
    return _mm512_cvtps_pd(_mm512_cvtpd_ps(_mm512_add_pd(sum, term)));
}

ARTMAP_AVX512 __m512 joinHalves(__m256 low, __m256 high) {
    return _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
}

// The sums with each match sum in double: exact for any threshold. The float test runs
// beside them, to tell when the float lanes would serve again.
struct DoubleSums {
    __m512d low;   // match sums of lanes 0 to 7
    __m512d high;  // match sums of lanes 8 to 15
    __m512 size;
    FloatTest test;

    ARTMAP_AVX512 DoubleSums() : low(_mm512_setzero_pd()), high(_mm512_setzero_pd()), size(_mm512_setzero_ps()) {}

    ARTMAP_AVX512 void add(__m512 tau, Input a) {
        low = exactStep(low, _mm512_castps512_ps256(tau), a.wide);
        high = exactStep(high, _mm512_extractf32x8_ps(tau, 1), a.wide);
        size = _mm512_add_ps(size, tau);
        test.add(tau, _mm512_sub_ps(_mm512_set1_ps(1.0f), tau));
    }

    ARTMAP_AVX512 __m512 matchSums() const { return joinHalves(_mm512_cvtpd_ps(low), _mm512_cvtpd_ps(high)); }
};

// float(choiceWeight * H + S) in double, as the plain loop computes it.
ARTMAP_AVX512 __m256 signalHalf(__m512d choiceWeight, __m256 size, __m256 match) {
    return _mm512_cvtpd_ps(_mm512_add_pd(_mm512_mul_pd(choiceWeight, _mm512_cvtps_pd(size)), _mm512_cvtps_pd(match)));
}

// The pass's arguments, and where the blocks' rows start.
struct Pass {
    const float* input;
    SignalRows rows;
    __m512d choiceWeight;
    __m512 threshold;
    SignalOut out;

    // The rows of the block of nodes from j on; returns how many of its lanes are nodes.
    int block(int j, BlockRows row) const {
        const int lanes = std::min(kLanes, rows.nodes - j);
        for (int k = 0; k < kLanes; ++k)
            row[k] = rows.thresholds + static_cast<std::ptrdiff_t>(j + (k < lanes ? k : 0)) * rows.width;
        return lanes;
    }

    // Adds every feature of each block's rows, in feature order, to sums[b]. With two blocks,
    // their additions interleave, so that twice as many sums are in flight; they then take
    // eight features at a time, which keeps both blocks' features in registers.
    template <int Blocks, class Sums>
    ARTMAP_AVX512 void addRows(const BlockRows* row, Sums* sums) const {
        const int width = rows.width;
        int i = 0;
        if constexpr (Blocks == 1) {
            for (; i + 16 <= width; i += 16) {
                __m512 v[16];
                loadSixteen(row[0], i, v);
                for (int k = 0; k < 16; ++k) sums[0].add(v[k], inputOf(input[i + k]));
            }
        }
        for (; i + 8 <= width; i += 8) {
            __m512 v[Blocks][8];
            for (int b = 0; b < Blocks; ++b) loadEight(row[b], i, v[b]);
            for (int k = 0; k < 8; ++k)
                for (int b = 0; b < Blocks; ++b) sums[b].add(v[b][k], inputOf(input[i + k]));
        }
        for (; i < width; i += 4) {
            const int count = std::min(4, width - i);
            __m512 v[Blocks][4];
            for (int b = 0; b < Blocks; ++b) loadUpToFour(row[b], i, count, v[b]);
            for (int k = 0; k < count; ++k)
                for (int b = 0; b < Blocks; ++b) sums[b].add(v[b][k], inputOf(input[i + k]));
        }
    }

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

    // The block of nodes from j on in float lanes, written where it passes the float test.
    // Returns the number of nodes written, 0 when it failed; the eligible ones are added to
    // eligibleCount.
    ARTMAP_AVX512 int floatBlock(int j, int& eligibleCount) const {
        BlockRows row[1];
        const int lanes = block(j, row[0]);
        FloatSums sums[1];
        addRows<1>(row, sums);
        if (!sums[0].test.passed()) return 0;
        eligibleCount += store(sums[0].matchSums(), sums[0].size, j, lanes);
        return lanes;
    }

    // The exact sums of the `Blocks` blocks from node j on, in double lanes. Returns the
    // number of nodes written; `floatWouldServe` tells whether the last block passed the
    // float test.
    template <int Blocks>
    ARTMAP_AVX512 int exactBlocks(int j, int& eligibleCount, bool& floatWouldServe) const {
        BlockRows row[Blocks];
        int lanes[Blocks];
        DoubleSums sums[Blocks];
        for (int b = 0; b < Blocks; ++b) lanes[b] = block(j + b * kLanes, row[b]);
        addRows<Blocks>(row, sums);
        int written = 0;
        for (int b = 0; b < Blocks; ++b) {
            eligibleCount += store(sums[b].matchSums(), sums[b].size, j + written, lanes[b]);
            written += lanes[b];
        }
        floatWouldServe = sums[Blocks - 1].test.passed();
        return written;
    }
};

// The pass over rows of four features (M = 2), block by block. The rows lie one after
// another; the four inputs stay in registers, as the stores could otherwise alias them and
// force reloads. Four features make short chains, so the double lanes need no second block
// in flight.
struct PassOverRowsOfFour {
    const Pass& pass;
    Input input[4];
    bool floatServes = true;

    template <class Sums>
    ARTMAP_AVX512 void addRows(int j, int lanes, Sums& sums) const {
        __m512 tau[4];
        loadContiguousFour(pass.rows.thresholds + static_cast<std::ptrdiff_t>(j) * 4, lanes, tau);
        for (int k = 0; k < 4; ++k) sums.add(tau[k], input[k]);
    }

    // The block of the `lanes` nodes from j on: in float lanes while they serve, written where
    // the block passes the float test; else in double lanes, which also tell whether the float
    // lanes would serve the next block. Returns how many of its nodes are eligible.
    ARTMAP_AVX512 int block(int j, int lanes) {
        if (floatServes) {
            FloatSums sums;
            addRows(j, lanes, sums);
            if (sums.test.passed()) return pass.store(sums.matchSums(), sums.size, j, lanes);
        }
        DoubleSums sums;
        addRows(j, lanes, sums);
        floatServes = sums.test.passed();
        return pass.store(sums.matchSums(), sums.size, j, lanes);
    }

    // Full blocks with their lane count known, then the last, masked one.
    ARTMAP_AVX512 int run() {
        const int nodes = pass.rows.nodes;
        int eligibleCount = 0;
        int j = 0;
        for (; j + kLanes <= nodes; j += kLanes) eligibleCount += block(j, kLanes);
        if (j < nodes) eligibleCount += block(j, nodes - j);
        return eligibleCount;
    }
};

}  // namespace

// Blocks of sixteen nodes. A block first tries the float lanes; one that fails the float test
// is computed again in double lanes, together with the next block. Once a block has needed
// the double lanes, the following ones go there directly (two at a time) until one would
// have passed the test, which the double lanes also run: rows of general thresholds then
// cost one pass, not two. Either way every block's sums are the exact ones.
ARTMAP_AVX512_TARGET int signalPass_avx512(const float* input, SignalRows rows, double choiceWeight, float threshold,
                                           SignalOut out) {
    const Pass pass{input, rows, _mm512_set1_pd(choiceWeight), _mm512_set1_ps(threshold), out};
    if (rows.width == 4) {
        PassOverRowsOfFour four{pass, {inputOf(input[0]), inputOf(input[1]), inputOf(input[2]), inputOf(input[3])}};
        return four.run();
    }
    int eligibleCount = 0;
    bool floatServes = true;
    for (int j = 0; j < rows.nodes;) {
        if (floatServes) {
            const int written = pass.floatBlock(j, eligibleCount);
            j += written;
            if (written > 0) continue;
        }
        if (rows.nodes - j > kLanes)
            j += pass.exactBlocks<2>(j, eligibleCount, floatServes);
        else
            j += pass.exactBlocks<1>(j, eligibleCount, floatServes);
    }
    return eligibleCount;
}

}  // namespace artmap_dynamics
