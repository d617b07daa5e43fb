#include "host/input_sources.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/host/host_control.h"

namespace {

constexpr uint8_t STICK_CENTRE = 128;

// Reads one whitespace-delimited token from text at *pos.
std::string NextToken(const std::string& text, std::size_t* pos) {
  while (*pos < text.size() && (text[*pos] == ' ' || text[*pos] == '\t')) ++*pos;
  const std::size_t start = *pos;
  while (*pos < text.size() && text[*pos] != ' ' && text[*pos] != '\t') ++*pos;
  return text.substr(start, *pos - start);
}

bool ParseUnsigned(const std::string& token, int base, unsigned long long maximum,
                   unsigned long long* value) {
  if (token.empty() || token.size() > 18 || token[0] == '-' || token[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long n = std::strtoull(token.c_str(), &end, base);
  if (errno != 0 || *end != '\0' || n > maximum) return false;
  *value = n;
  return true;
}

}  // namespace

SceCtrlData IdleSample() {
  SceCtrlData sample{};
  sample.Lx = STICK_CENTRE;
  sample.Ly = STICK_CENTRE;
  return sample;
}

bool ParseSampleLine(const std::string& rawLine, SceCtrlData* sample) {
  std::string line = rawLine;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::size_t pos = 0;
  std::string buttons = NextToken(line, &pos);
  const std::string x = NextToken(line, &pos);
  const std::string y = NextToken(line, &pos);
  if (!NextToken(line, &pos).empty()) return false;
  if (buttons.size() > 2 && buttons[0] == '0' && (buttons[1] == 'x' || buttons[1] == 'X'))
    buttons = buttons.substr(2);
  unsigned long long b = 0, sx = 0, sy = 0;
  if (!ParseUnsigned(buttons, 16, 0xFFFFFFFFull, &b) || !ParseUnsigned(x, 10, 255, &sx) ||
      !ParseUnsigned(y, 10, 255, &sy))
    return false;
  *sample = SceCtrlData{};
  sample->Buttons = static_cast<uint32_t>(b);
  sample->Lx = static_cast<uint8_t>(sx);
  sample->Ly = static_cast<uint8_t>(sy);
  return true;
}

std::string FormatSampleLine(const SceCtrlData& sample) {
  char line[40];
  std::snprintf(line, sizeof line, "%x %u %u", static_cast<unsigned>(sample.Buttons),
                static_cast<unsigned>(sample.Lx), static_cast<unsigned>(sample.Ly));
  return line;
}

bool ReplaySource::Load(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read the replay file " + path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<SceCtrlData> samples;
  std::string line;
  std::size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    SceCtrlData sample;
    if (!ParseSampleLine(line, &sample)) {
      *error = path + ":" + std::to_string(number) +
               ": expected 'buttons(hex) stickX stickY' with sticks 0 to 255";
      return false;
    }
    samples.push_back(sample);
  }
  if (in.bad()) {
    *error = "cannot read the replay file " + path;
    return false;
  }
  mSamples.swap(samples);
  return true;
}

void ReplaySource::Sample(SceCtrlData* sample, uint64_t frame) const {
  *sample = frame < mSamples.size() ? mSamples[frame] : IdleSample();
}

void ReplaySource::Input(SceCtrlData* sample, uint64_t frame, void* context) {
  static_cast<const ReplaySource*>(context)->Sample(sample, frame);
}

RecordingSource::~RecordingSource() { Finish(); }

bool RecordingSource::Open(const std::string& path, HostInputFn inner, void* innerContext,
                           std::string* error) {
  mFile = std::fopen(path.c_str(), "w");
  if (!mFile) {
    *error = "cannot write the record file " + path + ": " + std::strerror(errno);
    return false;
  }
  mInner = inner;
  mInnerContext = innerContext;
  return true;
}

void RecordingSource::SetInner(HostInputFn inner, void* innerContext) {
  std::lock_guard<std::mutex> lock(mLock);
  mInner = inner;
  mInnerContext = innerContext;
}

void RecordingSource::Sample(SceCtrlData* sample, uint64_t frame) {
  std::lock_guard<std::mutex> lock(mLock);
  if (mHaveFrame && frame <= mFrame) {
    *sample = mSample;
    return;
  }
  if (mHaveFrame && mFile) {
    const std::string line = FormatSampleLine(mSample) + "\n";
    for (uint64_t f = mFrame; f < frame; ++f) std::fputs(line.c_str(), mFile);
  }
  SceCtrlData fresh = IdleSample();
  if (mInner) mInner(&fresh, frame, mInnerContext);
  mSample = fresh;
  mFrame = frame;
  mHaveFrame = true;
  *sample = fresh;
}

void RecordingSource::Finish() {
  std::lock_guard<std::mutex> lock(mLock);
  if (!mFile) return;
  if (mHaveFrame) std::fprintf(mFile, "%s\n", FormatSampleLine(mSample).c_str());
  std::fclose(mFile);
  mFile = nullptr;
}

void RecordingSource::Input(SceCtrlData* sample, uint64_t frame, void* context) {
  static_cast<RecordingSource*>(context)->Sample(sample, frame);
}

void RecordingSource::OnShutdown(void* context) { static_cast<RecordingSource*>(context)->Finish(); }

void AutopilotSource::Sample(SceCtrlData* sample, uint64_t frame) {
  void* context = nullptr;
  if (HostInputFn autopilot = HostGetAutopilot(&context)) {
    autopilot(sample, frame, context);
    return;
  }
  if (!mWarned) {
    mWarned = true;
    std::fprintf(stderr, "%s: this program has no autopilot; the controller stays idle\n",
                 mProgram);
  }
}

void AutopilotSource::Input(SceCtrlData* sample, uint64_t frame, void* context) {
  static_cast<AutopilotSource*>(context)->Sample(sample, frame);
}
