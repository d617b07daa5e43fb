/*
 * Stores the chosen SIMD level and forwards list sizing and wrap counts to the display list.
 */
#include "platform/host/ge/ge_host.h"
#include "platform/host/ge/display_list.h"
namespace {
GeSimdLevel gLevel = GE_SIMD_SCALAR;
}
GeSimdLevel GeHostSetSimd(GeSimdLevel level) { return gLevel = level; }
GeSimdLevel GeHostSimd() { return gLevel; }
// Scalar regardless of any level set.
GeSimdLevel GeHostBestSimd() { return GE_SIMD_SCALAR; }
void GeHostSetListBytes(std::size_t bytes) { ge::SetListBytes(bytes); }
uint64_t GeHostListWraps() { return ge::ListWraps(); }
