// Host controls (ge_host.h) and the choice of pixel loops. SSE2 is part of
// every x86-64 processor, so it is the default there; other machines run the
// scalar loops.
#include "platform/common/ge/ge_host.h"

#include "platform/common/ge/display_list.h"
#include "platform/common/ge/kernels.h"

namespace {

GeSimdLevel Best() { return ge::Sse2Kernels() ? GE_SIMD_SSE2 : GE_SIMD_SCALAR; }

GeSimdLevel gLevel = Best();

}  // namespace

namespace ge {

const Kernels* SelectKernels(int level) {
  if (level < 0) level = gLevel;
  if (level >= GE_SIMD_SSE2 && Sse2Kernels()) return Sse2Kernels();
  return ScalarKernels();
}

}  // namespace ge

GeSimdLevel GeHostSetSimd(GeSimdLevel level) {
  gLevel = level > Best() ? Best() : level < GE_SIMD_SCALAR ? GE_SIMD_SCALAR : level;
  return gLevel;
}

GeSimdLevel GeHostSimd() { return gLevel; }

GeSimdLevel GeHostBestSimd() { return Best(); }

void GeHostSetListBytes(std::size_t bytes) { ge::SetListBytes(bytes); }

uint64_t GeHostListWraps() { return ge::ListWraps(); }
