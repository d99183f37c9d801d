// The passes over the nodes class by class, with each class's nodes gathered apart in AVX2
// registers, eight nodes at a time (class_pass.h gives why the gathered sums have the plain
// loop's bits). The nodes of one class are gathered the same way, as their indices.
#include "dynamics/passes/class_pass.h"

#include "dynamics/passes/x86/avx2_support.h"
#include "dynamics/passes/x86/class_runs.h"

#include <cstdint>

namespace artmap_dynamics {

namespace {

constexpr int kLanes = 8;

// Fewer nodes cost less one by one than gathered.
constexpr int kGatheredNodes = 64;

// For each mask of eight lanes, the lanes it holds, lowest first: the permutation that moves
// them, in order, to the front of a register.
struct alignas(32) FrontLanes {
    std::int32_t of[256][kLanes];
    constexpr FrontLanes() : of() {
        for (int mask = 0; mask < 256; ++mask) {
            int front = 0;
            for (int lane = 0; lane < kLanes; ++lane)
                if (mask >> lane & 1) of[mask][front++] = lane;
        }
    }
};
constexpr FrontLanes kFrontLanes;

ARTMAP_AVX2 __m256i classesAt(const int* nodeClass, int j) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(nodeClass + j));
}

// The lanes of eight classes that hold the wanted one, as bits.
ARTMAP_AVX2 unsigned lanesOf(__m256i classes, __m256i wanted) {
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(classes, wanted))));
}

// The permutation that moves those lanes, in order, to the front.
ARTMAP_AVX2 __m256i toFront(unsigned lanes) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(kFrontLanes.of[lanes]));
}

ARTMAP_AVX2 int laneTotal(__m256i lanes) {
    const __m128i pairs = _mm_add_epi32(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
    const __m128i quads = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_cvtsi128_si32(_mm_add_epi32(quads, _mm_shuffle_epi32(quads, _MM_SHUFFLE(2, 3, 0, 1))));
}

// The nodes of each class, counted eight at a time in the lanes of a register per class.
template <int Classes>
ARTMAP_AVX2 void countClasses(const ClassedNodes& in, int whole, int (&count)[Classes]) {
    __m256i perLane[Classes];
    for (int k = 0; k < Classes; ++k) perLane[k] = _mm256_setzero_si256();
    for (int j = 0; j < whole; j += kLanes) {
        const __m256i classes = classesAt(in.nodeClass, j);
        // A lane that holds class k is all ones, -1.
        for (int k = 0; k < Classes; ++k)
            perLane[k] = _mm256_sub_epi32(perLane[k], _mm256_cmpeq_epi32(classes, _mm256_set1_epi32(k)));
    }
    for (int k = 0; k < Classes; ++k) count[k] = laneTotal(perLane[k]);
    for (int j = whole; j < in.nodes; ++j) ++count[in.nodeClass[j]];
}

// Gathers the activations of class k, in node order, from run[k] on: each register of eight
// nodes puts those of class k at the front and is stored whole, the next store starting
// past the ones that belong there. A run therefore needs room for eight past its end.
template <int Classes>
ARTMAP_AVX2 void gatherRuns(const ClassedNodes& in, int whole, float* const (&run)[Classes]) {
    float* at[Classes];
    for (int k = 0; k < Classes; ++k) at[k] = run[k];
    for (int j = 0; j < whole; j += kLanes) {
        const __m256i classes = classesAt(in.nodeClass, j);
        const __m256 activation = _mm256_loadu_ps(in.activation + j);
        for (int k = 0; k < Classes; ++k) {
            const unsigned lanes = lanesOf(classes, _mm256_set1_epi32(k));
            _mm256_storeu_ps(at[k], _mm256_permutevar8x32_ps(activation, toFront(lanes)));
            at[k] += __builtin_popcount(lanes);
        }
    }
    for (int j = whole; j < in.nodes; ++j) *at[in.nodeClass[j]]++ = in.activation[j];
}

template <int Classes>
__attribute__((target("avx2"))) void gatheredSums(ClassedNodes in, float* sums, float* scratch) {
    const int whole = in.nodes - in.nodes % kLanes;
    int count[Classes];
    countClasses(in, whole, count);
    float* run[Classes];
    placeRuns(scratch, count, kLanes, run);
    gatherRuns(in, whole, run);
    sumRuns(run, count, sums);
}

using GatheredSumsFn = void (*)(ClassedNodes in, float* sums, float* scratch);
constexpr GatheredSumsFn kGatheredSums[kGatheredClasses + 1] = {
    nullptr,         gatheredSums<1>, gatheredSums<2>, gatheredSums<3>, gatheredSums<4>,
    gatheredSums<5>, gatheredSums<6>, gatheredSums<7>, gatheredSums<8>};

__attribute__((target("avx2"))) void classSums_avx2(ClassedNodes in, float* sums, float* scratch) {
    if (in.classes < 1 || in.classes > kGatheredClasses || in.nodes < kGatheredNodes)
        classPasses_plain.classSums(in, sums, scratch);
    else
        kGatheredSums[in.classes](in, sums, scratch);
}

// Each register of eight nodes puts the indices of those of class k at the front and is
// stored whole from the next free place: found[n] on, with n <= j, so the store ends within
// the `nodes` ints. Counts whose exponent bits are all set are the infinite and NaN ones.
__attribute__((target("avx2"))) CreditedNodes creditedNodes_avx2(const int* nodeClass, const float* counts, int nodes,
                                                                 int k, int* found) {
    const __m256i wanted = _mm256_set1_epi32(k);
    const __m256i exponent = _mm256_set1_epi32(0x7f800000);
    __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i notFinite = _mm256_setzero_si256();
    int n = 0;
    int j = 0;
    for (; j + kLanes <= nodes; j += kLanes) {
        const unsigned lanes = lanesOf(classesAt(nodeClass, j), wanted);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(found + n), _mm256_permutevar8x32_epi32(index, toFront(lanes)));
        n += __builtin_popcount(lanes);
        index = _mm256_add_epi32(index, _mm256_set1_epi32(kLanes));
        const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(counts + j));
        notFinite = _mm256_or_si256(notFinite, _mm256_cmpeq_epi32(_mm256_and_si256(bits, exponent), exponent));
    }
    const CreditedNodes rest = classPasses_plain.creditedNodes(nodeClass + j, counts + j, nodes - j, k, found + n);
    for (int r = 0; r < rest.nodes; ++r) found[n + r] += j;
    return {n + rest.nodes, rest.finiteCounts && _mm256_testz_si256(notFinite, notFinite)};
}

// Both halves of each register of eight scaled in double lanes, as the plain loop scales
// each; the lanes of other classes cleared by their mask.
__attribute__((target("avx2"))) void keepClass_avx2(const int* nodeClass, int nodes, int k, double norm, float* y) {
    const __m256i wanted = _mm256_set1_epi32(k);
    const __m256d scale = _mm256_set1_pd(norm);
    int j = 0;
    for (; j + kLanes <= nodes; j += kLanes) {
        const __m256 kept = _mm256_castsi256_ps(_mm256_cmpeq_epi32(classesAt(nodeClass, j), wanted));
        const __m128 low = _mm256_cvtpd_ps(_mm256_mul_pd(scale, _mm256_cvtps_pd(_mm_loadu_ps(y + j))));
        const __m128 high = _mm256_cvtpd_ps(_mm256_mul_pd(scale, _mm256_cvtps_pd(_mm_loadu_ps(y + j + 4))));
        _mm256_storeu_ps(y + j, _mm256_and_ps(_mm256_set_m128(high, low), kept));
    }
    classPasses_plain.keepClass(nodeClass + j, nodes - j, k, norm, y + j);
}

}  // namespace

const ClassPasses classPasses_avx2{classSums_avx2, creditedNodes_avx2, keepClass_avx2};

}  // namespace artmap_dynamics
