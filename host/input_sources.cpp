/*
 * Reads and writes the one-line-per-frame sample format and implements three frame-indexed input
 * sources. ReplaySource checks the whole file in Load, then reads lines only as frames ask for
 * them, going back to the start when an earlier frame is asked for. RecordingSource asks its inner
 * source once per frame, keeps that sample, and writes one line for each frame that has passed
 * into a SafeFile, which Finish commits. AutopilotSource passes each call to whatever
 * HostGetAutopilot returns at that moment. Each static Input casts its context back to its own
 * class, so the context must point to that class.
 */
#include "host/input_sources.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/host/host_control.h"
#include "platform/host/os/os.h"

namespace {

constexpr uint8_t STICK_CENTRE = 128;

// Reads one whitespace-delimited token from text at *pos.
std::string NextToken(const std::string& text, std::size_t* pos) {
  while (*pos < text.size() && (text[*pos] == ' ' || text[*pos] == '\t')) ++*pos;
  const std::size_t start = *pos;
  while (*pos < text.size() && text[*pos] != ' ' && text[*pos] != '\t') ++*pos;
  return text.substr(start, *pos - start);
}

// The longest line worth reading: a well-formed one is at most about 30
// characters, so a longer one is malformed whatever follows.
constexpr std::size_t MAX_REPLAY_LINE = 256;

// The next line of a replay file without its line feed, as getline gives it
// (a last line without one counts). A line longer than MAX_REPLAY_LINE is
// given as a malformed one without its rest, so a file of one endless line
// costs no memory.
bool ReadReplayLine(std::FILE* file, std::string* line) {
  line->clear();
  int c = std::getc(file);
  // EOF before any character means there are no more lines, so a file ending in '\n' gives no
  // empty last line.
  if (c == EOF) return false;
  bool tooLong = false;
  for (; c != EOF && c != '\n'; c = std::getc(file)) {
    if (line->size() < MAX_REPLAY_LINE) {
      line->push_back(static_cast<char>(c));
    } else {
      tooLong = true;
    }
  }
  if (tooLong) *line = "line too long";
  return true;
}

// Puts the file at its first line: after a UTF-8 byte-order mark (which some
// editors write first), else at its start. False when it cannot seek.
bool SeekFirstLine(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  unsigned char mark[3] = {};
  // After a mark the position stays at byte 3; otherwise, or in a file under three bytes, it goes
  // back to the start.
  const bool marked = std::fread(mark, 1, 3, file) == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF;
  return marked || std::fseek(file, 0, SEEK_SET) == 0;
}

bool IsBlankLine(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

bool ParseUnsigned(const std::string& token, int base, unsigned long long maximum,
                   unsigned long long* value) {
  // strtoull accepts a leading sign and negates the value, so signs are refused here.
  if (token.empty() || token.size() > 18 || token[0] == '-' || token[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long n = std::strtoull(token.c_str(), &end, base);
  // errno catches overflow, *end catches trailing junk such as "12z", and maximum gives the range:
  // a stick value of "256" fails.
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
  // Removes the '\r' left by CRLF line ends.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::size_t pos = 0;
  std::string buttons = NextToken(line, &pos);
  const std::string x = NextToken(line, &pos);
  const std::string y = NextToken(line, &pos);
  // A fourth token makes the line malformed.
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
  // The hex is written without "0x": Buttons 0x4000 with sticks 128 and 255 gives "4000 128 255",
  // which ParseSampleLine reads back.
  std::snprintf(line, sizeof line, "%x %u %u", static_cast<unsigned>(sample.Buttons),
                static_cast<unsigned>(sample.Lx), static_cast<unsigned>(sample.Ly));
  return line;
}

ReplaySource::~ReplaySource() {
  if (mFile) std::fclose(mFile);
}

bool ReplaySource::Load(const std::string& path, std::string* error) {
  constexpr size_t BUFFER_BYTES = 16 * 1024;
  std::FILE* file = host::os::OpenStream(path, "rb");
  // If allocation fails, buffer is null, setvbuf is skipped, and the library's own buffering
  // stays. setvbuf comes before any read, as it must.
  std::unique_ptr<char[]> buffer(file ? new (std::nothrow) char[BUFFER_BYTES] : nullptr);
  if (buffer) std::setvbuf(file, buffer.get(), _IOFBF, BUFFER_BYTES);
  struct stat info;
  if (!file || fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = "cannot read the replay file " + path + ": " +
             (file ? "it is not a regular file" : std::strerror(errno));
    if (file) std::fclose(file);
    return false;
  }
  // Blank lines at the end (an editor's last newline) are no frames; one
  // followed by a frame is malformed.
  uint64_t lines = 0, frames = 0;
  bool seekable = SeekFirstLine(file);
  for (std::string line; seekable && ReadReplayLine(file, &line);) {
    ++lines;
    if (IsBlankLine(line)) continue;
    SceCtrlData sample;
    if (frames + 1 != lines || !ParseSampleLine(line, &sample)) {
      *error = path + ":" + std::to_string(frames + 1 != lines ? frames + 1 : lines) +
               ": expected 'buttons(hex) stickX stickY' with sticks 0 to 255";
      std::fclose(file);
      return false;
    }
    frames = lines;
  }
  // The second SeekFirstLine leaves the file ready for frame 0.
  if (!seekable || std::ferror(file) || !SeekFirstLine(file)) {
    *error = "cannot read the replay file " + path + ": " + std::strerror(errno);
    std::fclose(file);
    return false;
  }
  // The file is checked without the lock; only the swap is locked, so a Sample running at the same
  // time sees the old file or the new one.
  std::lock_guard<std::mutex> lock(mLock);
  if (mFile) std::fclose(mFile);
  mFile = file;
  mBuffer = std::move(buffer);
  mFrameCount = frames;
  mLinesRead = 0;
  return true;
}

void ReplaySource::Sample(SceCtrlData* sample, uint64_t frame) {
  std::lock_guard<std::mutex> lock(mLock);
  if (!mFile || frame >= mFrameCount) {
    *sample = IdleSample();
    return;
  }
  if (frame + 1 < mLinesRead) {  // an earlier frame: read again from the start
    SeekFirstLine(mFile);
    mLinesRead = 0;
  }
  std::string line;
  while (mLinesRead <= frame) {
    // Every line was checked by Load; a file changed since reads as idle.
    if (!ReadReplayLine(mFile, &line) || !ParseSampleLine(line, &mCurrent)) mCurrent = IdleSample();
    ++mLinesRead;
  }
  *sample = mCurrent;
}

void ReplaySource::Input(SceCtrlData* sample, uint64_t frame, void* context) {
  static_cast<ReplaySource*>(context)->Sample(sample, frame);
}

bool RecordingSource::Open(const std::string& path, HostInputFn inner, void* innerContext,
                           std::string* error) {
  // Unlike SetInner, Open sets the inner source without taking the lock.
  if (!mFile.Begin(path, error)) return false;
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
  // Calls for the same frame or an older one get the saved sample, so the inner source is asked
  // only once per frame.
  if (mHaveFrame && frame <= mFrame) {
    *sample = mSample;
    return;
  }
  // A frame's line is written only when a later frame arrives, once for each frame it covered.
  // With mFrame 3 and frame 6, the line is written three times, for frames 3, 4 and 5.
  if (mHaveFrame && mFile.IsOpen()) {
    const std::string line = FormatSampleLine(mSample) + "\n";
    for (uint64_t f = mFrame; f < frame; ++f) mFile.Write(line.data(), line.size());
  }
  // Starting from idle means an inner source that writes nothing, such as AutopilotSource without
  // an autopilot, or no inner source at all, records an idle controller.
  SceCtrlData fresh = IdleSample();
  if (mInner) mInner(&fresh, frame, mInnerContext);
  mSample = fresh;
  mFrame = frame;
  mHaveFrame = true;
  *sample = fresh;
}

void RecordingSource::Finish() {
  std::lock_guard<std::mutex> lock(mLock);
  if (!mFile.IsOpen()) return;
  // The last frame's line is still pending from Sample and is written here once.
  if (mHaveFrame) {
    const std::string line = FormatSampleLine(mSample) + "\n";
    mFile.Write(line.data(), line.size());
  }
  std::string error;
  if (!mFile.Commit(&error)) {
    std::fprintf(stderr, "record: %s\n", error.c_str());
    HostReportOutputFailure();
  }
}

void RecordingSource::Input(SceCtrlData* sample, uint64_t frame, void* context) {
  static_cast<RecordingSource*>(context)->Sample(sample, frame);
}

void RecordingSource::OnShutdown(void* context) { static_cast<RecordingSource*>(context)->Finish(); }

void AutopilotSource::Sample(SceCtrlData* sample, uint64_t frame) {
  void* context = nullptr;
  // The autopilot is looked up on every call, so one registered late takes effect from the next
  // sample.
  if (HostInputFn autopilot = HostGetAutopilot(&context)) {
    autopilot(sample, frame, context);
    return;
  }
  // The sample is left as the caller passed it.
  if (!mWarned) {
    mWarned = true;
    std::fprintf(stderr, "%s: this program has no autopilot; the controller stays idle\n",
                 mProgram);
  }
}

void AutopilotSource::Input(SceCtrlData* sample, uint64_t frame, void* context) {
  static_cast<AutopilotSource*>(context)->Sample(sample, frame);
}
