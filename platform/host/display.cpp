// The display: the shown frame buffer, the vertical blank and the frames
// handed to the presenter.
//
// A frame is shown each time a buffer replaces the shown one (the graphics
// library's buffer swap does that); the first buffer after the display was
// off only turns the display on. The vertical blank is a 60 Hz grid of the real clock; in
// window mode a swap that comes within the same blank period as the previous
// one waits for the next period, so the program shows at most 60 frames a
// second and does not spin a core. Headless and uncapped runs never wait.
//
// The presenter never sees a frame being drawn: at the swap the shown buffer
// is copied, under the display lock, into a buffer of the presenter's own.
// There are three, so that the window reads the newest frame where it lies,
// with no copy and no lock, while the next one is written: one is being
// filled, one holds the newest frame, and one is the window's. A frame the
// same as the newest is not handed over again (its sequence number stays).
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <atomic>
#include <chrono>
#include <cstring>
#include <utility>
#include <mutex>
#include <thread>

#include "platform/display.h"
#include "platform/host/host_control.h"
#include "platform/host/cooperative.h"
#include "platform/host/host_internal.h"

namespace {

#if defined(__EMSCRIPTEN__)
constexpr bool SKIP_STILL_FRAMES = false;
#else
constexpr bool SKIP_STILL_FRAMES = true;
#endif

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

constexpr int64_t VBLANK_NUMERATOR = 1000000;  // a blank period is 1000000/60 us
constexpr int64_t VBLANK_RATE = 60;
constexpr int ERROR_ILLEGAL_ARGUMENT = static_cast<int>(0x800200D2);

struct Display {
  std::mutex lock;
  void* top = nullptr;
  int bufferWidth = 0;
  int format = PSP_DISPLAY_PIXEL_FORMAT_8888;

  HostPresentFn present = nullptr;
  void* presentContext = nullptr;
  uint32_t frames[3][HOST_SCREEN_WIDTH * HOST_SCREEN_HEIGHT];
  int filled = 0, newest = 1, held = 2;  // which of frames
  bool newestTaken = true;              // held is the newest frame
  uint64_t presentedSequence = 0;

  Clock::time_point epoch = Clock::now();
  int64_t lastShownPeriod = -1;
};

Display& TheDisplay() { return host::Resident<Display>(); }

std::atomic<uint64_t> gFramesShown{0};

bool Paced() {
  return HostGetVideoMode() == HOST_VIDEO_WINDOW && !HostGetUncapped();
}

int64_t PeriodAt(const Display& display, Clock::time_point t) {
  const int64_t us = std::chrono::duration_cast<Micros>(t - display.epoch).count();
  return us * VBLANK_RATE / VBLANK_NUMERATOR;
}

Clock::time_point PeriodStart(const Display& display, int64_t period) {
  return display.epoch + Micros((period * VBLANK_NUMERATOR + VBLANK_RATE - 1) / VBLANK_RATE);
}

// Whether a row of the shown buffer converts to the pixels `known` holds.
// The usual 32-bit buffer is compared where it lies, in vectors; the others
// are converted first.
bool RowMatches(const uint32_t* known, const void* row, int format) {
  if (format != PSP_DISPLAY_PIXEL_FORMAT_8888) {
    uint32_t converted[HOST_SCREEN_WIDTH];
    host::ConvertRowTo8888(converted, row, HOST_SCREEN_WIDTH, format);
    return std::memcmp(converted, known, sizeof converted) == 0;
  }
  const auto* p32 = static_cast<const uint32_t*>(row);
  int x = 0;
#if defined(__SSE2__)
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 8 <= HOST_SCREEN_WIDTH; x += 8) {
    const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p32 + x)), opaque);
    const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p32 + x + 4)), opaque);
    const __m128i same = _mm_and_si128(_mm_cmpeq_epi32(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(known + x))),
                                       _mm_cmpeq_epi32(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(known + x + 4))));
    if (_mm_movemask_epi8(same) != 0xFFFF) return false;
  }
#endif
  for (; x < HOST_SCREEN_WIDTH; ++x)
    if ((p32[x] | 0xFF000000u) != known[x]) return false;
  return true;
}

// Copies the shown buffer for the presenter; display lock held. False when
// there is nothing new for it: no presenter, or a frame the same as the
// newest (a still screen), which then is not handed over again, so the
// window neither wakes nor shows it a second time. The buffer is compared
// before it is converted: a still screen costs one read of it, and the rows
// above the first change are copied rather than converted again.
bool CopyForPresenter(Display& display) {
  if (!display.present || !display.top) return false;
  const int bytes = host::PixelBytes(display.format);
  const auto* base = static_cast<const uint8_t*>(display.top);
  auto rowAt = [&](int y) { return base + static_cast<std::size_t>(y) * display.bufferWidth * bytes; };
  uint32_t* frame = display.frames[display.filled];
  int y = 0;
  // A page draws on the browser's own frame clock and takes frames when it
  // asks for them, so it is handed every one, the still ones too.
  if (!SKIP_STILL_FRAMES) {
  } else if (display.presentedSequence > 0) {
    const uint32_t* newest = display.frames[display.newestTaken ? display.held : display.newest];
    while (y < HOST_SCREEN_HEIGHT && RowMatches(&newest[y * HOST_SCREEN_WIDTH], rowAt(y), display.format)) ++y;
    if (y == HOST_SCREEN_HEIGHT) return false;
    std::memcpy(frame, newest, static_cast<std::size_t>(y) * HOST_SCREEN_WIDTH * sizeof *frame);
  }
  for (; y < HOST_SCREEN_HEIGHT; ++y)
    host::ConvertRowTo8888(&frame[y * HOST_SCREEN_WIDTH], rowAt(y), HOST_SCREEN_WIDTH, display.format);
  std::swap(display.filled, display.newest);
  display.newestTaken = false;
  display.presentedSequence++;
  return true;
}

}  // namespace

namespace host {

int PixelBytes(int format) {
  switch (format) {
    case PSP_DISPLAY_PIXEL_FORMAT_565:
    case PSP_DISPLAY_PIXEL_FORMAT_5551:
    case PSP_DISPLAY_PIXEL_FORMAT_4444:
      return 2;
    case PSP_DISPLAY_PIXEL_FORMAT_8888:
      return 4;
    default:
      return 0;
  }
}

void ConvertRowTo8888(uint32_t* out, const void* row, int width, int format) {
  const auto* p16 = static_cast<const uint16_t*>(row);
  const auto* p32 = static_cast<const uint32_t*>(row);
  if (format == PSP_DISPLAY_PIXEL_FORMAT_8888) {
    // Already red in the low byte: only the alpha is made opaque. Written out
    // in vectors: the compiler leaves this loop scalar (out may overlap row),
    // and it runs over every pixel of every frame.
    int x = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; x + 4 <= width; x += 4) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p32 + x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(p, opaque));
    }
#endif
    for (; x < width; ++x) out[x] = p32[x] | 0xFF000000u;
    return;
  }
  for (int x = 0; x < width; ++x) {
    uint32_t r = 0, g = 0, b = 0;
    switch (format) {
      case PSP_DISPLAY_PIXEL_FORMAT_565:
        r = (p16[x] & 0x1F) << 3;
        g = ((p16[x] >> 5) & 0x3F) << 2;
        b = ((p16[x] >> 11) & 0x1F) << 3;
        break;
      case PSP_DISPLAY_PIXEL_FORMAT_5551:
        r = (p16[x] & 0x1F) << 3;
        g = ((p16[x] >> 5) & 0x1F) << 3;
        b = ((p16[x] >> 10) & 0x1F) << 3;
        break;
      case PSP_DISPLAY_PIXEL_FORMAT_4444:
        r = (p16[x] & 0xF) << 4;
        g = ((p16[x] >> 4) & 0xF) << 4;
        b = ((p16[x] >> 8) & 0xF) << 4;
        break;
      case PSP_DISPLAY_PIXEL_FORMAT_8888:
        r = p32[x] & 0xFF;
        g = (p32[x] >> 8) & 0xFF;
        b = (p32[x] >> 16) & 0xFF;
        break;
      default:
        break;
    }
    out[x] = 0xFF000000u | (b << 16) | (g << 8) | r;
  }
}

void RefreshPresentedFrame() {
  Display& display = TheDisplay();
  HostPresentFn present = nullptr;
  void* context = nullptr;
  {
    std::lock_guard<std::mutex> lock(display.lock);
    if (CopyForPresenter(display)) {
      present = display.present;
      context = display.presentContext;
    }
  }
  if (present) present(context);
}

}  // namespace host

extern "C" {

int sceDisplayWaitVblankStart(void) {
  if (!Paced()) return 0;
  Display& display = TheDisplay();
  const int64_t next = PeriodAt(display, Clock::now()) + 1;
  std::this_thread::sleep_until(PeriodStart(display, next));
  return 0;
}

int sceDisplaySetFrameBuf(void* topaddr, int bufferWidth, int pixelFormat, int sync) {
  // No frame follows the system's exit request: the program is ending.
  if (HostExitRequested()) host::SleepForever();
  if (topaddr && (bufferWidth < HOST_SCREEN_WIDTH || host::PixelBytes(pixelFormat) == 0))
    return ERROR_ILLEGAL_ARGUMENT;

  Display& display = TheDisplay();
  bool newFrame;
  int64_t lastShown;
  {
    std::lock_guard<std::mutex> lock(display.lock);
    newFrame = topaddr && display.top;
    lastShown = display.lastShownPeriod;
  }
  // At most one frame per blank period: wait for the next period when this
  // one has shown a frame already.
  if (newFrame && Paced() && PeriodAt(display, Clock::now()) <= lastShown)
    std::this_thread::sleep_until(PeriodStart(display, lastShown + 1));

  HostPresentFn present = nullptr;
  void* context = nullptr;
  {
    std::lock_guard<std::mutex> lock(display.lock);
    display.top = topaddr;
    display.bufferWidth = bufferWidth;
    display.format = pixelFormat;
    if (newFrame) display.lastShownPeriod = PeriodAt(display, Clock::now());
    if (CopyForPresenter(display)) {
      present = display.present;
      context = display.presentContext;
    }
  }
  if (present && topaddr) present(context);
  if (!newFrame) return 0;
  const uint64_t shown = gFramesShown.fetch_add(1) + 1;
  host::RunFrameListeners(shown);
  // Where threads take turns, an unpaced frame loop that never waits still
  // lets the others and the page have theirs once a frame.
  HostCoopYield();
  return 0;
}

int sceDisplayGetFrameBuf(void** topaddr, int* bufferWidth, int* pixelFormat, int sync) {
  Display& display = TheDisplay();
  std::lock_guard<std::mutex> lock(display.lock);
  if (topaddr) *topaddr = display.top;
  if (bufferWidth) *bufferWidth = display.bufferWidth;
  if (pixelFormat) *pixelFormat = display.format;
  return 0;
}

uint64_t HostFramesShown(void) { return gFramesShown.load(); }

void HostSetPresenter(HostPresentFn fn, void* context) {
  Display& display = TheDisplay();
  std::lock_guard<std::mutex> lock(display.lock);
  display.present = fn;
  display.presentContext = context;
}

uint64_t HostCopyPresentedFrame(uint32_t* pixels, uint64_t knownSequence) {
  Display& display = TheDisplay();
  std::lock_guard<std::mutex> lock(display.lock);
  if (display.presentedSequence > knownSequence) {
    const int newest = display.newestTaken ? display.held : display.newest;
    std::memcpy(pixels, display.frames[newest], sizeof display.frames[newest]);
  }
  return display.presentedSequence;
}

uint64_t HostTakePresentedFrame(const uint32_t** pixels) {
  Display& display = TheDisplay();
  std::lock_guard<std::mutex> lock(display.lock);
  if (!display.newestTaken) {
    std::swap(display.held, display.newest);
    display.newestTaken = true;
  }
  *pixels = display.frames[display.held];
  return display.presentedSequence;
}

}  // extern "C"
