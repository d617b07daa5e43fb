/*
 * Finds the settings files in the config folder, applies the controls file over the defaults, and
 * writes the documented defaults for --write-config. LoadControls checks what kind of path is
 * there before opening it, reads at most a little past 64 KiB, hands the text to Controls::Apply,
 * and prints at most five of its problems plus a count of the rest. WriteDefaultControls makes the
 * folders first, then creates the file exclusively so an existing one is kept, and deletes its own
 * file if writing it fails.
 */
#include "host/controls_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/os/os.h"

namespace {

// Files larger than this are not controls files.
constexpr std::streamoff MAX_CONTROLS_BYTES = 64 * 1024;
// Problems of a controls file said one by one; the rest are counted.
constexpr std::size_t MAX_PROBLEMS_SAID = 5;

}  // namespace

bool MakeFolders(const std::string& path) {
  // The search starts at index 1 so the leading slash of an absolute path gives no empty folder.
  // "/a/b/c" makes "/a", then "/a/b", then the whole path once find returns npos, because
  // substr(0, npos) is the whole string.
  for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (!host::os::MakeFolder(folder)) return false;
    if (slash == std::string::npos) return true;
  }
}

std::string VolumeFilePath() {
  const std::string folder = ConfigFolder();
  return folder.empty() ? folder : folder + "/volume.ini";
}

std::string ControlsFilePath() {
  const std::string folder = ConfigFolder();
  return folder.empty() ? folder : folder + "/controls.ini";
}

std::string ControllerMappingsFilePath() {
  const std::string folder = ConfigFolder();
  return folder.empty() ? folder : folder + "/gamecontrollerdb.txt";
}

void LoadControls(const char* program, Controls* controls) {
  const std::string path = ControlsFilePath();
  if (path.empty()) return;
  const host::os::PathKind kind = host::os::KindOf(path);
  // A missing file leaves the defaults without a word; only an errno other than ENOENT is
  // reported.
  if (kind == host::os::PathKind::MISSING) {
    if (errno != ENOENT)
      std::fprintf(stderr, "%s: cannot read %s: %s\n", program, path.c_str(), std::strerror(errno));
    return;
  }
  // Something there that is not a regular file, such as a folder, is never opened. in stays null
  // and gets the "not a controls file" message below.
  std::FILE* in = kind == host::os::PathKind::FILE ? host::os::OpenStream(path, "rb") : nullptr;
  if (!in && kind == host::os::PathKind::FILE) {
    std::fprintf(stderr, "%s: cannot read %s: %s\n", program, path.c_str(), std::strerror(errno));
    return;
  }
  std::string text;
  char buffer[4096];
  std::size_t got = 0;
  // Reading stops once the text is over the limit, so at most one buffer past 64 KiB is read. A
  // file of exactly 65536 bytes passes after one more fread that returns 0, and a 1 MiB file stops
  // at 69632 bytes.
  while (in && text.size() <= static_cast<std::size_t>(MAX_CONTROLS_BYTES) &&
         (got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    text.append(buffer, got);
  // ferror must be asked before fclose, because the stream is gone after it.
  const bool failed = in && std::ferror(in);
  if (in) std::fclose(in);
  if (!in || text.size() > static_cast<std::size_t>(MAX_CONTROLS_BYTES)) {
    std::fprintf(stderr, "%s: %s is not a controls file (a regular file of at most 64 KiB); "
                 "using the default controls\n", program, path.c_str());
    return;
  }
  if (failed) {
    std::fprintf(stderr, "%s: cannot read %s: %s\n", program, path.c_str(), std::strerror(errno));
    return;
  }
  std::vector<std::string> problems;
  controls->Apply(text, &problems);
  // A file of junk gives a few lines and a count, not a line for each.
  for (std::size_t i = 0; i < problems.size() && i < MAX_PROBLEMS_SAID; ++i)
    std::fprintf(stderr, "%s: %s: %s\n", program, path.c_str(), problems[i].c_str());
  if (problems.size() > MAX_PROBLEMS_SAID)
    std::fprintf(stderr, "%s: %s: and %zu more problems, not shown\n", program, path.c_str(),
                 problems.size() - MAX_PROBLEMS_SAID);
}

int WriteDefaultControls(const char* program) {
  const std::string path = ControlsFilePath();
  if (path.empty()) {
    std::fprintf(stderr, "%s: neither XDG_CONFIG_HOME nor HOME names a folder for %s\n", program,
                 "controls.ini");
    return 2;
  }
  // The folder is the path up to its last slash.
  if (!MakeFolders(path.substr(0, path.rfind('/')))) {
    std::fprintf(stderr, "%s: cannot make the folder of %s: %s\n", program, path.c_str(),
                 std::strerror(errno));
    return 2;
  }
  // O_EXCL makes the open fail with EEXIST when the file exists, so a user's file is never
  // overwritten.
  const int fd = host::os::OpenDescriptor(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) {
    if (errno == EEXIST) {
      std::fprintf(stderr, "%s: %s is already there; edit it, or move it away to write the "
                   "defaults\n", program, path.c_str());
    } else {
      std::fprintf(stderr, "%s: cannot write %s: %s\n", program, path.c_str(), std::strerror(errno));
    }
    return 2;
  }
  const std::string text = Controls::DefaultFileText();
  // A short write counts as a failure; it is not retried.
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool closed = close(fd) == 0;
  if (!written || !closed) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", program, path.c_str(), std::strerror(errno));
    // The open above used O_EXCL, so the file removed here is always the one this call created.
    unlink(path.c_str());  // the program made it, cut short
    return 2;
  }
  std::printf("%s: wrote the default controls to %s\n", program, path.c_str());
  return 0;
}
