#include "host/controls_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Files larger than this are not controls files.
constexpr std::streamoff MAX_CONTROLS_BYTES = 64 * 1024;
// Problems of a controls file said one by one; the rest are counted.
constexpr std::size_t MAX_PROBLEMS_SAID = 5;

}  // namespace

bool MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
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
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT)
      std::fprintf(stderr, "%s: cannot read %s: %s\n", program, path.c_str(), std::strerror(errno));
    return;
  }
  if (!S_ISREG(info.st_mode) || info.st_size > MAX_CONTROLS_BYTES) {
    std::fprintf(stderr, "%s: %s is not a controls file (a regular file of at most 64 KiB); "
                 "using the default controls\n", program, path.c_str());
    return;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "%s: cannot read %s: %s\n", program, path.c_str(), std::strerror(errno));
    return;
  }
  std::vector<std::string> problems;
  controls->Apply(text.str(), &problems);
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
  if (!MakeFolders(path.substr(0, path.rfind('/')))) {
    std::fprintf(stderr, "%s: cannot make the folder of %s: %s\n", program, path.c_str(),
                 std::strerror(errno));
    return 2;
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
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
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool closed = close(fd) == 0;
  if (!written || !closed) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", program, path.c_str(), std::strerror(errno));
    unlink(path.c_str());  // the program made it, cut short
    return 2;
  }
  std::printf("%s: wrote the default controls to %s\n", program, path.c_str());
  return 0;
}
