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

#endif  // ARTMAP_DYNAMICS_PASSES_X86_AVX512_SUPPORT_H
