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

}  // namespace artmap_dynamics

#endif  // ARTMAP_DYNAMICS_PASSES_X86_AVX2_SUPPORT_H
