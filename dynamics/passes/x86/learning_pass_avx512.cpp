// Distributed learning where a row is a whole part of an AVX-512 register (2, 4, 8 or 16
// floats): groups of sixteen nodes in which none can learn are found sixteen thresholds at a
// time and skipped; the AVX2 route learns the other groups, and finds again which of their
// nodes learn.
//
// A node learns nothing where its rows and the input have no sign bit set and its y and Y are
// at most each of its bottom-up and top-down thresholds, or are both 0 (see
// learning_pass.h). Each lane compares its threshold with its node's activation
// (unordered counts as below, so NaNs are never skipped here) and looks for a sign bit; a lane
// of a node with y = Y = 0 finds nothing below unless its threshold is NaN, which only sends
// the group on to the AVX2 route. A group is skipped where no lane finds anything.
#include "dynamics/passes/learning_pass.h"

#include "dynamics/passes/x86/avx2_support.h"
#include "dynamics/passes/x86/avx512_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace artmap_dynamics {

namespace {

constexpr int kLanes = 16;

// For each register of a row width's sixteen nodes, the node (of the sixteen) of each lane.
template <int Width>
struct NodeOfLane {
    alignas(64) std::int32_t of[Width][kLanes];
    constexpr NodeOfLane() : of() {
        for (int q = 0; q < Width; ++q)
            for (int lane = 0; lane < kLanes; ++lane) of[q][lane] = q * (kLanes / Width) + lane / Width;
    }
};
template <int Width>
constexpr NodeOfLane<Width> kNodeOfLane{};

// Whether a node of the sixteen from `first` on may learn.
template <int Width>
ARTMAP_AVX512 bool mayLearnInGroup(const LearningSignals& s, const LearningRows& rows, int first) {
    const std::size_t start = static_cast<std::size_t>(first) * Width;
    const __m512 y = _mm512_loadu_ps(s.y + first);
    const __m512 Y = _mm512_loadu_ps(s.Y + first);
    __m512 signs = _mm512_setzero_ps();
    __mmask16 below = 0;
    for (int q = 0; q < Width; ++q) {
        const std::size_t at = start + static_cast<std::size_t>(q) * kLanes;
        const __m512 up = _mm512_loadu_ps(rows.bottomUp + at);
        const __m512 down = _mm512_loadu_ps(rows.topDown + at);
        const __m512i node = _mm512_load_si512(kNodeOfLane<Width>.of[q]);
        below |= _mm512_cmp_ps_mask(up, _mm512_permutexvar_ps(node, y), _CMP_NGE_UQ) |
                 _mm512_cmp_ps_mask(down, _mm512_permutexvar_ps(node, Y), _CMP_NGE_UQ);
        signs = _mm512_or_ps(signs, _mm512_or_ps(up, down));
    }
    return (below | _mm512_movepi32_mask(_mm512_castps_si512(signs))) != 0;
}

// The AVX2 route over nodes first to first + count - 1 alone.
void learnNodes(const LearningSignals& s, const LearningRows& rows, int first, int count) {
    const std::size_t start = static_cast<std::size_t>(first) * rows.width;
    distributedLearning_avx2({s.input, s.sigma, s.y + first, s.Y + first, s.rate},
                             {rows.bottomUp + start, rows.topDown + start, rows.width, count});
}

// Whole groups of sixteen nodes; the last ends at the last node, and its test covers nodes of
// the group before (only reading them): where it finds one that may learn, the nodes past
// that group learn.
template <int Width>
ARTMAP_AVX512_TARGET void screenedLearning(LearningSignals s, LearningRows rows) {
    for (int first = 0; first < rows.nodes; first += kLanes) {
        if (mayLearnInGroup<Width>(s, rows, std::min(first, rows.nodes - kLanes)))
            learnNodes(s, rows, first, std::min(kLanes, rows.nodes - first));
    }
}

}  // namespace

// Fewer nodes than a group, other widths, and an input with a sign bit (where every node is
// updated) take the AVX2 route.
ARTMAP_AVX512_TARGET void distributedLearning_avx512(LearningSignals s, LearningRows rows) {
    if (rows.nodes < kLanes || anySignBit(s.input, rows.width)) return distributedLearning_avx2(s, rows);
    switch (rows.width) {
        case 2: return screenedLearning<2>(s, rows);
        case 4: return screenedLearning<4>(s, rows);
        case 8: return screenedLearning<8>(s, rows);
        case 16: return screenedLearning<16>(s, rows);
        default: return distributedLearning_avx2(s, rows);
    }
}

}  // namespace artmap_dynamics
