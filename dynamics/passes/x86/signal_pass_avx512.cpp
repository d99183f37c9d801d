// The choice-signal pass with sixteen nodes in the lanes of one AVX-512 register.
//
// The float and double lanes of the AVX2 route (signal_pass_avx2.cpp), twice as wide: each
// lane adds its node's features one by one in feature order, as the plain loop does, and a
// block takes the float lanes only where its thresholds pass the same float test (signal_pass.h
// gives the argument that makes the float sums exact there). Rows are loaded sixteen at
// a time, eight features of each (then four or fewer), and transposed in registers, so that
// one register holds one feature of sixteen nodes; rows of four features (M = 2), which lie
// one after another, take four loads. No
// feature is left to a scalar tail, and no read passes the end of a row or the last row.
//
// Every block is a whole one: the last ends at the last node and so may start among nodes
// already written, whose values it writes again, the same bits. A masked load or store would
// not be forwarded to or from the stores and loads around it (a node's row written by
// learning just before, the signals read by the choice just after), and would wait for the
// cache. Fewer nodes than a block take the AVX2 route.
#include "dynamics/passes/signal_pass.h"

#include "dynamics/passes/x86/avx512_support.h"

#include <algorithm>
#include <cstddef>

namespace artmap_dynamics {

namespace {

constexpr int kLanes = 16;

// Rows of the sixteen nodes of a block.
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

// v[k] = feature k of the sixteen rows of four from `rows` on, which lie one after another.
ARTMAP_AVX512 void loadContiguousFour(const float* rows, __m512 v[4]) {
    __m512 r[4];
    for (int q = 0; q < 4; ++q) r[q] = _mm512_loadu_ps(rows + 16 * q);
    transposeFours(r, v);
}

// The features i to i + count - 1 of a row, count <= 4, in the low lanes; the others hold +0.
ARTMAP_AVX512 __m128 upToFour(const float* row, int i, int count) {
    switch (count) {
        case 4: return _mm_loadu_ps(row + i);
        case 3: return _mm_movelh_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + i))),
                                     _mm_load_ss(row + i + 2));
        case 2: return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + i)));
        default: return _mm_load_ss(row + i);
    }
}

// v[k] = feature i + k of the sixteen rows, for k < count <= 4; lanes of the features past
// count hold +0.
ARTMAP_AVX512 void loadUpToFour(const BlockRows row, int i, int count, __m512 v[4]) {
    __m512 r[4];
    for (int q = 0; q < 4; ++q) {
        __m512 four = _mm512_castps128_ps512(upToFour(row[4 * q], i, count));
        four = _mm512_insertf32x4(four, upToFour(row[4 * q + 1], i, count), 1);
        four = _mm512_insertf32x4(four, upToFour(row[4 * q + 2], i, count), 2);
        r[q] = _mm512_insertf32x4(four, upToFour(row[4 * q + 3], i, count), 3);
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
    const __m512i lowLanes = _mm512_setr_epi32(0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27);
    const __m512i highLanes = _mm512_add_epi32(lowLanes, _mm512_set1_epi32(4));
    for (int c = 0; c < 4; ++c) {
        v[c] = _mm512_permutex2var_ps(u[c], lowLanes, u[4 + c]);
        v[4 + c] = _mm512_permutex2var_ps(u[c], highLanes, u[4 + c]);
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

    // The rows of the block of sixteen nodes from j on.
    void block(int j, BlockRows row) const {
        for (int k = 0; k < kLanes; ++k) row[k] = rows.thresholds + static_cast<std::ptrdiff_t>(j + k) * rows.width;
    }

    // Adds every feature of each block's rows, in feature order, to sums[b], eight features at
    // a time (sixteen features of sixteen rows would need more registers than there are, and
    // spill). With two blocks, their additions interleave, so that twice as many sums are in
    // flight.
    template <int Blocks, class Sums>
    ARTMAP_AVX512 void addRows(const BlockRows* row, Sums* sums) const {
        const int width = rows.width;
        int i = 0;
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

    // Writes S, H, T and the flags of the sixteen nodes from node j on; returns how many of
    // those from lane `fresh` on are eligible.
    ARTMAP_AVX512 int store(__m512 match, __m512 size, int j, int fresh) const {
        const __m512 signal =
            joinHalves(signalHalf(choiceWeight, _mm512_castps512_ps256(size), _mm512_castps512_ps256(match)),
                       signalHalf(choiceWeight, _mm512_extractf32x8_ps(size, 1), _mm512_extractf32x8_ps(match, 1)));
        // Ordered compare: a NaN signal is not eligible.
        const unsigned eligible = _mm512_cmp_ps_mask(signal, threshold, _CMP_GE_OQ);
        _mm512_storeu_ps(out.match + j, match);
        _mm512_storeu_ps(out.size + j, size);
        _mm512_storeu_ps(out.signal + j, signal);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out.eligible + j), _mm_maskz_set1_epi8(eligible, 1));
        return __builtin_popcount(eligible >> fresh);
    }

    // The block from node start on in float lanes, written where it passes the float test;
    // returns whether it did. Its eligible nodes from lane `fresh` on are added to
    // eligibleCount.
    ARTMAP_AVX512 bool floatBlock(int start, int fresh, int& eligibleCount) const {
        BlockRows row[1];
        block(start, row[0]);
        FloatSums sums[1];
        addRows<1>(row, sums);
        if (!sums[0].test.passed()) return false;
        eligibleCount += store(sums[0].matchSums(), sums[0].size, start, fresh);
        return true;
    }

    // The exact sums of the `Blocks` blocks from nodes start[b] on, in double lanes;
    // `floatWouldServe` tells whether the last block passed the float test.
    template <int Blocks>
    ARTMAP_AVX512 void exactBlocks(const int* start, const int* fresh, int& eligibleCount,
                                   bool& floatWouldServe) const {
        BlockRows row[Blocks];
        DoubleSums sums[Blocks];
        for (int b = 0; b < Blocks; ++b) block(start[b], row[b]);
        addRows<Blocks>(row, sums);
        for (int b = 0; b < Blocks; ++b) eligibleCount += store(sums[b].matchSums(), sums[b].size, start[b], fresh[b]);
        floatWouldServe = sums[Blocks - 1].test.passed();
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
    ARTMAP_AVX512 void addRows(int j, Sums& sums) const {
        __m512 tau[4];
        loadContiguousFour(pass.rows.thresholds + static_cast<std::ptrdiff_t>(j) * 4, tau);
        for (int k = 0; k < 4; ++k) sums.add(tau[k], input[k]);
    }

    // The block from node j on: in float lanes while they serve, written where the block
    // passes the float test; else in double lanes, which also tell whether the float lanes
    // would serve the next block. Returns how many of its nodes from lane `fresh` on are
    // eligible.
    ARTMAP_AVX512 int block(int j, int fresh) {
        if (floatServes) {
            FloatSums sums;
            addRows(j, sums);
            if (sums.test.passed()) return pass.store(sums.matchSums(), sums.size, j, fresh);
        }
        DoubleSums sums;
        addRows(j, sums);
        floatServes = sums.test.passed();
        return pass.store(sums.matchSums(), sums.size, j, fresh);
    }

    // Whole blocks, the last one ending at the last node.
    ARTMAP_AVX512 int run() {
        const int nodes = pass.rows.nodes;
        int eligibleCount = 0;
        int j = 0;
        for (; j + kLanes <= nodes; j += kLanes) eligibleCount += block(j, 0);
        if (j < nodes) eligibleCount += block(nodes - kLanes, j - (nodes - kLanes));
        return eligibleCount;
    }
};

// Blocks of sixteen nodes. A block first tries the float lanes; one that fails the float test
// is computed again in double lanes, together with the next block. Once a block has needed
// the double lanes, the following ones go there directly (two at a time) until one would
// have passed the test, which the double lanes also run: rows of general thresholds then
// cost one pass, not two. Either way every block's sums are the exact ones. Kept out of line,
// so that a call with fewer nodes than a block does not pay for its frame.
__attribute__((noinline)) ARTMAP_AVX512_TARGET int blocksOfSixteen(const float* input, SignalRows rows,
                                                                   double choiceWeight, float threshold,
                                                                   SignalOut out) {
    const Pass pass{input, rows, _mm512_set1_pd(choiceWeight), _mm512_set1_ps(threshold), out};
    if (rows.width == 4) {
        PassOverRowsOfFour four{pass, {inputOf(input[0]), inputOf(input[1]), inputOf(input[2]), inputOf(input[3])}};
        return four.run();
    }
    int eligibleCount = 0;
    bool floatServes = true;
    // The block that covers node j on: whole, so the last starts at most at nodes - 16, with
    // the lanes before `fresh` already written.
    const int lastStart = rows.nodes - kLanes;
    for (int j = 0; j < rows.nodes;) {
        const int start[2] = {std::min(j, lastStart), std::min(j + kLanes, lastStart)};
        const int fresh[2] = {j - start[0], j + kLanes - start[1]};
        if (floatServes && pass.floatBlock(start[0], fresh[0], eligibleCount)) {
            j = start[0] + kLanes;
        } else if (j + kLanes < rows.nodes) {
            pass.exactBlocks<2>(start, fresh, eligibleCount, floatServes);
            j = start[1] + kLanes;
        } else {
            pass.exactBlocks<1>(start, fresh, eligibleCount, floatServes);
            j = start[0] + kLanes;
        }
    }
    return eligibleCount;
}

}  // namespace

ARTMAP_AVX512_TARGET int signalPass_avx512(const float* input, SignalRows rows, double choiceWeight, float threshold,
                                           SignalOut out) {
    if (rows.nodes < kLanes) return signalPass_avx2(input, rows, choiceWeight, threshold, out);
    return blocksOfSixteen(input, rows, choiceWeight, threshold, out);
}

}  // namespace artmap_dynamics
