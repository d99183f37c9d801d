// The block passes with sixteen rows in the lanes of each AVX-512 register, up to four
// registers: the AVX2 route's lanes (block_passes_avx2.cpp), twice as wide, with the same
// results in each lane and the same running choice. The distributed activation works on eight
// rows at a time in double lanes, its point box test against pointBoxBound.
#include "dynamics/passes/block_passes.h"

#include "dynamics/passes/x86/avx2_support.h"
#include "dynamics/passes/x86/avx512_support.h"

#include <algorithm>
#include <cmath>

namespace artmap_dynamics {

namespace {

constexpr int kLanes = 16;

// T = float(weightedSize + S) in double, from the float sums of sixteen rows.
ARTMAP_AVX512 __m512 signals(__m512 match, __m512d weightedSize) {
    const __m256 low = _mm512_cvtpd_ps(_mm512_add_pd(weightedSize, _mm512_cvtps_pd(_mm512_castps512_ps256(match))));
    const __m256 high =
        _mm512_cvtpd_ps(_mm512_add_pd(weightedSize, _mm512_cvtps_pd(_mm512_extractf32x8_ps(match, 1))));
    return _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
}

template <int Groups>
struct LaneChoice {
    __m512 best[Groups];
    __m512 others[Groups];
    __m512i winner[Groups];

    ARTMAP_AVX512 void start(float threshold) {
        for (int g = 0; g < Groups; ++g) {
            best[g] = _mm512_set1_ps(std::nextafter(threshold, -INFINITY));
            others[g] = _mm512_set1_ps(-INFINITY);
            winner[g] = _mm512_set1_epi32(kNoEligibleNode);
        }
    }

    ARTMAP_AVX512 void take(int g, int j, __m512 match, __m512d weightedSize) {
        const __m512 t = signals(match, weightedSize);
        const __mmask16 above = _mm512_cmp_ps_mask(t, best[g], _CMP_GT_OQ);
        // max_ps gives its second operand where the first is NaN.
        others[g] = _mm512_mask_blend_ps(above, _mm512_max_ps(t, others[g]), best[g]);
        best[g] = _mm512_mask_blend_ps(above, best[g], t);
        winner[g] = _mm512_mask_blend_epi32(above, winner[g], _mm512_set1_epi32(j));
    }

    ARTMAP_AVX512 void nodeDone(int) {}

    ARTMAP_AVX512 void finish(float tolerance, int* winners) const {
        for (int g = 0; g < Groups; ++g) {
            alignas(64) float b[kLanes], b2[kLanes];
            alignas(64) int j[kLanes];
            _mm512_store_ps(b, best[g]);
            _mm512_store_ps(b2, others[g]);
            _mm512_store_si512(j, winner[g]);
            for (int r = 0; r < kLanes; ++r)
                winners[g * kLanes + r] = j[r] == kNoEligibleNode         ? kNoEligibleNode
                                          : b2[r] >= b[r] - 2.0f * tolerance ? kRowUnsettled
                                                                             : j[r];
        }
    }
};

template <int Groups>
ARTMAP_AVX512 void floatMatch(const float* block, const float* row, int width, __m512 match[Groups]) {
    for (int g = 0; g < Groups; ++g) match[g] = _mm512_setzero_ps();
    for (int i = 0; i < width; ++i) {
        const __m512 weight = _mm512_sub_ps(_mm512_set1_ps(1.0f), _mm512_set1_ps(row[i]));
        const float* feature = block + static_cast<size_t>(i) * kBlockRows;
        // min_ps(x, y) is x < y ? x : y: std::min(A, weight), NaN and zeros alike.
        for (int g = 0; g < Groups; ++g)
            match[g] = _mm512_add_ps(match[g], _mm512_min_ps(weight, _mm512_loadu_ps(feature + g * kLanes)));
    }
}

template <int Groups>
ARTMAP_AVX512 void doubleMatch(const float* block, const float* row, int width, __m512 match[Groups]) {
    __m256 sums[2 * Groups];
    for (int q = 0; q < 2 * Groups; ++q) sums[q] = _mm256_setzero_ps();
    for (int i = 0; i < width; ++i) {
        const __m512d weight = _mm512_set1_pd(1.0 - static_cast<double>(row[i]));
        const float* feature = block + static_cast<size_t>(i) * kBlockRows;
        for (int q = 0; q < 2 * Groups; ++q) {
            const __m512d input = _mm512_cvtps_pd(_mm256_loadu_ps(feature + 8 * q));
            sums[q] = _mm512_cvtpd_ps(_mm512_add_pd(_mm512_cvtps_pd(sums[q]), _mm512_min_pd(weight, input)));
        }
    }
    for (int g = 0; g < Groups; ++g)
        match[g] = _mm512_insertf32x8(_mm512_castps256_ps512(sums[2 * g]), sums[2 * g + 1], 1);
}

// Every node's match sums of the rows, node by node, handed to sink.take(g, j, S, the node's
// weighted size) to form the signals.
template <int Groups, class Sink>
ARTMAP_AVX512 void eachSignal(const float* block, const BlockChoiceInputs& nodes, Sink& sink) {
    const SignalRows& rows = nodes.rows;
    const float* row = rows.thresholds;
    for (int j = 0; j < rows.nodes; ++j, row += rows.width) {
        __m512 match[Groups];
        if (nodes.floatExact[j])
            floatMatch<Groups>(block, row, rows.width, match);
        else
            doubleMatch<Groups>(block, row, rows.width, match);
        const __m512d weightedSize = _mm512_set1_pd(nodes.weightedSize[j]);
        for (int g = 0; g < Groups; ++g) sink.take(g, j, match[g], weightedSize);
        sink.nodeDone(j);
    }
}

template <int Groups>
ARTMAP_AVX512 void chooseGroups(const float* block, const BlockChoiceInputs& nodes, float tolerance, int* winners) {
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

    ARTMAP_AVX512 void take(int g, int j, __m512 match, __m512d weightedSize) {
        _mm512_storeu_ps(tile + (j % 8) * kBlockRows + g * kLanes, signals(match, weightedSize));
    }
    ARTMAP_AVX512 void nodeDone(int j) {
        if (j % 8 == 7) storeTile(tile, kBlockRows, Groups * kLanes, j - 7, 8, threshold, out);
    }
    // The last nodes, short of eight: the tile's other rows, of nodes already stored, go to the
    // room past the last node.
    ARTMAP_AVX512 void finish(int nodes) {
        if (nodes % 8 != 0) storeTile(tile, kBlockRows, Groups * kLanes, nodes - nodes % 8, nodes % 8, threshold, out);
    }
};

template <int Groups>
ARTMAP_AVX512 void signalGroups(const float* block, const BlockChoiceInputs& nodes, const BlockSignals& signals) {
    SignalStore<Groups> store{{signals.signals, signals.eligible, signals.counts, signalStride(nodes.rows.nodes)},
                              _mm256_set1_ps(nodes.threshold),
                              {}};
    std::fill(signals.counts, signals.counts + Groups * kLanes, 0);
    eachSignal<Groups>(block, nodes, store);
    store.finish(nodes.rows.nodes);
}

// The distributed activation's first pass: every node's signals kept node by node, and each
// lane's eligible count, point boxes and total of 1 / cost. Eight rows at a time in double
// lanes: T, its eligibility (T >= threshold, exact in double), its cost, the point box test
// (float(cost) < tolerance as cost < boxBound) and the total, a float held in double.
template <int Groups>
struct ShareTotals {
    float* signals;  // node j's of row k at j * kBlockRows + k
    __m512d threshold;
    __m512d largest;
    __m512d boxBound;
    __m512d total[Groups][2];
    __m512i eligibleCount[Groups];
    __mmask16 pointBox[Groups];

    ARTMAP_AVX512 void start() {
        for (int g = 0; g < Groups; ++g) {
            total[g][0] = total[g][1] = _mm512_setzero_pd();
            eligibleCount[g] = _mm512_setzero_si512();
            pointBox[g] = 0;
        }
    }

    ARTMAP_AVX512 void take(int g, int j, __m512 match, __m512d weightedSize) {
        float* at = signals + static_cast<size_t>(j) * kBlockRows + g * kLanes;
        __mmask8 eligible[2], boxes[2];
        for (int h = 0; h < 2; ++h) {
            const __m256 t = _mm512_cvtpd_ps(_mm512_add_pd(weightedSize, _mm512_cvtps_pd(half(match, h))));
            _mm256_storeu_ps(at + 8 * h, t);
            const __m512d T = _mm512_cvtps_pd(t);
            eligible[h] = _mm512_cmp_pd_mask(T, threshold, _CMP_GE_OQ);
            const __m512d cost = _mm512_sub_pd(largest, T);
            boxes[h] = _mm512_cmp_pd_mask(cost, boxBound, _CMP_LT_OQ);
            const __m512d sum = _mm512_add_pd(total[g][h], _mm512_div_pd(_mm512_set1_pd(1.0), cost));
            total[g][h] = _mm512_mask_mov_pd(total[g][h], eligible[h], _mm512_cvtps_pd(_mm512_cvtpd_ps(sum)));
        }
        const __mmask16 both = _mm512_kunpackb(eligible[1], eligible[0]);
        eligibleCount[g] = _mm512_mask_add_epi32(eligibleCount[g], both, eligibleCount[g], _mm512_set1_epi32(1));
        pointBox[g] |= both & _mm512_kunpackb(boxes[1], boxes[0]);
    }
    ARTMAP_AVX512 void nodeDone(int) {}

    ARTMAP_AVX512 static __m256 half(__m512 v, int h) {
        return h == 0 ? _mm512_castps512_ps256(v) : _mm512_extractf32x8_ps(v, 1);
    }
};

// Node j's terms of the F1 signal, sigma_i += max(0, Y_j - tau_ji) in double, rounded to float
// as it is stored, each lane its row's (sigma feature-major, feature i of row k at
// i * kBlockRows + k). A feature whose threshold is not below any lane's Y gives no lane a
// positive term (nor does a NaN threshold, or a NaN Y), and is passed over; so is the node
// where no lane's Y exceeds its least threshold, `lowest`.
template <int Groups>
ARTMAP_AVX512 void positiveTopDown(const __m512 Y[Groups], const float* thresholds, int width, float lowest,
                                   float* sigma) {
    __mmask16 above = 0;
    for (int g = 0; g < Groups; ++g) above |= _mm512_cmp_ps_mask(Y[g], _mm512_set1_ps(lowest), _CMP_GT_OQ);
    if (above == 0) return;
    // max_ps gives its second operand where the first is NaN.
    __m512 largest = _mm512_set1_ps(-INFINITY);
    for (int g = 0; g < Groups; ++g) largest = _mm512_max_ps(Y[g], largest);
    const __m512 below = _mm512_set1_ps(_mm512_reduce_max_ps(largest));
    for (int first = 0; first < width; first += kLanes) {
        const __mmask16 features =
            static_cast<__mmask16>(width - first >= kLanes ? 0xFFFFu : (1u << (width - first)) - 1);
        unsigned active = _cvtmask16_u32(
            _mm512_mask_cmp_ps_mask(features, _mm512_maskz_loadu_ps(features, thresholds + first), below, _CMP_LT_OQ));
        for (; active != 0; active &= active - 1) {
            const int i = first + __builtin_ctz(active);
            const __m512d tau = _mm512_set1_pd(static_cast<double>(thresholds[i]));
            float* feature = sigma + static_cast<size_t>(i) * kBlockRows;
            for (int g = 0; g < Groups; ++g)
                for (int h = 0; h < 2; ++h) {
                    float* lanes = feature + g * kLanes + h * 8;
                    const __m512d excess = _mm512_sub_pd(_mm512_cvtps_pd(ShareTotals<Groups>::half(Y[g], h)), tau);
                    const __mmask8 positive = _mm512_cmp_pd_mask(excess, _mm512_setzero_pd(), _CMP_GT_OQ);
                    const __m256 before = _mm256_loadu_ps(lanes);
                    const __m256 after = _mm512_cvtpd_ps(_mm512_add_pd(_mm512_cvtps_pd(before), excess));
                    _mm256_storeu_ps(lanes, _mm256_mask_blend_ps(positive, before, after));
                }
        }
    }
}

template <int Groups>
ARTMAP_AVX512 void activationGroups(const float* block, const BlockChoiceInputs& nodes, const BlockShareInputs& shares,
                                    const BlockActivation& out) {
    using Totals = ShareTotals<Groups>;
    Totals totals{out.scratch,
                  _mm512_set1_pd(static_cast<double>(nodes.threshold)),
                  _mm512_set1_pd(shares.largestSignal),
                  _mm512_set1_pd(pointBoxBound(shares.tolerance)),
                  {},
                  {},
                  {}};
    totals.start();
    eachSignal<Groups>(block, nodes, totals);
    const int C = nodes.rows.nodes;
    const __m256 threshold = _mm256_set1_ps(nodes.threshold);

    // The shares y_j, over the signals, and their weighted sum in node order, eight rows at a
    // time.
    __m512d sum[Groups][2];
    for (int g = 0; g < Groups; ++g) sum[g][0] = sum[g][1] = _mm512_setzero_pd();
    for (int j = 0; j < C; ++j) {
        float* at = out.scratch + static_cast<size_t>(j) * kBlockRows;
        const __m512d w = _mm512_set1_pd(shares.counts ? static_cast<double>(shares.counts[j]) : 1.0);
        for (int g = 0; g < Groups; ++g)
            for (int h = 0; h < 2; ++h) {
                float* lanes = at + g * kLanes + 8 * h;
                const __m256 t = _mm256_loadu_ps(lanes);
                const __m512d cost = _mm512_sub_pd(totals.largest, _mm512_cvtps_pd(t));
                const __m512d y = _mm512_div_pd(_mm512_set1_pd(1.0), _mm512_mul_pd(cost, totals.total[g][h]));
                const __mmask8 eligible = _mm256_cmp_ps_mask(t, threshold, _CMP_GE_OQ);
                const __m256 share = _mm256_maskz_mov_ps(eligible, _mm512_cvtpd_ps(y));
                _mm256_storeu_ps(lanes, share);
                sum[g][h] = _mm512_add_pd(sum[g][h], _mm512_mul_pd(w, _mm512_cvtps_pd(share)));
            }
    }

    // Y_j = float((weight_j * y_j) * (1 / sum)), stored row by row where asked for; the F1
    // signal and the class sums from it, node by node.
    __m512d scale[Groups][2];
    for (int g = 0; g < Groups; ++g)
        for (int h = 0; h < 2; ++h) scale[g][h] = _mm512_div_pd(_mm512_set1_pd(1.0), sum[g][h]);
    alignas(32) float tile[8 * kBlockRows];
    const TileOut rowsOut{out.activation, nullptr, nullptr, signalStride(C)};
    const BlockOutputs& F1 = out.outputs;
    if (F1.sigma) {
        std::fill(F1.sigma, F1.sigma + static_cast<size_t>(F1.topDown.width) * kBlockRows, 0.0f);
        std::fill(F1.classSums, F1.classSums + static_cast<size_t>(F1.classes) * kBlockRows, 0.0f);
    }
    for (int j = 0; j < C; ++j) {
        const float* at = out.scratch + static_cast<size_t>(j) * kBlockRows;
        const __m512d w = _mm512_set1_pd(shares.counts ? static_cast<double>(shares.counts[j]) : 1.0);
        __m512 Y[Groups];
        for (int g = 0; g < Groups; ++g) {
            __m256 halves[2];
            for (int h = 0; h < 2; ++h) {
                const __m512d share = _mm512_cvtps_pd(_mm256_loadu_ps(at + g * kLanes + 8 * h));
                halves[h] = _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_mul_pd(w, share), scale[g][h]));
            }
            Y[g] = _mm512_insertf32x8(_mm512_castps256_ps512(halves[0]), halves[1], 1);
        }
        if (out.activation) {
            for (int g = 0; g < Groups; ++g) _mm512_storeu_ps(tile + (j % 8) * kBlockRows + g * kLanes, Y[g]);
            if (j % 8 == 7) storeTile(tile, kBlockRows, Groups * kLanes, j - 7, 8, _mm256_setzero_ps(), rowsOut);
        }
        if (F1.sigma) {
            positiveTopDown<Groups>(Y, F1.topDown.thresholds + static_cast<size_t>(j) * F1.topDown.width,
                                    F1.topDown.width, F1.lowestThreshold[j], F1.sigma);
            float* sums = F1.classSums + static_cast<size_t>(F1.nodeClass[j]) * kBlockRows;
            for (int g = 0; g < Groups; ++g)
                _mm512_storeu_ps(sums + g * kLanes, _mm512_add_ps(_mm512_loadu_ps(sums + g * kLanes), Y[g]));
        }
    }
    if (out.activation && C % 8 != 0)
        storeTile(tile, kBlockRows, Groups * kLanes, C - C % 8, C % 8, _mm256_setzero_ps(), rowsOut);

    // Which rows CAM_distrib forms so: eligible nodes, no point box, a total in (0, inf).
    for (int g = 0; g < Groups; ++g) {
        __mmask8 usableHalves[2];
        for (int h = 0; h < 2; ++h)
            usableHalves[h] = _mm512_cmp_pd_mask(totals.total[g][h], _mm512_setzero_pd(), _CMP_GT_OQ) &
                              _mm512_cmp_pd_mask(totals.total[g][h], _mm512_set1_pd(INFINITY), _CMP_LT_OQ);
        const __mmask16 usable = _mm512_kunpackb(usableHalves[1], usableHalves[0]);
        alignas(64) int count[kLanes];
        _mm512_store_si512(count, totals.eligibleCount[g]);
        for (int r = 0; r < kLanes; ++r) {
            out.counts[g * kLanes + r] = count[r];
            out.settled[g * kLanes + r] = count[r] > 0 && !((totals.pointBox[g] >> r) & 1) && ((usable >> r) & 1);
        }
    }
}

// The pass over so many groups of eight rows, two groups to a register.
ARTMAP_AVX512_TARGET void choose(const float* block, int groups, const BlockChoiceInputs& nodes, float tolerance,
                                 int* winners) {
    if (groups > 4)
        chooseGroups<4>(block, nodes, tolerance, winners);
    else if (groups > 2)
        chooseGroups<2>(block, nodes, tolerance, winners);
    else
        chooseGroups<1>(block, nodes, tolerance, winners);
}

ARTMAP_AVX512_TARGET void signalsOf(const float* block, int groups, const BlockChoiceInputs& nodes,
                                    const BlockSignals& signals) {
    if (groups > 4)
        signalGroups<4>(block, nodes, signals);
    else if (groups > 2)
        signalGroups<2>(block, nodes, signals);
    else
        signalGroups<1>(block, nodes, signals);
}

ARTMAP_AVX512_TARGET void activationOf(const float* block, int groups, const BlockChoiceInputs& nodes,
                                       const BlockShareInputs& shares, const BlockActivation& out) {
    if (groups > 4)
        activationGroups<4>(block, nodes, shares, out);
    else if (groups > 2)
        activationGroups<2>(block, nodes, shares, out);
    else
        activationGroups<1>(block, nodes, shares, out);
}

}  // namespace

const BlockPasses blockPasses_avx512{choose, signalsOf, activationOf};

}  // namespace artmap_dynamics
