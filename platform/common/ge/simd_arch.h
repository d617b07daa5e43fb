// Which vector instruction sets the pixel loops may be compiled for. The x86
// loops are built only for x86-64, where SSE2 is always present and wider
// sets are chosen at run time; every other target (wasm32 for the browser
// among them) builds the scalar loops alone, which give the same bits.
// Emscripten's emulated <emmintrin.h> is deliberately not used: its
// operations are not all exact translations.
#pragma once

#if defined(__x86_64__) || defined(_M_X64)
#define GE_X86_64 1
#else
#define GE_X86_64 0
#endif
