// The passes class by class with sixteen nodes to an AVX-512 register: the class sums, with
// each class's activations gathered apart and then summed as in the AVX2 route (see
// class_pass.h), the credited nodes, gathered the same way as indices, and the kept
// class. A register's nodes of one class are moved to its front in the register (a compress
// into memory would not be forwarded to the loads after it) and stored whole.
#include "dynamics/passes/class_pass.h"

#include "dynamics/passes/x86/avx512_support.h"
#include "dynamics/passes/x86/class_runs.h"

namespace artmap_dynamics {

namespace {

constexpr int kLanes = 16;

// Fewer nodes cost less with the AVX2 route.
constexpr int kGatheredNodes = 64;

// The nodes of each class.
template <int Classes>
ARTMAP_AVX512 void countClasses(const ClassedNodes& in, int whole, int (&count)[Classes]) {
    for (int k = 0; k < Classes; ++k) count[k] = 0;
    for (int j = 0; j < whole; j += kLanes) {
        const __m512i classes = _mm512_loadu_si512(in.nodeClass + j);
        for (int k = 0; k < Classes; ++k)
            count[k] += lanesSet(_mm512_cmpeq_epi32_mask(classes, _mm512_set1_epi32(k)));
    }
    for (int j = whole; j < in.nodes; ++j) ++count[in.nodeClass[j]];
}

// Gathers the activations of class k, in node order, from run[k] on: each register of sixteen
// nodes moves those of class k to the front and is stored whole, the next store starting past
// the ones that belong there. A run therefore needs room for sixteen past its end.
template <int Classes>
ARTMAP_AVX512 void gatherRuns(const ClassedNodes& in, int whole, float* const (&run)[Classes]) {
    float* at[Classes];
    for (int k = 0; k < Classes; ++k) at[k] = run[k];
    for (int j = 0; j < whole; j += kLanes) {
        const __m512i classes = _mm512_loadu_si512(in.nodeClass + j);
        const __m512 activation = _mm512_loadu_ps(in.activation + j);
        for (int k = 0; k < Classes; ++k) {
            const __mmask16 lanes = _mm512_cmpeq_epi32_mask(classes, _mm512_set1_epi32(k));
            _mm512_storeu_ps(at[k], _mm512_maskz_compress_ps(lanes, activation));
            at[k] += lanesSet(lanes);
        }
    }
    for (int j = whole; j < in.nodes; ++j) *at[in.nodeClass[j]]++ = in.activation[j];
}

template <int Classes>
ARTMAP_AVX512_TARGET void gatheredSums(ClassedNodes in, float* sums, float* scratch) {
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

void classSums_avx512(ClassedNodes in, float* sums, float* scratch) {
    if (in.classes < 1 || in.classes > kGatheredClasses || in.nodes < kGatheredNodes)
        classPasses_avx2.classSums(in, sums, scratch);
    else
        kGatheredSums[in.classes](in, sums, scratch);
}

// Each register of sixteen nodes moves the indices of those of class k to its front and is
// stored whole from the next free place: found[n] on, with n <= j, so the store ends within
// the `nodes` ints. Counts whose exponent bits are all set are the infinite and NaN ones.
ARTMAP_AVX512_TARGET CreditedNodes creditedNodes_avx512(const int* nodeClass, const float* counts, int nodes, int k,
                                                        int* found) {
    const __m512i wanted = _mm512_set1_epi32(k);
    const __m512i exponent = _mm512_set1_epi32(0x7f800000);
    __m512i index = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __mmask16 notFinite = 0;
    int n = 0;
    int j = 0;
    for (; j + kLanes <= nodes; j += kLanes) {
        const __mmask16 lanes = _mm512_cmpeq_epi32_mask(_mm512_loadu_si512(nodeClass + j), wanted);
        _mm512_storeu_si512(found + n, _mm512_maskz_compress_epi32(lanes, index));
        n += lanesSet(lanes);
        index = _mm512_add_epi32(index, _mm512_set1_epi32(kLanes));
        const __m512i bits = _mm512_loadu_si512(counts + j);
        notFinite |= _mm512_cmpeq_epi32_mask(_mm512_and_si512(bits, exponent), exponent);
    }
    const CreditedNodes rest = classPasses_avx2.creditedNodes(nodeClass + j, counts + j, nodes - j, k, found + n);
    for (int r = 0; r < rest.nodes; ++r) found[n + r] += j;
    return {n + rest.nodes, rest.finiteCounts && notFinite == 0};
}

// Both halves of each register of sixteen scaled in double lanes, as the plain loop scales
// each; the lanes of other classes cleared by their mask. The nodes past the last whole
// register go to the AVX2 route (a block moved back over scaled nodes would scale them again).
ARTMAP_AVX512_TARGET void keepClass_avx512(const int* nodeClass, int nodes, int k, double norm, float* y) {
    const __m512i wanted = _mm512_set1_epi32(k);
    const __m512d scale = _mm512_set1_pd(norm);
    int j = 0;
    for (; j + kLanes <= nodes; j += kLanes) {
        const __mmask16 kept = _mm512_cmpeq_epi32_mask(_mm512_loadu_si512(nodeClass + j), wanted);
        const __m256 low = _mm512_cvtpd_ps(_mm512_mul_pd(scale, _mm512_cvtps_pd(_mm256_loadu_ps(y + j))));
        const __m256 high = _mm512_cvtpd_ps(_mm512_mul_pd(scale, _mm512_cvtps_pd(_mm256_loadu_ps(y + j + 8))));
        _mm512_storeu_ps(y + j, _mm512_maskz_mov_ps(kept, _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1)));
    }
    classPasses_avx2.keepClass(nodeClass + j, nodes - j, k, norm, y + j);
}

}  // namespace

const ClassPasses classPasses_avx512{classSums_avx512, creditedNodes_avx512, keepClass_avx512};

}  // namespace artmap_dynamics
