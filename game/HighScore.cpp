#include "game/HighScore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/host/file_lock.h"
#include "platform/host/os/os.h"
#include "platform/host/safe_file.h"
#include "platform/host/save_folder.h"

namespace {

// Room for white space, a sign and the digits of any int, with some to
// spare; a file whose number runs past it holds nothing the game wrote.
constexpr int READ_BYTES = 64;

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The int at the start of text as stream extraction reads it: white space,
// an optional sign, digits; false when there are none or it does not fit.
bool ParseLeadingInt(const char* text, int length, bool cut, int* value) {
  int i = 0;
  while (i < length && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == length || !IsDigit(text[i])) return false;
  long long magnitude = 0;
  for (; i < length && IsDigit(text[i]); ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > 2147483648LL) return false;
  }
  if (i == length && cut) return false;  // the digits may go on past what was read
  const long long signedValue = negative ? -magnitude : magnitude;
  if (signedValue > 2147483647LL) return false;
  *value = static_cast<int>(signedValue);
  return true;
}

}  // namespace

std::string HighScorePath() { return std::string(HostSaveFolder()) + "/" + HIGH_SCORE_FILE; }

int ReadHighScore() { return ReadHighScoreFrom(HighScorePath().c_str()); }

namespace {

// Main thread only, as the game's frames are.
void Save(int score, bool onlyIfBetter) {
  static bool sFailed = false;
  static int sFailedScore = 0;
  if (sFailed && score == sFailedScore) return;
  std::string error;
  const std::string path = HighScorePath();
  sFailed = onlyIfBetter ? !SaveHighScoreIfBetterTo(path.c_str(), score, &error)
                         : !WriteHighScoreTo(path.c_str(), score, &error);
  sFailedScore = score;
  if (sFailed) std::fprintf(stderr, "high score not saved: %s\n", error.c_str());
}

}  // namespace

void WriteHighScore(int score) { Save(score, false); }

void SaveHighScoreIfBetter(int score) { Save(score, true); }

std::string HighScoreLockPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, nameAt) + "." + path.substr(nameAt) + ".lock";
}

bool SaveHighScoreIfBetterTo(const char* path, int score, std::string* error) {
  host::FileLock lock;
  std::string lockError;
  lock.Acquire(HighScoreLockPath(path), &lockError);
  if (ReadHighScoreFrom(path) >= score) return true;
  return WriteHighScoreTo(path, score, error);
}

int ReadHighScoreFrom(const char* path) {
  const int fd = host::os::OpenForReading(path);
  if (fd < 0) return 0;
  struct stat info;
  char text[READ_BYTES];
  int length = 0;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    while (length < READ_BYTES) {
      const ssize_t got = read(fd, text + length, static_cast<std::size_t>(READ_BYTES - length));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      length += static_cast<int>(got);
    }
  }
  close(fd);
  int score = 0;
  return ParseLeadingInt(text, length, length == READ_BYTES, &score) ? score : 0;
}

bool WriteHighScoreTo(const char* path, int score, std::string* error) {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%d", score);
  return host::WriteFileSafely(path, text, static_cast<std::size_t>(length), error);
}
