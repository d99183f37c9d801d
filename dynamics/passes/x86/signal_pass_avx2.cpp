// The choice-signal pass with eight nodes in the lanes of one AVX2 register.
//
// Each lane holds one node and adds that node's features in order, in float lanes where the
// float test passes and in double lanes elsewhere (signal_pass.h gives why both are exact).
// Rows are loaded eight at a time and transposed in registers, so that one register
// holds one feature of eight nodes. Only ARTMAP_AVX2 functions and signalPass_avx2 use
// AVX2, through GCC's target attribute and no file-wide -mavx2: nothing else in this file,
// nor any inline function it shares with the rest of the library, is compiled for AVX2.
#include "dynamics/passes/signal_pass.h"

#include "dynamics/passes/x86/avx2_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace artmap_dynamics {

namespace {

constexpr int kLanes = 8;

// The eight eligibility flags, bytes of 0 or 1, of each mask of eight lanes.
struct FlagBytes {
    std::uint64_t of[256];
    constexpr FlagBytes() : of() {
        for (int mask = 0; mask < 256; ++mask)
            for (int lane = 0; lane < 8; ++lane)
                if (mask >> lane & 1) of[mask] |= std::uint64_t{1} << (8 * lane);
    }
};
constexpr FlagBytes kFlagBytes;

// Rows of the eight nodes of a block; lanes past the last node repeat the block's
// first row, so that no read goes past the committed rows.
using BlockRows = const float* [kLanes];

// v[k] = feature i + k of the eight rows, for k < 8.
ARTMAP_AVX2 void loadEight(const BlockRows row, int i, __m256 v[8]) {
    for (int k = 0; k < 8; ++k) v[k] = _mm256_loadu_ps(row[k] + i);
    transposeEight(v);
}

// v[k] = feature k of eight rows of four features, from r[k] holding rows k and k + 4.
ARTMAP_AVX2 void transposeFour(const __m256 r[4], __m256 v[4]) {
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]);
    const __m256 t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]);
    const __m256 t3 = _mm256_unpackhi_ps(r[2], r[3]);
    v[0] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    v[1] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    v[2] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    v[3] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

// v[k] = feature i + k of the eight rows, for k < 4.
ARTMAP_AVX2 void loadFour(const BlockRows row, int i, __m256 v[4]) {
    __m256 r[4];
    for (int k = 0; k < 4; ++k)
        r[k] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(row[k] + i)),
                                    _mm_loadu_ps(row[k + 4] + i), 1);
    transposeFour(r, v);
}

// v[k] = feature k of the eight rows of four features from `rows` on, which lie one after
// another: four loads, and no row pointers.
ARTMAP_AVX2 void loadBlockOfFour(const float* rows, __m256 v[4]) {
    const __m256 low = _mm256_loadu_ps(rows), nextLow = _mm256_loadu_ps(rows + 8);
    const __m256 high = _mm256_loadu_ps(rows + 16), nextHigh = _mm256_loadu_ps(rows + 24);
    const __m256 r[4] = {_mm256_permute2f128_ps(low, high, 0x20), _mm256_permute2f128_ps(low, high, 0x31),
                         _mm256_permute2f128_ps(nextLow, nextHigh, 0x20),
                         _mm256_permute2f128_ps(nextLow, nextHigh, 0x31)};
    transposeFour(r, v);
}

// Features i and i + 1 of rows a and b: a's two, then b's two.
ARTMAP_AVX2 __m128 loadPair(const float* a, const float* b, int i) {
    return _mm_movelh_ps(_mm_castsi128_ps(_mm_loadu_si64(a + i)), _mm_castsi128_ps(_mm_loadu_si64(b + i)));
}

// v[k] = feature i + k of the eight rows, for k < 2.
ARTMAP_AVX2 void loadTwo(const BlockRows row, int i, __m256 v[2]) {
    const __m256 a = _mm256_set_m128(loadPair(row[4], row[5], i), loadPair(row[0], row[1], i));
    const __m256 b = _mm256_set_m128(loadPair(row[6], row[7], i), loadPair(row[2], row[3], i));
    v[0] = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    v[1] = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}

ARTMAP_AVX2 __m256 loadOne(const BlockRows row, int i) {
    return _mm256_setr_ps(row[0][i], row[1][i], row[2][i], row[3][i], row[4][i], row[5][i], row[6][i], row[7][i]);
}

// Feeds every feature of each block's rows, in feature order, to sums[b].add(thresholds, input).
// A row's features are taken eight, then four, two and one at a time: no feature is left
// to a scalar tail and no read passes the end of a row. With two blocks, their additions
// interleave, so that twice as many independent sums are in flight.
template <int Blocks, class Sums>
ARTMAP_AVX2 void sumRows(const BlockRows* row, const float* input, int width, Sums* sums) {
    __m256 v[Blocks][8];
    int i = 0;
    for (; i + 8 <= width; i += 8) {
        for (int b = 0; b < Blocks; ++b) loadEight(row[b], i, v[b]);
        for (int k = 0; k < 8; ++k)
            for (int b = 0; b < Blocks; ++b) sums[b].add(v[b][k], input[i + k]);
    }
    if (width - i >= 4) {
        for (int b = 0; b < Blocks; ++b) loadFour(row[b], i, v[b]);
        for (int k = 0; k < 4; ++k)
            for (int b = 0; b < Blocks; ++b) sums[b].add(v[b][k], input[i + k]);
        i += 4;
    }
    if (width - i >= 2) {
        for (int b = 0; b < Blocks; ++b) loadTwo(row[b], i, v[b]);
        for (int k = 0; k < 2; ++k)
            for (int b = 0; b < Blocks; ++b) sums[b].add(v[b][k], input[i + k]);
        i += 2;
    }
    if (width - i == 1)
        for (int b = 0; b < Blocks; ++b) sums[b].add(loadOne(row[b], i), input[i]);
}

// Whether float lanes give the exact sums for the thresholds seen so far: the float test of
// signal_pass.h, 0 <= tau <= 1 and float(1 - float(1 - tau)) == tau.
struct FloatTest {
    __m256 mismatch;  // bits where 1 - (1 - tau) and tau differ
    __m256i largest;  // the largest threshold bit pattern, unsigned: above 1.0f's when any is outside [+0, 1]

    ARTMAP_AVX2 void start() {
        mismatch = _mm256_setzero_ps();
        largest = _mm256_setzero_si256();
    }

    // weight = float(1 - tau)
    ARTMAP_AVX2 void add(__m256 tau, __m256 weight) {
        mismatch = _mm256_or_ps(mismatch, _mm256_xor_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), weight), tau));
        largest = _mm256_max_epu32(largest, _mm256_castps_si256(tau));
    }

    // True when every threshold of every lane passed.
    ARTMAP_AVX2 bool passed() const {
        const __m256i oneBits = _mm256_castps_si256(_mm256_set1_ps(1.0f));
        const __m256i inRange = _mm256_cmpeq_epi32(_mm256_max_epu32(largest, oneBits), oneBits);
        const __m256i bad = _mm256_castps_si256(mismatch);
        return _mm256_testz_si256(bad, bad) && _mm256_movemask_epi8(inRange) == -1;
    }
};

// The sums in float lanes: the exact ones when test.passed().
struct FloatSums {
    __m256 match;
    __m256 size;
    FloatTest test;

    ARTMAP_AVX2 void start() {
        match = size = _mm256_setzero_ps();
        test.start();
    }

    ARTMAP_AVX2 void add(__m256 tau, float a) { add(tau, _mm256_set1_ps(a)); }

    // a: the input in every lane.
    ARTMAP_AVX2 void add(__m256 tau, __m256 a) {
        const __m256 weight = _mm256_sub_ps(_mm256_set1_ps(1.0f), tau);
        // min_ps(x, y) is x < y ? x : y, so this is std::min(a, weight), NaN and zeros alike.
        match = _mm256_add_ps(match, _mm256_min_ps(weight, a));
        size = _mm256_add_ps(size, tau);
        test.add(tau, weight);
    }
};

// The sums with min(A_i, 1 - tau) and each match sum in double, rounded to float after
// every addition as the plain loop stores it: exact for any threshold. The float test
// runs beside them, to tell when the float lanes would serve again.
struct DoubleSums {
    __m256d low;   // match sums of lanes 0 to 3
    __m256d high;  // match sums of lanes 4 to 7
    __m256 size;
    FloatTest test;

    ARTMAP_AVX2 void start() {
        low = high = _mm256_setzero_pd();
        size = _mm256_setzero_ps();
        test.start();
    }

    ARTMAP_AVX2 static __m256d matchStep(__m256d sum, __m128 tau, __m256d a) {
        // min_pd(x, y) is x < y ? x : y, so this is std::min<double>(a, 1 - tau).
        const __m256d term = _mm256_min_pd(_mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_cvtps_pd(tau)), a);
        return _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(sum, term)));
    }

    ARTMAP_AVX2 void add(__m256 tau, float a) {
        const __m256d input = _mm256_set1_pd(a);
        low = matchStep(low, _mm256_castps256_ps128(tau), input);
        high = matchStep(high, _mm256_extractf128_ps(tau, 1), input);
        size = _mm256_add_ps(size, tau);
        test.add(tau, _mm256_sub_ps(_mm256_set1_ps(1.0f), tau));
    }

    ARTMAP_AVX2 __m256 match() const { return _mm256_set_m128(_mm256_cvtpd_ps(high), _mm256_cvtpd_ps(low)); }
};

// float(choiceWeight * H + S) in double, as the plain loop computes it.
ARTMAP_AVX2 __m128 signalHalf(__m256d choiceWeight, __m128 size, __m128 match) {
    return _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(choiceWeight, _mm256_cvtps_pd(size)), _mm256_cvtps_pd(match)));
}

// The pass's arguments, and where the blocks' rows start.
struct Pass {
    const float* input;
    SignalRows rows;
    double choiceWeight;
    float threshold;
    SignalOut out;

    // The rows of the block of nodes from j on; returns how many of its lanes are nodes.
    int block(int j, BlockRows row) const {
        const int lanes = std::min(kLanes, rows.nodes - j);
        for (int k = 0; k < kLanes; ++k)
            row[k] = rows.thresholds + static_cast<std::ptrdiff_t>(j + (k < lanes ? k : 0)) * rows.width;
        return lanes;
    }

    // Writes S, H, T and the flags of the `lanes` nodes from node j on; returns how many are eligible.
    ARTMAP_AVX2 int store(__m256 match, __m256 size, int j, int lanes) const {
        const __m256d weight = _mm256_set1_pd(choiceWeight);
        const __m256 signal =
            _mm256_set_m128(signalHalf(weight, _mm256_extractf128_ps(size, 1), _mm256_extractf128_ps(match, 1)),
                            signalHalf(weight, _mm256_castps256_ps128(size), _mm256_castps256_ps128(match)));
        // Ordered compare: a NaN signal is not eligible.
        const unsigned eligible =
            static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(signal, _mm256_set1_ps(threshold), _CMP_GE_OQ)));
        const std::uint64_t flags = kFlagBytes.of[eligible];
        if (lanes == kLanes) {
            _mm256_storeu_ps(out.match + j, match);
            _mm256_storeu_ps(out.size + j, size);
            _mm256_storeu_ps(out.signal + j, signal);
            std::memcpy(out.eligible + j, &flags, sizeof flags);
        } else {
            alignas(32) float buffer[3][kLanes];
            unsigned char bytes[kLanes];
            _mm256_store_ps(buffer[0], match);
            _mm256_store_ps(buffer[1], size);
            _mm256_store_ps(buffer[2], signal);
            std::memcpy(bytes, &flags, sizeof flags);
            const std::size_t n = static_cast<std::size_t>(lanes);
            std::memcpy(out.match + j, buffer[0], n * sizeof(float));
            std::memcpy(out.size + j, buffer[1], n * sizeof(float));
            std::memcpy(out.signal + j, buffer[2], n * sizeof(float));
            std::memcpy(out.eligible + j, bytes, n);
        }
        return __builtin_popcount(eligible & ((1u << lanes) - 1));
    }

    // The sums of the block of nodes from j on in float lanes, written where the block passes
    // the float test. Returns the number of nodes written, 0 when it failed; the eligible
    // ones are added to eligibleCount.
    ARTMAP_AVX2 int floatBlock(int j, int& eligibleCount) const {
        BlockRows row[1];
        const int lanes = block(j, row[0]);
        FloatSums sums[1];
        sums[0].start();
        sumRows<1>(row, input, rows.width, sums);
        if (!sums[0].test.passed()) return 0;
        eligibleCount += store(sums[0].match, sums[0].size, j, lanes);
        return lanes;
    }

    // Full blocks of rows of four features (M = 2) from node `next` on, in float lanes, as long
    // as they pass the float test; `next` is left at the first block not written. The inputs
    // stay in registers: the stores could otherwise alias them and force reloads.
    ARTMAP_AVX2 int floatBlocksOfFour(int& next) const {
        const __m256 a[4] = {_mm256_set1_ps(input[0]), _mm256_set1_ps(input[1]), _mm256_set1_ps(input[2]),
                             _mm256_set1_ps(input[3])};
        int eligibleCount = 0;
        int j = next;
        for (; j + kLanes <= rows.nodes; j += kLanes) {
            __m256 v[4];
            loadBlockOfFour(rows.thresholds + static_cast<std::ptrdiff_t>(j) * 4, v);
            FloatSums sums;
            sums.start();
            for (int k = 0; k < 4; ++k) sums.add(v[k], a[k]);
            if (!sums.test.passed()) break;
            eligibleCount += store(sums.match, sums.size, j, kLanes);
        }
        next = j;
        return eligibleCount;
    }

    // The exact sums of the `Blocks` blocks from node j on, in double lanes. Returns the
    // eligible count; `floatWouldServe` tells whether the last block passed the float test.
    template <int Blocks>
    ARTMAP_AVX2 int exactBlocks(int j, bool& floatWouldServe) const {
        BlockRows row[Blocks];
        int lanes[Blocks];
        DoubleSums sums[Blocks];
        for (int b = 0; b < Blocks; ++b) {
            lanes[b] = block(j + b * kLanes, row[b]);
            sums[b].start();
        }
        sumRows<Blocks>(row, input, rows.width, sums);
        int eligibleCount = 0;
        for (int b = 0; b < Blocks; ++b) eligibleCount += store(sums[b].match(), sums[b].size, j + b * kLanes, lanes[b]);
        floatWouldServe = sums[Blocks - 1].test.passed();
        return eligibleCount;
    }
};

}  // namespace

// Blocks of eight nodes. A block first tries the float lanes; one that fails the float test
// is computed again in double lanes, together with the next block. Once a block has needed
// the double lanes, the following ones go there directly (two at a time) until one would
// have passed the test, which the double lanes also run: rows of general thresholds then
// cost one pass, not two. Either way every block's sums are the exact ones. Rows of four
// features (M = 2) take their float blocks in a loop of their own.
__attribute__((target("avx2"))) int signalPass_avx2(const float* input, SignalRows rows, double choiceWeight,
                                                    float threshold, SignalOut out) {
    const Pass pass{input, rows, choiceWeight, threshold, out};
    int eligibleCount = 0;
    bool floatServes = true;
    for (int j = 0; j < rows.nodes;) {
        if (floatServes) {
            const int from = j;
            if (rows.width == 4 && rows.nodes - j >= kLanes)
                eligibleCount += pass.floatBlocksOfFour(j);
            else
                j += pass.floatBlock(j, eligibleCount);
            if (j > from) continue;
        }
        if (rows.nodes - j > kLanes) {
            eligibleCount += pass.exactBlocks<2>(j, floatServes);
            j += 2 * kLanes;
        } else {
            eligibleCount += pass.exactBlocks<1>(j, floatServes);
            j += kLanes;
        }
    }
    return eligibleCount;
}

}  // namespace artmap_dynamics
