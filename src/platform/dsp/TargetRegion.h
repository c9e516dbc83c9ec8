#pragma once

// RAVIK_TARGET_BEGIN("avx2,fma") ... RAVIK_TARGET_END(): every function defined between the two
// is built for the instruction sets named (and may only run where the CPU has them). Kernel
// files keep their standard-library includes above the first region, so nothing shared with
// the rest of the program is built for a wider set.
#define RAVIK_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define RAVIK_TARGET_BEGIN(isa) RAVIK_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define RAVIK_TARGET_END() RAVIK_PRAGMA(clang attribute pop)
#else
#define RAVIK_TARGET_BEGIN(isa) RAVIK_PRAGMA(GCC push_options) RAVIK_PRAGMA(GCC target(isa))
#define RAVIK_TARGET_END() RAVIK_PRAGMA(GCC pop_options)
#endif

// The two wider sets the kernels are built for. GCC 12 takes the AVX-512 intrinsics'
// deliberately undefined starting values for uninitialised ones; that warning is off inside.
#define RAVIK_AVX2_BEGIN() RAVIK_TARGET_BEGIN("avx2,fma")
#define RAVIK_AVX2_END() RAVIK_TARGET_END()
#if defined(__clang__)
#define RAVIK_AVX512_BEGIN() RAVIK_TARGET_BEGIN("avx512f,avx512dq,avx2,fma")
#define RAVIK_AVX512_END() RAVIK_TARGET_END()
#else
#define RAVIK_AVX512_BEGIN()          \
    RAVIK_PRAGMA(GCC diagnostic push) \
    RAVIK_PRAGMA(GCC diagnostic ignored "-Wmaybe-uninitialized") RAVIK_TARGET_BEGIN("avx512f,avx512dq,avx2,fma")
#define RAVIK_AVX512_END() RAVIK_TARGET_END() RAVIK_PRAGMA(GCC diagnostic pop)
#endif
