/*
 * Holds the volume percent and mute. Load reads them from the kept file. Command changes them,
 * passes them to the audio device through Apply, writes them back with Save, and starts the
 * display timer. Draw checks that timer both to answer whether the indicator is due and to paint
 * it.
 */
#include "host/volume.h"

#include "host/banner.h"


#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/controls.h"
#include "host/controls_file.h"
#include "host/ini_text.h"
#include "platform/common/audio/host_audio.h"
#include "platform/host/os/os.h"
#include "platform/host/safe_file.h"

namespace {
constexpr int STEP = 10;
constexpr uint32_t SHOW_MS = 1500;
constexpr int INDICATOR_Y = 24;  // its box at the top centre, clear of the overlay
}  // namespace

void Volume::Load(const char* program, const std::string& file) {
  mProgram = program;
  mFile = file;
  // With no file name, or a path that is not a regular file, the defaults stay: 100% and not
  // muted.
  if (mFile.empty() || host::os::KindOf(mFile) != host::os::PathKind::FILE) return;
  std::string text;
  if (std::FILE* in = host::os::OpenStream(mFile, "rb")) {
    char buffer[4096];
    // One read of at most 4096 bytes, far more than the three lines Save writes.
    text.assign(buffer, std::fread(buffer, 1, sizeof buffer, in));
    std::fclose(in);
  }
  std::string problem;
  ReadIniText(
      text,
      [&](const std::string&, const std::string& name, const std::string& value, int line) {
        if (name == "volume") {
          char* end = nullptr;
          const long percent = std::strtol(value.c_str(), &end, 10);
          // Only a whole number from 0 to 100 with nothing after it is taken: "70" sets 70, while
          // "70%" stops at '%' and "150" is out of range.
          if (end != value.c_str() && *end == '\0' && percent >= 0 && percent <= 100) {
            mPercent = static_cast<int>(percent);
            return;
          }
        } else if (name == "muted" && (value == "yes" || value == "no")) {
          mMuted = value == "yes";
          return;
        }
        // Only the first bad line is kept, so one message is printed per Load; the lines after it
        // are still applied.
        if (problem.empty()) problem = "line " + std::to_string(line) + ": '" + PrintableText(name + " = " + value) + "'";
      },
      [&](int line, const std::string& why) {
        if (problem.empty()) problem = "line " + std::to_string(line) + ": " + why;
      });
  if (!problem.empty())
    std::fprintf(stderr, "%s: %s: %s is not a volume setting; it is left out\n", mProgram,
                 mFile.c_str(), problem.c_str());
}

bool Volume::Command(uint32_t commands, uint32_t nowMs) {
  const uint32_t volume = commands & (COMMAND_VOLUME_DOWN | COMMAND_VOLUME_UP | COMMAND_MUTE);
  if (!volume) return false;
  if (commands & COMMAND_MUTE) mMuted = !mMuted;
  // Steps of 10, clamped at both ends: 5 down gives 0, and 95 up gives 100.
  if (commands & COMMAND_VOLUME_DOWN) mPercent = mPercent > STEP ? mPercent - STEP : 0;
  if (commands & COMMAND_VOLUME_UP) mPercent = mPercent + STEP < 100 ? mPercent + STEP : 100;
  // Turning it up or down brings the sound back.
  if (commands & (COMMAND_VOLUME_DOWN | COMMAND_VOLUME_UP)) mMuted = false;
  Apply();
  Save();
  // The end time may wrap past 2^32 ms; Draw compares by signed difference, so the indicator still
  // lasts 1.5 s.
  mShowUntilMs = nowMs + SHOW_MS;
  return true;
}

void Volume::Apply() const { HostAudioSetVolume(mMuted ? 0 : mPercent); }

std::string Volume::Text() const {
  return mMuted ? "Sound off" : "Volume " + std::to_string(mPercent) + "%";
}

bool Volume::Draw(uint32_t* frame, uint32_t nowMs) const {
  // The signed difference stays correct across the tick counter's wrap: an end time of 100 just
  // after wrapping, with now at 4294967000, gives a positive 396 ms.
  if (static_cast<int32_t>(mShowUntilMs - nowMs) <= 0) return false;
  if (frame) banner::Draw(frame, Text(), INDICATOR_Y);
  return true;
}

// Written whole to a new file beside it, then put in its place: a cut write
// never leaves half a setting. A failure is said once.
void Volume::Save() {
  if (mFile.empty()) return;
  // Everything before the last slash: "cfg/app/volume.ini" gives "cfg/app".
  const std::string folder = mFile.substr(0, mFile.rfind('/'));
  std::string error;
  if (!MakeFolders(folder)) {
    error = "cannot make " + folder + ": " + std::strerror(errno);
  } else {
    char text[160];
    const int bytes = std::snprintf(text, sizeof text,
                                    "# Kept by %s: the sound's volume (0 to 100) and mute.\n"
                                    "volume = %d\nmuted = %s\n",
                                    mProgram, mPercent, mMuted ? "yes" : "no");
    if (host::WriteFileSafely(mFile, text, static_cast<std::size_t>(bytes), &error)) return;
  }
  // mSaveFailed is never cleared, so a failure to keep the volume is said only once per run,
  // however many changes follow.
  if (!mSaveFailed) {
    mSaveFailed = true;
    std::fprintf(stderr, "%s: cannot keep the volume: %s\n", mProgram, error.c_str());
  }
}
