// What the AVX2 routes of the passes share. Included only by their files: functions marked
// ARTMAP_AVX2 are compiled for AVX2 through GCC's target attribute, with no file-wide
// -mavx2, so nothing else in those files, nor any inline function they share with the rest
// of the library, is compiled for AVX2.
#ifndef ARTMAP_DYNAMICS_PASSES_X86_AVX2_SUPPORT_H
#define ARTMAP_DYNAMICS_PASSES_X86_AVX2_SUPPORT_H

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#define ARTMAP_AVX2 __attribute__((target("avx2"), always_inline)) inline

namespace artmap_dynamics {

// Whether any of the count floats has its sign bit set: a negative value, -0, or a NaN
// with the bit set.
ARTMAP_AVX2 bool anySignBit(const float* values, int count) {
    __m256i bits = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= count; i += 8)
        bits = _mm256_or_si256(bits, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i)));
    std::uint32_t rest = 0;
    for (; i < count; ++i) {
        std::uint32_t word;
        std::memcpy(&word, values + i, sizeof word);
        rest |= word;
    }
    return _mm256_movemask_ps(_mm256_castsi256_ps(bits)) != 0 || (rest >> 31) != 0;
}

// Transposes the 8 x 8 floats of v in place: lane k of v[n] becomes lane n of v[k].
ARTMAP_AVX2 void transposeEight(__m256 v[8]) {
    __m256 t[8], u[8];
    for (int n = 0; n < 8; n += 2) {
        t[n] = _mm256_unpacklo_ps(v[n], v[n + 1]);
        t[n + 1] = _mm256_unpackhi_ps(v[n], v[n + 1]);
    }
    for (int n = 0; n < 8; n += 4) {
        u[n] = _mm256_shuffle_ps(t[n], t[n + 2], _MM_SHUFFLE(1, 0, 1, 0));
        u[n + 1] = _mm256_shuffle_ps(t[n], t[n + 2], _MM_SHUFFLE(3, 2, 3, 2));
        u[n + 2] = _mm256_shuffle_ps(t[n + 1], t[n + 3], _MM_SHUFFLE(1, 0, 1, 0));
        u[n + 3] = _mm256_shuffle_ps(t[n + 1], t[n + 3], _MM_SHUFFLE(3, 2, 3, 2));
    }
    for (int k = 0; k < 4; ++k) {
        v[k] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x20);
        v[k + 4] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x31);
    }
}

// Values of the block passes, eight nodes at a time with rows in lanes, stored row by row: node
// j's value of row r at values[r * stride + j]; where eligible is not null, also whether the
// value reaches the threshold there, and counts[r] raised by the eligible nodes among the
// first `nodes` of the eight. The tile holds the eight nodes' rows, node n's row k at
// n * blockRows + k; `rows` of them are stored, a multiple of eight.
struct TileOut {
    float* values;
    unsigned char* eligible;
    int* counts;
    int stride;
};
ARTMAP_AVX2 void storeTile(const float* tile, int blockRows, int rows, int firstNode, int nodes, __m256 threshold,
                           const TileOut& out) {
    const unsigned counted = (1u << nodes) - 1;
    for (int r = 0; r < rows; r += 8) {
        __m256 v[8];
        for (int n = 0; n < 8; ++n) v[n] = _mm256_loadu_ps(tile + n * blockRows + r);
        transposeEight(v);
        for (int k = 0; k < 8; ++k) {
            const size_t at = static_cast<size_t>(r + k) * out.stride + firstNode;
            _mm256_storeu_ps(out.values + at, v[k]);
            if (!out.eligible) continue;
            const __m256 reach = _mm256_cmp_ps(v[k], threshold, _CMP_GE_OQ);
            const __m256i flags = _mm256_castps_si256(reach);
            const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(flags), _mm256_extracti128_si256(flags, 1));
            const __m128i bytes = _mm_and_si128(_mm_packs_epi16(words, words), _mm_set1_epi8(1));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out.eligible + at), bytes);
            out.counts[r + k] += __builtin_popcount(static_cast<unsigned>(_mm256_movemask_ps(reach)) & counted);
        }
    }
}

}  // namespace artmap_dynamics

#endif  // ARTMAP_DYNAMICS_PASSES_X86_AVX2_SUPPORT_H
