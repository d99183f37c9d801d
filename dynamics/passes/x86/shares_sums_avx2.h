// The two sums over the nodes of distributed activation, in node order as the plain loops
// make them: in steps where they must be, counted in blocks where they can be (see
// shares_pass.h). The steps are AVX2; the blocks are counted by a `Counter`, whose
// lanes are those of its route. Included only by the shares passes' AVX2 and AVX-512 files.
//
// A Counter has two functions, each taking whole blocks from node j on, leaving j at the
// first node not taken, and returning what countBlocks returns:
//   Counted reciprocals(const CostInputs&, const double* powered, double perFineUnit,
//                       int& j, double count)
// counts the reciprocal costs in units 1 / perFineUnit, then rounded to units 2^29 times
// coarser, from a float total of `count` such units;
//   Counted terms(const float* y, const float* counts, double perUnit, int& j, int nodes,
//                 double count)
// counts the weighted terms in units 1 / perUnit, from a double sum of `count` units.
#ifndef ARTMAP_DYNAMICS_PASSES_X86_SHARES_SUMS_AVX2_H
#define ARTMAP_DYNAMICS_PASSES_X86_SHARES_SUMS_AVX2_H

#include "dynamics/passes/x86/avx2_support.h"
#include "dynamics/passes/x86/counted_sum_avx2.h"
#include "dynamics/passes/shares_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace artmap_dynamics {

// All bits set in the lanes of the four nodes from j on that are eligible.
ARTMAP_AVX2 __m256d eligibleLanes(const unsigned char* eligible, int j) {
    std::uint32_t flags;
    std::memcpy(&flags, eligible + j, sizeof flags);
    const __m128i wide = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(flags)));
    return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmpgt_epi32(wide, _mm_setzero_si128())));
}

// powered[j] = cost_j^p for the eligible nodes (and, at the default power, for the others).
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

// The plain loop's steps of the reciprocal total over nodes from to to - 1.
inline float exactSteps(const CostInputs& in, const double* powered, int from, int to, float total) {
    for (int j = from; j < to; ++j)
        if (in.eligible[j]) total = static_cast<float>(total + 1.0 / powered[j]);
    return total;
}

// The reciprocals of the four powered costs from j on; -0 for ineligible nodes.
ARTMAP_AVX2 __m256d reciprocals(const CostInputs& in, const double* powered, int j) {
    return _mm256_blendv_pd(_mm256_set1_pd(-0.0), _mm256_div_pd(_mm256_set1_pd(1.0), _mm256_loadu_pd(powered + j)),
                            eligibleLanes(in.eligible, j));
}

constexpr int kGuessedNodes = 8;

// The total of the plain loop is a chain of additions, each rounded: t' = float(t + r) with
// r = 1 / powered in double. Eight steps of it as a chain of float additions, t' = t + float(r),
// a guess that each step then checks off the chain: the step is right when
// float(double(t) + r) has the bits of t'. Where every step is right the total is exact by
// induction from an exact start; from the first wrong step on, the chain is made exactly.
// An ineligible node adds -0 in both, which leaves every t as it is, -0 included.
ARTMAP_AVX2 float guessedSteps(const CostInputs& in, const double* powered, int j, float total) {
    const __m256d low = reciprocals(in, powered, j), high = reciprocals(in, powered, j + 4);
    alignas(32) float steps[kGuessedNodes];
    _mm256_store_ps(steps, _mm256_set_m128(_mm256_cvtpd_ps(high), _mm256_cvtpd_ps(low)));
    // The chain: only t[k] + steps[k] feeds the next step; the check below is off it.
    float t[kGuessedNodes + 1];
    t[0] = total;
    for (int k = 0; k < kGuessedNodes; ++k) t[k + 1] = t[k] + steps[k];
    const __m256 before = _mm256_setr_ps(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
    const __m256 after = _mm256_setr_ps(t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);
    const __m256 checked =
        _mm256_set_m128(_mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(before, 1)), high)),
                        _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(before)), low)));
    const __m256i same = _mm256_cmpeq_epi32(_mm256_castps_si256(checked), _mm256_castps_si256(after));
    const unsigned wrong = ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(same))) & 0xffu;
    if (wrong == 0) return t[kGuessedNodes];
    const int first = __builtin_ctz(wrong);
    return exactSteps(in, powered, j + first, j + kGuessedNodes, t[first]);
}

// Whether the total is a positive normal float, which countedSteps can take from.
inline bool countable(float total) {
    return total >= std::numeric_limits<float>::min() && total <= std::numeric_limits<float>::max();
}

// Steps from a positive normal total t in [2^e, 2^(e + 1)), counted in units u = 2^(e - 23) of
// its last place (see shares_pass.h). Each step rounds twice:
// - double(t) + r rounds t + r to a multiple of u 2^-29, the double spacing there; t is a
//   multiple of u, so this is t + m u 2^-29 with m = r / (u 2^-29) rounded to the nearest
//   integer, ties to even (t adds an even number of those units, which leaves the parity).
//   r / (u 2^-29) is r times a power of two: exact, or below the smallest normal double and
//   so rounded to 0 either way.
// - float() then rounds to a multiple of u: d = m 2^-29 rounded to the nearest integer.
// Leaves j at the first node not taken, and total the total before it.
template <class Counter>
ARTMAP_AVX2 void countedSteps(const CostInputs& in, const double* powered, int& j, float& total) {
    const int e = exponentOf(total);
    const double unit = powerOfTwo(e - 23);
    const double count = total * powerOfTwo(23 - e);  // total / unit, in [2^23, 2^24)
    total = static_cast<float>((count + Counter::reciprocals(in, powered, powerOfTwo(52 - e), j, count).units) * unit);
}

// Past the first nodes, blocks whose total is a positive normal float are counted; the others,
// and a block that refuses counting (a new binade, a tie, a negative or NaN reciprocal), take
// guessed steps.
template <class Counter>
ARTMAP_AVX2 float reciprocalTotal(const CostInputs& in, const double* powered) {
    float total = 0.0f;
    int j = 0;
    while (j + kGuessedNodes <= in.nodes) {
        if (j >= kFirstSteppedNodes && countable(total) && in.nodes - j >= kCountedNodes) {
            const int from = j;
            countedSteps<Counter>(in, powered, j, total);
            if (j > from) continue;
        }
        total = guessedSteps(in, powered, j, total);
        j += kGuessedNodes;
    }
    return exactSteps(in, powered, j, in.nodes, total);
}

// weight_j * y_j for the four nodes from j on, exact in double (a product of two floats).
ARTMAP_AVX2 __m256d weighted(const float* y, const float* counts, int j) {
    const __m256d share = _mm256_cvtps_pd(_mm_loadu_ps(y + j));
    return counts ? _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(counts + j)), share) : share;
}

inline double weightedTerm(const float* y, const float* counts, int j) {
    return (counts ? static_cast<double>(counts[j]) : 1.0) * y[j];
}

// The plain loop's steps over nodes from to to - 1.
inline double termSteps(const float* y, const float* counts, int from, int to, double sum) {
    for (int j = from; j < to; ++j) sum += weightedTerm(y, counts, j);
    return sum;
}

// Whether a sum is positive and normal, and far enough above the smallest normal double that
// its unit and the unit's reciprocal are normal too.
inline bool countable(double sum) { return sum >= 0x1p-960 && sum <= std::numeric_limits<double>::max(); }

// Steps from a positive normal sum s in [2^e, 2^(e + 1)), counted in units u = 2^(e - 52) of
// its last place (see shares_pass.h): s + x rounds once, to s + d u with d = x / u rounded
// to the nearest integer; x / u is x times a power of two, exact, or below the smallest normal
// double and so rounded to 0 either way. Leaves j at the first node not taken, and sum the sum
// before it; returns whether a term there can never be counted.
template <class Counter>
ARTMAP_AVX2 bool countedTerms(const float* y, const float* counts, int& j, int nodes, double& sum) {
    const int e = exponentOf(sum);
    const double unit = powerOfTwo(e - 52);
    const double count = sum * powerOfTwo(52 - e);  // sum / unit, in [2^52, 2^53)
    const Counted counted = Counter::terms(y, counts, powerOfTwo(52 - e), j, nodes, count);
    sum = (count + counted.units) * unit;
    return counted.irregular;
}

constexpr int kOrderFreeNodes = 64;

// Where every term is a multiple of 2^g and the sum of their magnitudes is at most
// 2^(g + 53), every partial sum, in any order, is a multiple of 2^g below 2^(g + 53) and so a
// double: no addition rounds, and any order gives the exact sum, the plain loop's. That sum of
// magnitudes is at most nodes times the largest one; g is the smallest exponent that bound
// allows, and the test of every term is that it times 2^-g is an integer. Writes the sum of
// the first `nodes` terms, made in parallel lanes, where they pass; returns whether they did.
ARTMAP_AVX2 bool orderFreeSum(const float* y, const float* counts, int nodes, double& sum) {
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
    // A NaN anywhere leaves the sum to node order, whatever the bound.
    double bound = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    bool finite = _mm256_movemask_pd(notFinite) == 0;
    for (int j = grouped; j < nodes; ++j) {
        const double magnitude = std::fabs(weightedTerm(y, counts, j));
        finite = finite && magnitude < __builtin_huge_val();
        bound = std::max(bound, magnitude);
    }
    if (!finite || bound == 0.0) return false;
    // 2^(e + 1) exceeds b, the rounded product, whose exponent is e; twice that covers its rounding.
    const int g = exponentOf(bound * nodes) + 2 - 53;
    if (g > 0 || g < -1000) return false;
    const __m256d scale = _mm256_set1_pd(powerOfTwo(-g));
    // Alternate groups of four go to two sums, so that two additions are in flight; the first
    // term that fails ends the test (products of two floats often fail at once).
    __m256d sums[2] = {_mm256_setzero_pd(), _mm256_setzero_pd()};
    for (int j = 0; j < grouped; j += 4) {
        const __m256d term = weighted(y, counts, j);
        const __m256d scaled = _mm256_mul_pd(term, scale);
        const __m256d whole = _mm256_round_pd(scaled, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        if (_mm256_movemask_pd(_mm256_cmp_pd(whole, scaled, _CMP_NEQ_UQ)) != 0) return false;
        sums[(j / 4) % 2] = _mm256_add_pd(sums[(j / 4) % 2], term);
    }
    _mm256_store_pd(lanes, _mm256_add_pd(sums[0], sums[1]));
    double total = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    const double step = powerOfTwo(g);
    for (int j = grouped; j < nodes; ++j) {
        const double term = weightedTerm(y, counts, j);
        if (std::nearbyint(term / step) != term / step) return false;
        total += term;
    }
    sum = total;
    return true;
}

constexpr int kSteppedNodes = 16;

// The double sum in node order: over the first nodes in any order where no addition rounds,
// else in steps; then counted where it can be, in steps elsewhere: until the sum is
// countable, and over the block where it enters a new binade. Terms that fall between units
// (products of two floats often do) or are negative leave the rest of the sum to the steps,
// which then cost less than trying to count.
template <class Counter>
ARTMAP_AVX2 double countedSum(const float* y, const float* counts, int nodes) {
    int j = std::min(nodes, kFirstSteppedNodes);
    double sum = 0.0;
    if (j < kOrderFreeNodes || !orderFreeSum(y, counts, j, sum)) sum = termSteps(y, counts, 0, j, 0.0);
    while (j + kCountedNodes <= nodes) {
        if (countable(sum)) {
            const int from = j;
            if (countedTerms<Counter>(y, counts, j, nodes, sum)) break;
            if (j > from) continue;
        }
        sum = termSteps(y, counts, j, j + kSteppedNodes, sum);
        j += kSteppedNodes;
    }
    return termSteps(y, counts, j, nodes, sum);
}

}  // namespace artmap_dynamics

#endif  // ARTMAP_DYNAMICS_PASSES_X86_SHARES_SUMS_AVX2_H
