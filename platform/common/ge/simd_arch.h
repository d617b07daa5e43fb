// Which vector instruction sets the pixel loops may be compiled for. The x86
// loops are built for x86-64, where SSE2 is always present and wider sets are
// chosen at run time. The SSE2 loops are also built for wasm32 when it is
// compiled with -msimd128 -msse2 (the browser build): emscripten's
// <emmintrin.h> turns each SSE2 operation these loops use into one wasm SIMD
// operation (or a lane shuffle) with the same integer result, lane for lane:
// 16-bit add, subtract, low multiply, shifts, min and max, unsigned-saturating
// pack, compares, bitwise operations, unpacks and shuffles. Its floating-point
// operations are not all exact translations (rounding, NaN and out-of-range
// conversions differ), so no loop here may use one. Every other target
// builds the scalar loops alone, which give the same bits.
#pragma once

#if defined(__x86_64__) || defined(_M_X64)
#define GE_X86_64 1
#else
#define GE_X86_64 0
#endif

// The AVX2 and AVX-512 loops (chosen at run time). They keep 32- and 64-byte
// vectors on the stack, and GCC does not realign the stack for them on
// 64-bit Windows, whose calling convention promises 16 bytes only: a spilled
// vector would fault there. Windows builds with GCC draw with SSE2, which
// gives the same bits.
#if GE_X86_64 && !(defined(_WIN32) && defined(__GNUC__) && !defined(__clang__))
#define GE_WIDE_X86 1
#else
#define GE_WIDE_X86 0
#endif

#if GE_X86_64 || (defined(__wasm_simd128__) && defined(__SSE2__))
#define GE_SSE2 1
#else
#define GE_SSE2 0
#endif
