// The winner scan in the two passes of the AVX2 route (winner_scan.h shows why they give the
// plain scan's list), over sixteen nodes per AVX-512 register. The nodes past the last full
// register are taken as the last sixteen nodes, the ones already taken masked off: no scalar
// tail, and no load past the end (whose bytes may be in stores still in flight, which a load
// must wait for).
#include "dynamics/passes/winner_scan.h"

#include "dynamics/passes/x86/avx512_support.h"

namespace artmap_dynamics {

namespace {

constexpr int kLanes = 16;

// The lanes whose eligibility flag among the sixteen from j on is not 0.
ARTMAP_AVX512 __mmask16 eligibleLanes(const unsigned char* eligible, int j) {
    const __m128i flags = _mm_loadu_si128(reinterpret_cast<const __m128i*>(eligible + j));
    return _mm_test_epi8_mask(flags, flags);
}

// The running largest eligible signal after the sixteen nodes from j, which also get
// y = Y = 0. The largest keeps its lane where the signal is NaN or the node ineligible.
ARTMAP_AVX512 __m512 takeSixteen(ScanNodes n, ScanOut out, int j, __m512 largest) {
    _mm512_storeu_ps(out.y + j, _mm512_setzero_ps());
    _mm512_storeu_ps(out.Y + j, _mm512_setzero_ps());
    return _mm512_mask_max_ps(largest, eligibleLanes(n.eligible, j), _mm512_loadu_ps(n.signal + j), largest);
}

// The largest eligible signal above -1, or -1; also clears y and Y of every node. Two
// running maxima cover the latency of one; the last sixteen nodes may be taken twice.
ARTMAP_AVX512 float largestEligible(ScanNodes n, ScanOut out) {
    __m512 first = _mm512_set1_ps(-1.0f), second = first;
    int j = 0;
    for (; j + 2 * kLanes <= n.nodes; j += 2 * kLanes) {
        first = takeSixteen(n, out, j, first);
        second = takeSixteen(n, out, j + kLanes, second);
    }
    if (j + kLanes <= n.nodes) {
        first = takeSixteen(n, out, j, first);
        j += kLanes;
    }
    if (j < n.nodes) second = takeSixteen(n, out, n.nodes - kLanes, second);
    return _mm512_reduce_max_ps(_mm512_max_ps(first, second));
}

// The eligible nodes among `lanes` of the sixteen from j on whose signal reaches low, as bits.
ARTMAP_AVX512 unsigned candidateLanes(ScanNodes n, int j, __mmask16 lanes, __m512 low) {
    return _mm512_mask_cmp_ps_mask(lanes & eligibleLanes(n.eligible, j), _mm512_loadu_ps(n.signal + j), low,
                                   _CMP_GE_OQ);
}

// Visits the candidates of every node, sixteen or thirty-two nodes to a word; the last nodes
// as the last sixteen, less the ones already visited.
template <class Visit>
ARTMAP_AVX512 void visitCandidates(const ScanNodes& n, __m512 low, Visit& visit) {
    int j = 0;
    for (; j + 2 * kLanes <= n.nodes; j += 2 * kLanes)
        visit(j, candidateLanes(n, j, 0xFFFF, low) | candidateLanes(n, j + kLanes, 0xFFFF, low) << kLanes);
    if (j + kLanes <= n.nodes) {
        visit(j, candidateLanes(n, j, 0xFFFF, low));
        j += kLanes;
    }
    if (j < n.nodes) {
        const int last = n.nodes - kLanes;
        visit(last, candidateLanes(n, last, static_cast<__mmask16>(0xFFFFu << (j - last)), low));
    }
}

}  // namespace

ARTMAP_AVX512_TARGET int winnerScan_avx512(const ScanNodes& n, float tolerance, ScanOut out) {
    // Too few nodes for one register.
    if (n.nodes < kLanes) return winnerScan_avx2(n, tolerance, out);
    const __m512 low = _mm512_set1_ps(largestEligible(n, out) - 2.0f * tolerance);
    CandidateCount count;
    visitCandidates(n, low, count);
    if (count.count <= 1) return count.single(n.signal, tolerance, out.ties);
    CandidateSteps steps{n.signal, tolerance, out.ties};
    visitCandidates(n, low, steps);
    return steps.tied;
}

}  // namespace artmap_dynamics
