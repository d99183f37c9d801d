// Distributed learning with features in the lanes of AVX2 registers (and, for the last two
// features of a row, across two nodes); learning_pass.h gives why the lanes have the plain
// loop's bits and which nodes may be skipped. max(x, 0) as maxpd(x, 0) gives 0 for NaN and
// for either zero, as std::max(0.0, x) does. The top-down rate of each feature is the same
// for every node and is formed once. Whether the rows have a sign bit set is asked for a
// block of nodes at once (thresholds are seldom negative), and node by node only in a block
// where some are. Nodes are sorted into the ones that learn without a branch per node (which nodes have
// activation follows their classes, no pattern a predictor learns); only those are updated.
#include "dynamics/passes/learning_pass.h"

#include "dynamics/passes/x86/avx2_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace artmap_dynamics {

namespace {

// Features updated in one sweep over the learning nodes: their per-feature values stay on
// the stack.
constexpr int kMostGroups = 16;
// Nodes sorted at once: at most 64, and at most kBlockFloats thresholds of each matrix, so
// that their rows are still in cache when they learn.
constexpr int kMostBlockNodes = 64;
constexpr int kBlockFloats = 2048;

ARTMAP_AVX2 __m256d positivePart(__m256d x) { return _mm256_max_pd(x, _mm256_setzero_pd()); }

// Lanes whose float is neither infinite nor NaN.
ARTMAP_AVX2 __m128 finite(__m128 v) {
    const __m128 magnitude = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    return _mm_cmp_ps(magnitude, _mm_set1_ps(__builtin_huge_valf()), _CMP_LT_OQ);
}

// What four lanes of features share in every node: A and the top-down rate.
struct FeatureLanes {
    __m256d input;
    __m256d topDownRate;
};

// The lanes of four features, given their A and sigma.
ARTMAP_AVX2 FeatureLanes featureLanes(__m128 input, __m128 sigma, __m256d rate) {
    FeatureLanes lanes;
    lanes.input = _mm256_cvtps_pd(input);
    const __m256d signal = _mm256_cvtps_pd(sigma);
    const __m256d gain = positivePart(_mm256_sub_pd(signal, lanes.input));
    // Where sigma is 0 the rate is -0 instead: the excess is +0 to +inf, so its product is -0
    // (which, added to any threshold, gives it back) or NaN (not kept), and the threshold
    // stays as the plain loop leaves it. sigma != 0 as in C++: true for NaN.
    const __m256d learns = _mm256_cmp_pd(signal, _mm256_setzero_pd(), _CMP_NEQ_UQ);
    lanes.topDownRate =
        _mm256_blendv_pd(_mm256_set1_pd(-0.0), _mm256_mul_pd(_mm256_div_pd(gain, signal), rate), learns);
    return lanes;
}

// Both updates of four thresholds of each matrix, whose lanes see activations y and Y;
// returns the thresholds to store.
struct Updated {
    __m128 bottomUp;
    __m128 topDown;
};

ARTMAP_AVX2 Updated update(const FeatureLanes& f, __m256d rate, __m256d y, __m256d Y, __m128 up, __m128 down) {
    const __m256d upWide = _mm256_cvtps_pd(up);
    const __m256d rise = positivePart(_mm256_sub_pd(_mm256_sub_pd(y, upWide), f.input));
    const __m128 newUp = _mm256_cvtpd_ps(_mm256_add_pd(upWide, _mm256_mul_pd(rate, rise)));

    const __m256d downWide = _mm256_cvtps_pd(down);
    const __m256d excess = positivePart(_mm256_sub_pd(Y, downWide));
    const __m128 newDown = _mm256_cvtpd_ps(_mm256_add_pd(downWide, _mm256_mul_pd(f.topDownRate, excess)));
    return {_mm_blendv_ps(up, newUp, finite(newUp)), _mm_blendv_ps(down, newDown, finite(newDown))};
}

// The 2, 4 or 6 floats at p in the low lanes, the others holding pad.
ARTMAP_AVX2 __m256 partialLanes(const float* p, int count, __m256 pad) {
    const __m128 padHalf = _mm256_castps256_ps128(pad);
    if (count == 2) return _mm256_set_m128(padHalf, _mm_loadl_pi(padHalf, reinterpret_cast<const __m64*>(p)));
    const __m128 high = count == 6 ? _mm_loadl_pi(padHalf, reinterpret_cast<const __m64*>(p + 4)) : padHalf;
    return _mm256_set_m128(high, _mm_loadu_ps(p));
}

// Whether any lane of lanes(bottom-up, top-down) has its sign bit set, over node j's two rows
// eight features at a time; lanes past the row hold pad.
template <class Lanes>
ARTMAP_AVX2 bool anyRowLane(const LearningRows& rows, int j, __m256 pad, Lanes lanes) {
    const std::size_t row = static_cast<std::size_t>(j) * rows.width;
    const float* up = rows.bottomUp + row;
    const float* down = rows.topDown + row;
    __m256 set = _mm256_setzero_ps();
    int i = 0;
    for (; i + 8 <= rows.width; i += 8)
        set = _mm256_or_ps(set, lanes(_mm256_loadu_ps(up + i), _mm256_loadu_ps(down + i)));
    if (i < rows.width) {  // widths are even
        const int rest = rows.width - i;
        set = _mm256_or_ps(set, lanes(partialLanes(up + i, rest, pad), partialLanes(down + i, rest, pad)));
    }
    return _mm256_movemask_ps(set) != 0;
}

// Either threshold, to ask for a sign bit.
struct EitherThreshold {
    ARTMAP_AVX2 __m256 operator()(__m256 up, __m256 down) const { return _mm256_or_ps(up, down); }
};

// Thresholds below (or unordered with) the node's activation.
struct BelowActivation {
    __m256 y, Y;
    ARTMAP_AVX2 __m256 operator()(__m256 up, __m256 down) const {
        return _mm256_or_ps(_mm256_cmp_ps(up, y, _CMP_NGE_UQ), _mm256_cmp_ps(down, Y, _CMP_NGE_UQ));
    }
};

ARTMAP_AVX2 bool rowSigned(const LearningRows& rows, int j) {
    return anyRowLane(rows, j, _mm256_setzero_ps(), EitherThreshold{});
}

// Whether node j, whose rows and input have no sign bit set, may learn.
ARTMAP_AVX2 bool mayLearn(const LearningSignals& s, const LearningRows& rows, int j) {
    return anyRowLane(rows, j, _mm256_set1_ps(__builtin_huge_valf()),
                      BelowActivation{_mm256_set1_ps(s.y[j]), _mm256_set1_ps(s.Y[j])});
}

// Bit k set where node first + k has activation: y or Y is not 0 (or is NaN). count <= 64.
ARTMAP_AVX2 std::uint64_t activeNodes(const LearningSignals& s, int first, int count) {
    std::uint64_t active = 0;
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256 y = _mm256_loadu_ps(s.y + first + k);
        const __m256 Y = _mm256_loadu_ps(s.Y + first + k);
        const __m256 nonzero = _mm256_or_ps(_mm256_cmp_ps(y, _mm256_setzero_ps(), _CMP_NEQ_UQ),
                                            _mm256_cmp_ps(Y, _mm256_setzero_ps(), _CMP_NEQ_UQ));
        active |= static_cast<std::uint64_t>(_mm256_movemask_ps(nonzero)) << k;
    }
    for (; k < count; ++k)
        active |= static_cast<std::uint64_t>(s.y[first + k] != 0.0f || s.Y[first + k] != 0.0f) << k;
    return active;
}

// How the blocks of one pass are sorted. Asking each node with activation whether it may
// learn pays where most are skipped, as in training; where most of those asked learn, the
// pass stops asking, and a block whose every node has activation then needs no look at its
// rows at all.
struct Sorting {
    bool inputSigned;
    bool askEach;
};

// Writes the nodes first + k with bit k set into `learning`, in order; returns how many.
ARTMAP_AVX2 int listed(std::uint64_t nodes, int first, int* learning) {
    int n = 0;
    for (; nodes != 0; nodes &= nodes - 1) learning[n++] = first + __builtin_ctzll(nodes);
    return n;
}

// Writes the nodes first to first + count - 1 (count <= 64) that learn into `learning`, in
// order; returns how many.
ARTMAP_AVX2 int learningNodes(const LearningSignals& s, const LearningRows& rows, Sorting& sorting, int first,
                              int count, int* learning) {
    const std::uint64_t block = ~std::uint64_t{0} >> (64 - count);
    if (sorting.inputSigned) return listed(block, first, learning);
    std::uint64_t learns = block & activeNodes(s, first, count);
    if (!sorting.askEach && learns == block) return listed(block, first, learning);
    const std::size_t start = static_cast<std::size_t>(first) * rows.width;
    const int floats = count * rows.width;
    if (anySignBit(rows.bottomUp + start, floats) || anySignBit(rows.topDown + start, floats)) {
        for (int k = 0; k < count; ++k) learns |= static_cast<std::uint64_t>(rowSigned(rows, first + k)) << k;
        return listed(learns, first, learning);
    }
    if (!sorting.askEach) return listed(learns, first, learning);
    const int asked = __builtin_popcountll(learns);
    int n = 0;
    for (; learns != 0; learns &= learns - 1) {
        const int j = first + __builtin_ctzll(learns);
        learning[n] = j;
        n += static_cast<int>(mayLearn(s, rows, j));  // branchless: kept or overwritten
    }
    if (asked >= 16 && 4 * n > 3 * asked) sorting.askEach = false;
    return n;
}

// Features first to first + 4 * groups - 1 of the listed nodes.
// Features first to first + 4 * groups - 1 of node j.
ARTMAP_AVX2 void learnNode(const LearningSignals& s, const LearningRows& rows, const FeatureLanes* lanes, __m256d rate,
                           int first, int groups, int j) {
    const std::size_t row = static_cast<std::size_t>(j) * rows.width + first;
    float* bottomUp = rows.bottomUp + row;
    float* topDown = rows.topDown + row;
    const __m256d y = _mm256_set1_pd(s.y[j]);
    const __m256d Y = _mm256_set1_pd(s.Y[j]);
    for (int g = 0; g < groups; ++g) {
        const Updated next = update(lanes[g], rate, y, Y, _mm_loadu_ps(bottomUp + 4 * g), _mm_loadu_ps(topDown + 4 * g));
        _mm_storeu_ps(bottomUp + 4 * g, next.bottomUp);
        _mm_storeu_ps(topDown + 4 * g, next.topDown);
    }
}

ARTMAP_AVX2 void learnGroups(const LearningSignals& s, const LearningRows& rows, const FeatureLanes* lanes,
                             int first, int groups, const int* learning, int count) {
    const __m256d rate = _mm256_set1_pd(s.rate);
    for (int k = 0; k < count; ++k) learnNode(s, rows, lanes, rate, first, groups, learning[k]);
}

// Two floats at p into the low or high half of v.
ARTMAP_AVX2 __m128 withLow(__m128 v, const float* p) { return _mm_loadl_pi(v, reinterpret_cast<const __m64*>(p)); }
ARTMAP_AVX2 __m128 withHigh(__m128 v, const float* p) { return _mm_loadh_pi(v, reinterpret_cast<const __m64*>(p)); }

// The last two features of the listed nodes, of two nodes at once: one in the low lanes,
// the next in the high ones. An odd last node takes both halves; they compute and store the
// same values.
ARTMAP_AVX2 void learnLastPairs(const LearningSignals& s, const LearningRows& rows, const FeatureLanes& lanes,
                                const int* learning, int count) {
    const __m256d rate = _mm256_set1_pd(s.rate);
    const int last = rows.width - 2;
    for (int k = 0; k < count; k += 2) {
        const int a = learning[k];
        const int b = learning[std::min(k + 1, count - 1)];
        float* upA = rows.bottomUp + static_cast<std::size_t>(a) * rows.width + last;
        float* upB = rows.bottomUp + static_cast<std::size_t>(b) * rows.width + last;
        float* downA = rows.topDown + static_cast<std::size_t>(a) * rows.width + last;
        float* downB = rows.topDown + static_cast<std::size_t>(b) * rows.width + last;
        const __m256d y = _mm256_cvtps_pd(_mm_set_ps(s.y[b], s.y[b], s.y[a], s.y[a]));
        const __m256d Y = _mm256_cvtps_pd(_mm_set_ps(s.Y[b], s.Y[b], s.Y[a], s.Y[a]));
        const __m128 up = withHigh(withLow(_mm_setzero_ps(), upA), upB);
        const __m128 down = withHigh(withLow(_mm_setzero_ps(), downA), downB);
        const Updated next = update(lanes, rate, y, Y, up, down);
        _mm_storel_pi(reinterpret_cast<__m64*>(upA), next.bottomUp);
        _mm_storeh_pi(reinterpret_cast<__m64*>(upB), next.bottomUp);
        _mm_storel_pi(reinterpret_cast<__m64*>(downA), next.topDown);
        _mm_storeh_pi(reinterpret_cast<__m64*>(downB), next.topDown);
    }
}

// The lanes of features first to first + 4 * groups - 1.
ARTMAP_AVX2 void groupLanes(const LearningSignals& s, int first, int groups, FeatureLanes* lanes) {
    const __m256d rate = _mm256_set1_pd(s.rate);
    for (int g = 0; g < groups; ++g)
        lanes[g] = featureLanes(_mm_loadu_ps(s.input + first + 4 * g), _mm_loadu_ps(s.sigma + first + 4 * g), rate);
}

// Few nodes, in one strip of features: each node is asked in turn and updated unless it has
// no activation and no sign bit in its rows or the input; sorting so few costs more than it
// saves.
ARTMAP_AVX2 void learnEachNode(const LearningSignals& s, const LearningRows& rows, const FeatureLanes* lanes,
                               bool inputSigned) {
    const __m256d rate = _mm256_set1_pd(s.rate);
    const int groupedWidth = rows.width - rows.width % 4;
    for (int j = 0; j < rows.nodes; ++j) {
        if (!inputSigned && s.y[j] == 0.0f && s.Y[j] == 0.0f && !rowSigned(rows, j)) continue;
        learnNode(s, rows, lanes, rate, 0, groupedWidth / 4, j);
        const std::size_t row = static_cast<std::size_t>(j) * rows.width;
        for (int i = groupedWidth; i < rows.width; ++i) learnFeature(s, j, i, rows.bottomUp + row, rows.topDown + row);
    }
}

constexpr int kFewestNodesToSort = 16;

}  // namespace

__attribute__((target("avx2"))) void distributedLearning_avx2(LearningSignals s, LearningRows rows) {
    const int groupedWidth = rows.width - rows.width % 4;
    const bool hasPair = groupedWidth < rows.width;
    Sorting sorting{anySignBit(s.input, rows.width), true};
    FeatureLanes lanes[kMostGroups];
    FeatureLanes pairLanes{};
    if (hasPair) {
        // Lanes 0, 1 and 2, 3 both hold the last two features.
        const __m128 input = withHigh(withLow(_mm_setzero_ps(), s.input + groupedWidth), s.input + groupedWidth);
        const __m128 sigma = withHigh(withLow(_mm_setzero_ps(), s.sigma + groupedWidth), s.sigma + groupedWidth);
        pairLanes = featureLanes(input, sigma, _mm256_set1_pd(s.rate));
    }
    // With one strip of features its lanes are formed once for all blocks.
    const bool oneStrip = groupedWidth <= 4 * kMostGroups;
    if (oneStrip) groupLanes(s, 0, groupedWidth / 4, lanes);
    if (oneStrip && rows.nodes < kFewestNodesToSort) return learnEachNode(s, rows, lanes, sorting.inputSigned);

    const int blockNodes = std::clamp(kBlockFloats / std::max(rows.width, 1), 1, kMostBlockNodes);
    int learning[kMostBlockNodes];
    for (int block = 0; block < rows.nodes; block += blockNodes) {
        const int count =
            learningNodes(s, rows, sorting, block, std::min(blockNodes, rows.nodes - block), learning);
        if (count == 0) continue;
        for (int first = 0; first < groupedWidth; first += 4 * kMostGroups) {
            const int groups = std::min(kMostGroups, (groupedWidth - first) / 4);
            if (!oneStrip) groupLanes(s, first, groups, lanes);
            learnGroups(s, rows, lanes, first, groups, learning, count);
        }
        if (hasPair) learnLastPairs(s, rows, pairLanes, learning, count);
    }
}

}  // namespace artmap_dynamics
