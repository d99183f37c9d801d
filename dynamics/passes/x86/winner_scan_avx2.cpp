// The winner scan in two passes over eight nodes per AVX2 register.
//
// winner_scan.h gives why the two passes give the plain scan's list: the first finds B, the
// second runs the plain scan's step over the candidates, the eligible nodes whose signal is
// at least L = float(B - 2 * tolerance), a compare per eight nodes and one test of the flags
// per 32.
#include "dynamics/passes/winner_scan.h"

#include "dynamics/passes/x86/avx2_support.h"

namespace artmap_dynamics {

namespace {

constexpr int kLanes = 8;

// All ones in the lanes whose flag among the eight at `eligible` is 0.
ARTMAP_AVX2 __m256 ineligibleLanes(const unsigned char* eligible) {
    const __m256i flags = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(eligible)));
    return _mm256_castsi256_ps(_mm256_cmpeq_epi32(flags, _mm256_setzero_si256()));
}

// The largest of the eight lanes, none of them NaN.
ARTMAP_AVX2 float largestLane(__m256 v) {
    __m128 m = _mm_max_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    m = _mm_max_ps(m, _mm_movehl_ps(m, m));
    m = _mm_max_ss(m, _mm_movehdup_ps(m));
    return _mm_cvtss_f32(m);
}

// The running largest signal after the eight nodes from j, which also get y = Y = 0.
// _mm256_max_ps gives its second operand where the first is NaN, so no NaN enters it.
ARTMAP_AVX2 __m256 takeEight(ScanNodes n, ScanOut out, int j, __m256 largest) {
    const __m256 t = _mm256_blendv_ps(_mm256_loadu_ps(n.signal + j), _mm256_set1_ps(-1.0f),
                                      ineligibleLanes(n.eligible + j));
    _mm256_storeu_ps(out.y + j, _mm256_setzero_ps());
    _mm256_storeu_ps(out.Y + j, _mm256_setzero_ps());
    return _mm256_max_ps(t, largest);
}

// B of the comment above; also clears y and Y of every node. Two running maxima cover the
// latency of one.
ARTMAP_AVX2 float largestEligible(ScanNodes n, ScanOut out) {
    __m256 first = _mm256_set1_ps(-1.0f), second = first;
    int j = 0;
    for (; j + 2 * kLanes <= n.nodes; j += 2 * kLanes) {
        first = takeEight(n, out, j, first);
        second = takeEight(n, out, j + kLanes, second);
    }
    if (j + kLanes <= n.nodes) {
        first = takeEight(n, out, j, first);
        j += kLanes;
    }
    float B = largestLane(_mm256_max_ps(first, second));
    for (; j < n.nodes; ++j) {
        if (n.eligible[j] && n.signal[j] > B) B = n.signal[j];
        out.y[j] = 0.0f;
        out.Y[j] = 0.0f;
    }
    return B;
}

// Bit k set where the flag of node k, among the 8 * Blocks nodes at `eligible`, is not 0.
template <int Blocks>
ARTMAP_AVX2 unsigned eligibleBits(const unsigned char* eligible) {
    if constexpr (Blocks == 4) {
        const __m256i flags = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(eligible));
        return ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(flags, _mm256_setzero_si256())));
    } else {
        static_assert(Blocks == 1, "blocks of 8 or 32 nodes");
        const __m128i flags = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(eligible));
        return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(flags, _mm_setzero_si128()))) & 0xFFu;
    }
}

// Bit k set where signal k, among the 8 * Blocks at `signal`, is at least low.
template <int Blocks>
ARTMAP_AVX2 unsigned reachingBits(const float* signal, __m256 low) {
    unsigned bits = 0;
    for (int b = 0; b < Blocks; ++b)
        bits |= static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(signal + kLanes * b), low,
                                                                       _CMP_GE_OQ)))
                << (kLanes * b);
    return bits;
}

// Bit k set where node j + k, among the next 8 * Blocks, is eligible with a signal reaching low.
template <int Blocks>
ARTMAP_AVX2 unsigned candidateBits(const ScanNodes& n, int j, __m256 low) {
    return reachingBits<Blocks>(n.signal + j, low) & eligibleBits<Blocks>(n.eligible + j);
}

// Visits the candidates of every node, 32 or 8 nodes to a word, then the last ones.
template <class Visit>
ARTMAP_AVX2 void visitCandidates(const ScanNodes& n, float low, Visit& visit) {
    const __m256 lowLanes = _mm256_set1_ps(low);
    int j = 0;
    for (; j + 4 * kLanes <= n.nodes; j += 4 * kLanes) visit(j, candidateBits<4>(n, j, lowLanes));
    for (; j + kLanes <= n.nodes; j += kLanes) visit(j, candidateBits<1>(n, j, lowLanes));
    unsigned rest = 0;
    for (int k = j; k < n.nodes; ++k) rest |= static_cast<unsigned>(n.eligible[k] && n.signal[k] >= low) << (k - j);
    visit(j, rest);
}

}  // namespace

__attribute__((target("avx2"))) int winnerScan_avx2(const ScanNodes& n, float tolerance, ScanOut out) {
    const float low = largestEligible(n, out) - 2.0f * tolerance;
    CandidateCount count;
    visitCandidates(n, low, count);
    if (count.count <= 1) return count.single(n.signal, tolerance, out.ties);
    CandidateSteps steps{n.signal, tolerance, out.ties};
    visitCandidates(n, low, steps);
    return steps.tied;
}

}  // namespace artmap_dynamics
