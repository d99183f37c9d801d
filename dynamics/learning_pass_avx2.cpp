// Distributed learning with features in the lanes of AVX2 registers.
//
// Each update depends on its own threshold, the node's y and Y and the feature's A and
// sigma only, so lanes across features compute exactly what the plain loop computes, in
// the same order of operations, in double lanes rounded to float once as the plain loop
// rounds. max(x, 0) as maxpd(x, 0) gives 0 for NaN and for either zero, as std::max(0.0, x)
// does. The top-down rate of each feature is the same for every node and is formed once.
#include "dynamics/learning_pass.h"

#include "dynamics/avx2_support.h"

#include <algorithm>
#include <cstddef>

namespace artmap_dynamics {

namespace {

// Features taken at once: their per-feature values stay on the stack.
constexpr int kMostGroups = 16;

// Lanes whose float is neither infinite nor NaN.
ARTMAP_AVX2 __m128 finite(__m128 v) {
    const __m128 magnitude = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    return _mm_cmp_ps(magnitude, _mm_set1_ps(__builtin_huge_valf()), _CMP_LT_OQ);
}

ARTMAP_AVX2 __m256d positivePart(__m256d x) { return _mm256_max_pd(x, _mm256_setzero_pd()); }

// Features first to first + 4 * groups of every row.
ARTMAP_AVX2 void learnGroups(const LearningSignals& s, const LearningRows& rows, int first, int groups) {
    __m256d input[kMostGroups], topDownRate[kMostGroups];
    __m128 learnsTopDown[kMostGroups];
    const __m256d rate = _mm256_set1_pd(s.rate);
    for (int g = 0; g < groups; ++g) {
        const int i = first + 4 * g;
        input[g] = _mm256_cvtps_pd(_mm_loadu_ps(s.input + i));
        const __m128 sigma = _mm_loadu_ps(s.sigma + i);
        const __m256d signal = _mm256_cvtps_pd(sigma);
        const __m256d gain = positivePart(_mm256_sub_pd(signal, input[g]));
        topDownRate[g] = _mm256_mul_pd(_mm256_div_pd(gain, signal), rate);
        learnsTopDown[g] = _mm_cmp_ps(sigma, _mm_setzero_ps(), _CMP_NEQ_UQ);  // sigma != 0, as in C++
    }
    // A node without activation learns nothing where the input and its thresholds have no
    // sign bit set: its rise and excess are then 0 (or its update NaN, which is not kept), and
    // adding 0 to a threshold that is not -0 gives it back. Skipping such a node is exact.
    const bool inputSigned = anySignBit(s.input + first, 4 * groups);
    for (int j = 0; j < rows.nodes; ++j) {
        const std::size_t row = static_cast<std::size_t>(j) * rows.width + first;
        float* bottomUp = rows.bottomUp + row;
        float* topDown = rows.topDown + row;
        if (!inputSigned && s.y[j] == 0.0f && s.Y[j] == 0.0f && !anySignBit(bottomUp, 4 * groups) &&
            !anySignBit(topDown, 4 * groups))
            continue;
        const __m256d y = _mm256_set1_pd(s.y[j]);
        const __m256d Y = _mm256_set1_pd(s.Y[j]);
        for (int g = 0; g < groups; ++g) {
            const __m128 up = _mm_loadu_ps(bottomUp + 4 * g);
            const __m256d upWide = _mm256_cvtps_pd(up);
            const __m256d rise = positivePart(_mm256_sub_pd(_mm256_sub_pd(y, upWide), input[g]));
            const __m128 newUp = _mm256_cvtpd_ps(_mm256_add_pd(upWide, _mm256_mul_pd(rate, rise)));
            _mm_storeu_ps(bottomUp + 4 * g, _mm_blendv_ps(up, newUp, finite(newUp)));

            const __m128 down = _mm_loadu_ps(topDown + 4 * g);
            const __m256d downWide = _mm256_cvtps_pd(down);
            const __m256d excess = positivePart(_mm256_sub_pd(Y, downWide));
            const __m128 newDown = _mm256_cvtpd_ps(_mm256_add_pd(downWide, _mm256_mul_pd(topDownRate[g], excess)));
            _mm_storeu_ps(topDown + 4 * g, _mm_blendv_ps(down, newDown, _mm_and_ps(finite(newDown), learnsTopDown[g])));
        }
    }
}

}  // namespace

__attribute__((target("avx2"))) void distributedLearning_avx2(LearningSignals s, LearningRows rows) {
    const int groupedWidth = rows.width - rows.width % 4;
    for (int first = 0; first < groupedWidth; first += 4 * kMostGroups)
        learnGroups(s, rows, first, std::min(kMostGroups, (groupedWidth - first) / 4));
    // Widths are 2M: even, so at most two features are left, learnt one by one.
    for (int j = 0; j < rows.nodes && groupedWidth < rows.width; ++j) {
        const std::size_t row = static_cast<std::size_t>(j) * rows.width;
        for (int i = groupedWidth; i < rows.width; ++i) learnFeature(s, j, i, rows.bottomUp + row, rows.topDown + row);
    }
}

}  // namespace artmap_dynamics
