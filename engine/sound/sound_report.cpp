#include "engine/sound/sound_report.h"

#include <cstdarg>
#include <cstdio>

void ReportSoundRefused(const char* name, const char* reason, ...) {
  // One formatted line, written at once, so that lines from two threads never mix.
  char line[512];
  int used = std::snprintf(line, sizeof line, "cannot load sound \"%s\": ", name ? name : "");
  if (used < 0) return;
  if (static_cast<size_t>(used) < sizeof line) {
    va_list args;
    va_start(args, reason);
    std::vsnprintf(line + used, sizeof line - used, reason, args);
    va_end(args);
  }
  std::fprintf(stderr, "%s\n", line);
}
