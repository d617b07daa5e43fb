// The AVX-512 level. No loops are written for it yet, so it offers no table:
// the level falls back to AVX2 (ge_host.cpp) even on processors that have
// AVX-512, and a forced "avx512" runs the AVX2 loops.
#include "platform/common/ge/kernels.h"

namespace ge {

const Kernels* Avx512Kernels() { return nullptr; }

}  // namespace ge
