// The class sums with each class's activations gathered apart sixteen nodes at a time in
// AVX-512 registers, then summed as in the AVX2 route (see class_pass_avx2.cpp); the passes
// over one class are the AVX2 route's. A register's nodes of one class are moved to its front
// in the register (a compress into memory would not be forwarded to the loads of the sums)
// and stored whole.
#include "dynamics/class_pass.h"

#include "dynamics/avx512_support.h"
#include "dynamics/class_runs.h"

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
            count[k] += __builtin_popcount(_mm512_cmpeq_epi32_mask(classes, _mm512_set1_epi32(k)));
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
            at[k] += __builtin_popcount(lanes);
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

}  // namespace

const ClassPasses classPasses_avx512{classSums_avx512, creditedNodes_avx2, keepClass_avx2};

}  // namespace artmap_dynamics
