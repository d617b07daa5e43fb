// Host-side controls of the software graphics processor, for the desktop
// program, tests and benchmarks. The engine never includes this header.
//
// Both choices below are read once at start-up from the environment, where
// a user forces them (the programs' --workers option sets the second too):
//   WUMBLEZ_GE_SIMD=scalar|sse2|avx2|avx512   the pixel loops (default: best)
//   WUMBLEZ_GE_WORKERS=N                      threads drawing a frame, 1..16
//                                             (default: one per core)
#pragma once

#include <cstddef>
#include <cstdint>

// Which pixel loops run. Every level draws bit-identical pixels; the choice
// only changes speed. The best level the processor supports is chosen at
// start-up; a level it lacks falls back to the next lower one.
enum GeSimdLevel {
  GE_SIMD_SCALAR = 0,
  GE_SIMD_SSE2 = 1,
  GE_SIMD_AVX2 = 2,
  GE_SIMD_AVX512 = 3,
};

// Selects the pixel loops; returns the level actually in use.
GeSimdLevel GeHostSetSimd(GeSimdLevel level);
GeSimdLevel GeHostSimd();
GeSimdLevel GeHostBestSimd();
// "scalar", "sse2", "avx2" or "avx512".
const char* GeHostSimdName(GeSimdLevel level);

// Threads that draw a frame's list, each a band of rows, with the same bits
// as one thread; with more than one, a list is drawn while it is recorded
// and after it is finished while the caller goes on (sceGuSync waits for
// it). Returns the count in use (held to
// 1..16); waits for the list being drawn.
int GeHostSetWorkers(int workers);
int GeHostWorkers();

// The size of the list memory given to sceGuStart, in bytes (default
// GU_LIST_BYTES). Lets tests fill a list quickly; takes effect at the next
// sceGuStart.
void GeHostSetListBytes(std::size_t bytes);

// Draw commands (sceGuDrawArray, sceGumDrawArray) of the frame shown last;
// any thread.
uint32_t GeHostDrawsLastFrame();

// How many times a full list has been drawn and refilled from its start since
// sceGuInit.
uint64_t GeHostListWraps();
