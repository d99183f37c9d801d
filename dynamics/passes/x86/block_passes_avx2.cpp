// The block passes with eight rows in the lanes of each AVX2 register, up to eight registers.
//
// The threshold of node j and feature i is broadcast to every lane, and each lane adds its
// own row's term to its own sum: a lane's sum is one row's chain in feature order, as the
// signal pass forms it. With 64 rows the eight sums of a node are independent chains, which
// keeps the adders busy without reordering any of them.
#include "dynamics/passes/block_passes.h"

#include "dynamics/passes/x86/avx2_support.h"

#include <algorithm>
#include <cmath>

namespace artmap_dynamics {

namespace {

// The running choice of each lane over the nodes seen so far. The best signal starts just
// below the threshold, so that only an eligible signal exceeds it: t >= threshold is
// t > the float below it (the threshold is at least 0, above the scan's starting -1), and a
// NaN exceeds nothing. The other signals then also take in the ineligible ones and that
// start; each lies below the threshold, so it reaches float(B - 2 * tolerance) only when B lies
// within twice the tolerance of the threshold, and the row is then left unsettled.
template <int Groups>
struct LaneChoice {
    __m256 best[Groups];     // B
    __m256 others[Groups];   // at least B2, and below B
    __m256i winner[Groups];  // j*, kNoEligibleNode until an eligible node comes

    ARTMAP_AVX2 void start(float threshold) {
        for (int g = 0; g < Groups; ++g) {
            best[g] = _mm256_set1_ps(std::nextafter(threshold, -INFINITY));
            others[g] = _mm256_set1_ps(-INFINITY);
            winner[g] = _mm256_set1_epi32(kNoEligibleNode);
        }
    }

    // Node j's signals t of the eight rows of group g.
    ARTMAP_AVX2 void take(int g, int j, __m256 t) {
        const __m256 above = _mm256_cmp_ps(t, best[g], _CMP_GT_OQ);
        // max_ps gives its second operand where the first is NaN.
        others[g] = _mm256_blendv_ps(_mm256_max_ps(t, others[g]), best[g], above);
        best[g] = _mm256_blendv_ps(best[g], t, above);
        winner[g] = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(winner[g]),
                                                         _mm256_castsi256_ps(_mm256_set1_epi32(j)), above));
    }

    ARTMAP_AVX2 void nodeDone(int) {}

    // Each row's outcome, as block_passes.h defines it.
    ARTMAP_AVX2 void finish(float tolerance, int* winners) const {
        for (int g = 0; g < Groups; ++g) {
            alignas(32) float b[kBlockGroup], b2[kBlockGroup];
            alignas(32) int j[kBlockGroup];
            _mm256_store_ps(b, best[g]);
            _mm256_store_ps(b2, others[g]);
            _mm256_store_si256(reinterpret_cast<__m256i*>(j), winner[g]);
            for (int r = 0; r < kBlockGroup; ++r)
                winners[g * kBlockGroup + r] = j[r] == kNoEligibleNode         ? kNoEligibleNode
                                               : b2[r] >= b[r] - 2.0f * tolerance ? kRowUnsettled
                                                                                  : j[r];
        }
    }
};

// T = float(weightedSize + S) in double, from the float sums of eight rows.
ARTMAP_AVX2 __m256 signals(__m256 match, __m256d weightedSize) {
    const __m128 low = _mm256_cvtpd_ps(_mm256_add_pd(weightedSize, _mm256_cvtps_pd(_mm256_castps256_ps128(match))));
    const __m128 high =
        _mm256_cvtpd_ps(_mm256_add_pd(weightedSize, _mm256_cvtps_pd(_mm256_extractf128_ps(match, 1))));
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}

// The match sums of a float-exact node: 1 - tau is a float, and the float sum is the double
// one rounded at every step (signal_pass.h).
template <int Groups>
ARTMAP_AVX2 void floatMatch(const float* block, const float* row, int width, __m256 match[Groups]) {
    for (int g = 0; g < Groups; ++g) match[g] = _mm256_setzero_ps();
    for (int i = 0; i < width; ++i) {
        const __m256 weight = _mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_broadcast_ss(row + i));
        const float* feature = block + static_cast<size_t>(i) * kBlockRows;
        // min_ps(x, y) is x < y ? x : y: std::min(A, weight), NaN and zeros alike.
        for (int g = 0; g < Groups; ++g)
            match[g] = _mm256_add_ps(match[g], _mm256_min_ps(weight, _mm256_loadu_ps(feature + g * kBlockGroup)));
    }
}

// The match sums of any other node as the plain loop forms them: min(A, 1 - tau) and the
// addition in double, rounded to float after every addition.
template <int Groups>
ARTMAP_AVX2 void doubleMatch(const float* block, const float* row, int width, __m256 match[Groups]) {
    __m128 sums[2 * Groups];
    for (int q = 0; q < 2 * Groups; ++q) sums[q] = _mm_setzero_ps();
    for (int i = 0; i < width; ++i) {
        const __m256d weight = _mm256_set1_pd(1.0 - static_cast<double>(row[i]));
        const float* feature = block + static_cast<size_t>(i) * kBlockRows;
        for (int q = 0; q < 2 * Groups; ++q) {
            const __m256d input = _mm256_cvtps_pd(_mm_loadu_ps(feature + 4 * q));
            sums[q] = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(sums[q]), _mm256_min_pd(weight, input)));
        }
    }
    for (int g = 0; g < Groups; ++g)
        match[g] = _mm256_insertf128_ps(_mm256_castps128_ps256(sums[2 * g]), sums[2 * g + 1], 1);
}

// Every node's signals of the rows, node by node, handed to sink.take(g, j, t).
template <int Groups, class Sink>
ARTMAP_AVX2 void eachSignal(const float* block, const BlockChoiceInputs& nodes, Sink& sink) {
    const SignalRows& rows = nodes.rows;
    const float* row = rows.thresholds;
    for (int j = 0; j < rows.nodes; ++j, row += rows.width) {
        __m256 match[Groups];
        if (nodes.floatExact[j])
            floatMatch<Groups>(block, row, rows.width, match);
        else
            doubleMatch<Groups>(block, row, rows.width, match);
        const __m256d weightedSize = _mm256_set1_pd(nodes.weightedSize[j]);
        for (int g = 0; g < Groups; ++g) sink.take(g, j, signals(match[g], weightedSize));
        sink.nodeDone(j);
    }
}

template <int Groups>
ARTMAP_AVX2 void chooseGroups(const float* block, const BlockChoiceInputs& nodes, float tolerance, int* winners) {
    LaneChoice<Groups> choice;
    choice.start(nodes.threshold);
    eachSignal<Groups>(block, nodes, choice);
    choice.finish(tolerance, winners);
}

// The signals gathered eight nodes at a time and stored row by row.
template <int Groups>
struct SignalStore {
    TileOut out;
    __m256 threshold;
    alignas(32) float tile[8 * kBlockRows];

    ARTMAP_AVX2 void take(int g, int j, __m256 t) {
        _mm256_storeu_ps(tile + (j % 8) * kBlockRows + g * kBlockGroup, t);
    }
    ARTMAP_AVX2 void nodeDone(int j) {
        if (j % 8 == 7) storeTile(tile, kBlockRows, Groups * kBlockGroup, j - 7, 8, threshold, out);
    }
    // The last nodes, short of eight: the tile's other rows, of nodes already stored, go to the
    // room past the last node.
    ARTMAP_AVX2 void finish(int nodes) {
        if (nodes % 8 != 0)
            storeTile(tile, kBlockRows, Groups * kBlockGroup, nodes - nodes % 8, nodes % 8, threshold, out);
    }
};

template <int Groups>
ARTMAP_AVX2 void signalGroups(const float* block, const BlockChoiceInputs& nodes, const BlockSignals& signals) {
    SignalStore<Groups> store{{signals.signals, signals.eligible, signals.counts, signalStride(nodes.rows.nodes)},
                              _mm256_set1_ps(nodes.threshold),
                              {}};
    std::fill(signals.counts, signals.counts + Groups * kBlockGroup, 0);
    eachSignal<Groups>(block, nodes, store);
    store.finish(nodes.rows.nodes);
}

// Half a register of floats, 0 the low one.
ARTMAP_AVX2 __m128 half(__m256 v, int h) { return h == 0 ? _mm256_castps256_ps128(v) : _mm256_extractf128_ps(v, 1); }

ARTMAP_AVX2 __m256 joined(__m128 low, __m128 high) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}

// The distributed activation's first pass, as block_passes_avx512.cpp's with masks as lanes of
// all ones: every node's signals kept node by node, and each lane's eligible count, point boxes
// and total of 1 / cost.
template <int Groups>
struct ShareTotals {
    float* signals;  // node j's of row k at j * kBlockRows + k
    __m256 threshold;
    __m256d largest;
    __m128 tolerance;
    __m256 total[Groups];
    __m256i eligibleCount[Groups];
    __m256 pointBox[Groups];

    ARTMAP_AVX2 void start() {
        for (int g = 0; g < Groups; ++g) {
            total[g] = pointBox[g] = _mm256_setzero_ps();
            eligibleCount[g] = _mm256_setzero_si256();
        }
    }

    ARTMAP_AVX2 void take(int g, int j, __m256 t) {
        _mm256_storeu_ps(signals + static_cast<size_t>(j) * kBlockRows + g * kBlockGroup, t);
        const __m256 eligible = _mm256_cmp_ps(t, threshold, _CMP_GE_OQ);
        eligibleCount[g] = _mm256_sub_epi32(eligibleCount[g], _mm256_castps_si256(eligible));  // all ones is -1
        __m128 sums[2], boxes[2];
        for (int h = 0; h < 2; ++h) {
            const __m256d cost = _mm256_sub_pd(largest, _mm256_cvtps_pd(half(t, h)));
            boxes[h] = _mm_cmp_ps(_mm256_cvtpd_ps(cost), tolerance, _CMP_LT_OQ);
            sums[h] = _mm256_cvtpd_ps(
                _mm256_add_pd(_mm256_cvtps_pd(half(total[g], h)), _mm256_div_pd(_mm256_set1_pd(1.0), cost)));
        }
        pointBox[g] = _mm256_or_ps(pointBox[g], _mm256_and_ps(eligible, joined(boxes[0], boxes[1])));
        total[g] = _mm256_blendv_ps(total[g], joined(sums[0], sums[1]), eligible);
    }
    ARTMAP_AVX2 void nodeDone(int) {}
};

// Node j's terms of the F1 signal, as block_passes_avx512.cpp's; the blend in double keeps a
// lane's sum where its term is not positive (a float is a double exactly).
template <int Groups>
ARTMAP_AVX2 void positiveTopDown(const __m256 Y[Groups], const float* thresholds, int width, float lowest,
                                 float* sigma) {
    __m256 above = _mm256_setzero_ps();
    for (int g = 0; g < Groups; ++g) above = _mm256_or_ps(above, _mm256_cmp_ps(Y[g], _mm256_set1_ps(lowest), _CMP_GT_OQ));
    if (_mm256_testz_ps(above, above)) return;
    // max_ps gives its second operand where the first is NaN.
    __m256 largest = _mm256_set1_ps(-INFINITY);
    for (int g = 0; g < Groups; ++g) largest = _mm256_max_ps(Y[g], largest);
    __m128 m = _mm_max_ps(half(largest, 0), half(largest, 1));
    m = _mm_max_ps(m, _mm_movehl_ps(m, m));
    const float below = _mm_cvtss_f32(_mm_max_ss(m, _mm_movehdup_ps(m)));
    for (int i = 0; i < width; ++i) {
        if (!(thresholds[i] < below)) continue;
        const __m256d tau = _mm256_set1_pd(static_cast<double>(thresholds[i]));
        float* feature = sigma + static_cast<size_t>(i) * kBlockRows;
        for (int g = 0; g < Groups; ++g)
            for (int h = 0; h < 2; ++h) {
                float* lanes = feature + g * kBlockGroup + h * 4;
                const __m256d excess = _mm256_sub_pd(_mm256_cvtps_pd(half(Y[g], h)), tau);
                const __m256d positive = _mm256_cmp_pd(excess, _mm256_setzero_pd(), _CMP_GT_OQ);
                const __m256d before = _mm256_cvtps_pd(_mm_loadu_ps(lanes));
                _mm_storeu_ps(lanes,
                              _mm256_cvtpd_ps(_mm256_blendv_pd(before, _mm256_add_pd(before, excess), positive)));
            }
    }
}

template <int Groups>
ARTMAP_AVX2 void activationGroups(const float* block, const BlockChoiceInputs& nodes, const BlockShareInputs& shares,
                                  const BlockActivation& out) {
    ShareTotals<Groups> totals{out.scratch, _mm256_set1_ps(nodes.threshold), _mm256_set1_pd(shares.largestSignal),
                               _mm_set1_ps(shares.tolerance), {}, {}, {}};
    totals.start();
    eachSignal<Groups>(block, nodes, totals);
    const int C = nodes.rows.nodes;

    // The shares y_j, over the signals, and their weighted sum in node order.
    __m256d sum[Groups][2];
    for (int g = 0; g < Groups; ++g) sum[g][0] = sum[g][1] = _mm256_setzero_pd();
    for (int j = 0; j < C; ++j) {
        float* at = out.scratch + static_cast<size_t>(j) * kBlockRows;
        const __m256d w = _mm256_set1_pd(shares.counts ? static_cast<double>(shares.counts[j]) : 1.0);
        for (int g = 0; g < Groups; ++g) {
            const __m256 t = _mm256_loadu_ps(at + g * kBlockGroup);
            const __m256 eligible = _mm256_cmp_ps(t, totals.threshold, _CMP_GE_OQ);
            __m128 y[2];
            for (int h = 0; h < 2; ++h) {
                const __m256d cost = _mm256_sub_pd(totals.largest, _mm256_cvtps_pd(half(t, h)));
                const __m256d total = _mm256_cvtps_pd(half(totals.total[g], h));
                y[h] = _mm256_cvtpd_ps(_mm256_div_pd(_mm256_set1_pd(1.0), _mm256_mul_pd(cost, total)));
            }
            const __m256 share = _mm256_and_ps(eligible, joined(y[0], y[1]));
            _mm256_storeu_ps(at + g * kBlockGroup, share);
            for (int h = 0; h < 2; ++h)
                sum[g][h] = _mm256_add_pd(sum[g][h], _mm256_mul_pd(w, _mm256_cvtps_pd(half(share, h))));
        }
    }

    // Y_j = float((weight_j * y_j) * (1 / sum)), stored row by row where asked for; the F1
    // signal and the class sums from it, node by node.
    __m256d scale[Groups][2];
    for (int g = 0; g < Groups; ++g)
        for (int h = 0; h < 2; ++h) scale[g][h] = _mm256_div_pd(_mm256_set1_pd(1.0), sum[g][h]);
    alignas(32) float tile[8 * kBlockRows];
    const TileOut rowsOut{out.activation, nullptr, nullptr, signalStride(C)};
    const BlockOutputs& F1 = out.outputs;
    if (F1.sigma) {
        std::fill(F1.sigma, F1.sigma + static_cast<size_t>(F1.topDown.width) * kBlockRows, 0.0f);
        std::fill(F1.classSums, F1.classSums + static_cast<size_t>(F1.classes) * kBlockRows, 0.0f);
    }
    for (int j = 0; j < C; ++j) {
        const float* at = out.scratch + static_cast<size_t>(j) * kBlockRows;
        const __m256d w = _mm256_set1_pd(shares.counts ? static_cast<double>(shares.counts[j]) : 1.0);
        __m256 Y[Groups];
        for (int g = 0; g < Groups; ++g) {
            const __m256 share = _mm256_loadu_ps(at + g * kBlockGroup);
            __m128 halves[2];
            for (int h = 0; h < 2; ++h)
                halves[h] = _mm256_cvtpd_ps(
                    _mm256_mul_pd(_mm256_mul_pd(w, _mm256_cvtps_pd(half(share, h))), scale[g][h]));
            Y[g] = joined(halves[0], halves[1]);
        }
        if (out.activation) {
            for (int g = 0; g < Groups; ++g) _mm256_storeu_ps(tile + (j % 8) * kBlockRows + g * kBlockGroup, Y[g]);
            if (j % 8 == 7) storeTile(tile, kBlockRows, Groups * kBlockGroup, j - 7, 8, _mm256_setzero_ps(), rowsOut);
        }
        if (F1.sigma) {
            positiveTopDown<Groups>(Y, F1.topDown.thresholds + static_cast<size_t>(j) * F1.topDown.width,
                                    F1.topDown.width, F1.lowestThreshold[j], F1.sigma);
            float* sums = F1.classSums + static_cast<size_t>(F1.nodeClass[j]) * kBlockRows;
            for (int g = 0; g < Groups; ++g)
                _mm256_storeu_ps(sums + g * kBlockGroup,
                                 _mm256_add_ps(_mm256_loadu_ps(sums + g * kBlockGroup), Y[g]));
        }
    }
    if (out.activation && C % 8 != 0)
        storeTile(tile, kBlockRows, Groups * kBlockGroup, C - C % 8, C % 8, _mm256_setzero_ps(), rowsOut);

    // Which rows CAM_distrib forms so: eligible nodes, no point box, a total in (0, inf).
    for (int g = 0; g < Groups; ++g) {
        const int usable = _mm256_movemask_ps(
            _mm256_and_ps(_mm256_cmp_ps(totals.total[g], _mm256_setzero_ps(), _CMP_GT_OQ),
                          _mm256_cmp_ps(totals.total[g], _mm256_set1_ps(INFINITY), _CMP_LT_OQ)));
        const int boxes = _mm256_movemask_ps(totals.pointBox[g]);
        alignas(32) int count[kBlockGroup];
        _mm256_store_si256(reinterpret_cast<__m256i*>(count), totals.eligibleCount[g]);
        for (int r = 0; r < kBlockGroup; ++r) {
            out.counts[g * kBlockGroup + r] = count[r];
            out.settled[g * kBlockGroup + r] = count[r] > 0 && !((boxes >> r) & 1) && ((usable >> r) & 1);
        }
    }
}

// The pass over so many groups of eight rows, fewer groups keeping fewer chains, each as long.
__attribute__((target("avx2"))) void choose(const float* block, int groups, const BlockChoiceInputs& nodes,
                                             float tolerance, int* winners) {
    if (groups > 4)
        chooseGroups<8>(block, nodes, tolerance, winners);
    else if (groups > 2)
        chooseGroups<4>(block, nodes, tolerance, winners);
    else if (groups > 1)
        chooseGroups<2>(block, nodes, tolerance, winners);
    else
        chooseGroups<1>(block, nodes, tolerance, winners);
}

__attribute__((target("avx2"))) void signalsOf(const float* block, int groups, const BlockChoiceInputs& nodes,
                                                const BlockSignals& signals) {
    if (groups > 4)
        signalGroups<8>(block, nodes, signals);
    else if (groups > 2)
        signalGroups<4>(block, nodes, signals);
    else if (groups > 1)
        signalGroups<2>(block, nodes, signals);
    else
        signalGroups<1>(block, nodes, signals);
}

__attribute__((target("avx2"))) void activationOf(const float* block, int groups, const BlockChoiceInputs& nodes,
                                                   const BlockShareInputs& shares, const BlockActivation& out) {
    if (groups > 4)
        activationGroups<8>(block, nodes, shares, out);
    else if (groups > 2)
        activationGroups<4>(block, nodes, shares, out);
    else if (groups > 1)
        activationGroups<2>(block, nodes, shares, out);
    else
        activationGroups<1>(block, nodes, shares, out);
}

}  // namespace

const BlockPasses blockPasses_avx2{choose, signalsOf, activationOf};

}  // namespace artmap_dynamics
