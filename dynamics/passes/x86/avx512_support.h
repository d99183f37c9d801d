// What the AVX-512 routes of the passes share. Included only by their files: functions marked
// ARTMAP_AVX512 are compiled for AVX-512 (foundation, VL, BW and DQ, among what
// processorHasAvx512 asks for) through GCC's target attribute, with no file-wide flag, so
// nothing else in those files, nor any inline function they share with the rest of the
// library, is compiled for it.
#ifndef ARTMAP_DYNAMICS_PASSES_X86_AVX512_SUPPORT_H
#define ARTMAP_DYNAMICS_PASSES_X86_AVX512_SUPPORT_H

#include <immintrin.h>

#define ARTMAP_AVX512_TARGET __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq")))
#define ARTMAP_AVX512 ARTMAP_AVX512_TARGET __attribute__((always_inline)) inline

// GCC 12's AVX-512 intrinsics pass _mm512_undefined_ps() as the unused operand of unmasked
// forms, which its flow analysis then reports as (maybe) uninitialised: a false alarm, and
// one that only the files of these routes see.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace artmap_dynamics {

// The lanes set in a mask of sixteen, counted from a whole 32-bit word: a count of the 16-bit
// mask itself lets GCC 12 spill it in 16 bits and count 32 bits of the slot, two of its bytes
// stale (seen in the builds with -fsanitize=thread, where it miscounted the credited nodes).
ARTMAP_AVX512 int lanesSet(__mmask16 mask) { return __builtin_popcount(_cvtmask16_u32(mask)); }

}  // namespace artmap_dynamics

#endif  // ARTMAP_DYNAMICS_PASSES_X86_AVX512_SUPPORT_H
