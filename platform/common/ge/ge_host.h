// Host-side controls of the software graphics processor, for the desktop
// program, tests and benchmarks. The engine never includes this header.
#pragma once

#include <cstddef>
#include <cstdint>

// Which pixel loops run. Every level draws bit-identical pixels; the choice
// only changes speed. The best level the processor supports is chosen at
// start-up; a level it lacks falls back to the next lower one.
enum GeSimdLevel {
  GE_SIMD_SCALAR = 0,
  GE_SIMD_SSE2 = 1,
};

// Selects the pixel loops; returns the level actually in use.
GeSimdLevel GeHostSetSimd(GeSimdLevel level);
GeSimdLevel GeHostSimd();
GeSimdLevel GeHostBestSimd();

// The size of the list memory given to sceGuStart, in bytes (default
// GU_LIST_BYTES). Lets tests fill a list quickly; takes effect at the next
// sceGuStart.
void GeHostSetListBytes(std::size_t bytes);

// How many times a full list has been drawn and refilled from its start since
// sceGuInit.
uint64_t GeHostListWraps();
