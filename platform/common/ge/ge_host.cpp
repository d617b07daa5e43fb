// Host controls (ge_host.h): the choice of pixel loops and of the number of
// threads, and the environment that forces them.
#include "platform/common/ge/ge_host.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/common/ge/bands.h"
#include "platform/common/ge/display_list.h"
#include "platform/common/ge/kernels.h"

namespace {

// Indexed by level value from GE_SIMD_SCALAR to GE_SIMD_AVX512, so the order must match those
// levels; these are also the only names WUMBLEZ_GE_SIMD accepts.
const char* const LEVEL_NAMES[] = {"scalar", "sse2", "avx2", "avx512"};

// A null table means the level is unavailable here. Any other value, out-of-range ones included,
// gets the scalar table.
const ge::Kernels* Table(int level) {
  switch (level) {
    case GE_SIMD_AVX512:
      return ge::Avx512Kernels();
    case GE_SIMD_AVX2:
      return ge::Avx2Kernels();
    case GE_SIMD_SSE2:
      return ge::Sse2Kernels();
    default:
      return ge::ScalarKernels();
  }
}

// Steps down from AVX512 to the first level with a table; scalar is returned without a check.
GeSimdLevel Best() {
  int level = GE_SIMD_AVX512;
  while (level > GE_SIMD_SCALAR && !Table(level)) --level;
  return static_cast<GeSimdLevel>(level);
}

// An unset or empty variable gives the best level. A known name is capped at the best, so "avx512"
// where only AVX2 tables exist gives avx2. An unknown name is reported and the best level is used.
GeSimdLevel LevelFromEnvironment() {
  const char* name = std::getenv("WUMBLEZ_GE_SIMD");
  if (!name || !*name) return Best();
  for (int level = GE_SIMD_SCALAR; level <= GE_SIMD_AVX512; ++level) {
    if (std::strcmp(name, LEVEL_NAMES[level]) == 0) {
      const GeSimdLevel best = Best();
      return level > best ? best : static_cast<GeSimdLevel>(level);
    }
  }
  std::fprintf(stderr, "WUMBLEZ_GE_SIMD=%s: not one of scalar, sse2, avx2, avx512; using %s\n", name,
               LEVEL_NAMES[Best()]);
  return Best();
}

// 0 means no override. The whole text must parse, so "4x" is rejected, as is anything outside 1 to
// MAX_BANDS.
int WorkersFromEnvironment() {
  const char* text = std::getenv("WUMBLEZ_GE_WORKERS");
  if (!text || !*text) return 0;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (*end != '\0' || n < 1 || n > ge::MAX_BANDS) {
    std::fprintf(stderr, "WUMBLEZ_GE_WORKERS=%s: not a number from 1 to %d; using one per core\n", text,
                 ge::MAX_BANDS);
    return 0;
  }
  return static_cast<int>(n);
}

// Read before main, on one thread; the drawing threads only read gLevel and
// gKernels (its table), which change only while no list is being drawn.
GeSimdLevel gLevel = LevelFromEnvironment();
std::atomic<const ge::Kernels*> gKernels{nullptr};  // made on first use
// Runs before main and applies the worker override; the value is kept only for that effect.
[[maybe_unused]] const int gWorkersChosen = [] {
  const int n = WorkersFromEnvironment();
  if (n > 0) ge::SetBandCount(n);
  return n;
}();

}  // namespace

namespace ge {

// A negative level returns the cached table, building it on first use; otherwise it steps down to
// the nearest level that has a table.
const Kernels* SelectKernels(int level) {
  if (level < 0) {
    const Kernels* k = gKernels.load(std::memory_order_acquire);
    if (!k) {
      k = SelectKernels(gLevel);
      gKernels.store(k, std::memory_order_release);
    }
    return k;
  }
  while (level > GE_SIMD_SCALAR && !Table(level)) --level;
  return Table(level);
}

}  // namespace ge

// Drawing finishes before the table is dropped, so no thread sees it change mid-draw; the level in
// force is returned.
GeSimdLevel GeHostSetSimd(GeSimdLevel level) {
  ge::WaitForDrawing();
  gKernels.store(nullptr);
  gLevel = level > Best() ? Best() : level < GE_SIMD_SCALAR ? GE_SIMD_SCALAR : level;
  return gLevel;
}

GeSimdLevel GeHostSimd() { return gLevel; }

GeSimdLevel GeHostBestSimd() { return Best(); }

const char* GeHostSimdName(GeSimdLevel level) {
  return level >= GE_SIMD_SCALAR && level <= GE_SIMD_AVX512 ? LEVEL_NAMES[level] : "unknown";
}

int GeHostSetWorkers(int workers) { return ge::SetBandCount(workers); }

int GeHostWorkers() { return ge::BandCount(); }

void GeHostSetListBytes(std::size_t bytes) { ge::SetListBytes(bytes); }

uint64_t GeHostListWraps() { return ge::ListWraps(); }

uint32_t GeHostDrawsLastFrame() { return ge::DrawsLastFrame(); }
