// Saved data on the desktop: one file per name in the "saves" folder of the
// program's save folder (HostSaveFolder: beside the program when it can be
// written, else the user's data folder), written whole or not at all
// (safe_file.h), so a crash or a full disk never leaves half a save.
#include "platform/storage.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/host/os/os.h"
#include "platform/host/safe_file.h"
#include "platform/host/save_folder.h"
#include "platform/host/host_internal.h"

namespace {

constexpr int MAX_REPORTED = 32;
constexpr std::size_t NAME_CAPACITY = 64;

// Each name's failure is said once a run, however often the game retries.
struct Reports {
  std::mutex lock;
  char names[MAX_REPORTED][NAME_CAPACITY] = {};
  int count = 0;

  bool FirstFor(const char* name) {
    std::lock_guard<std::mutex> guard(lock);
    for (int i = 0; i < count; ++i) {
      if (std::strcmp(names[i], name) == 0) return false;
    }
    if (count < MAX_REPORTED) std::snprintf(names[count++], NAME_CAPACITY, "%s", name);
    return true;
  }
};

void Report(const char* name, const std::string& what) {
  if (host::Resident<Reports>().FirstFor(name)) std::fprintf(stderr, "save %s: %s\n", name, what.c_str());
}

// The saves folder, made when missing; empty (and said) when it cannot be.
std::string SavesFolder(const char* name) {
  const std::string folder = std::string(HostSaveFolder()) + "/saves";
  if (!host::os::MakeFolder(folder)) {
    Report(name, "cannot make " + folder + ": " + std::strerror(errno));
    return std::string();
  }
  return folder;
}

}  // namespace

extern "C" bool HostStorageWrite(const char* name, const void* data, std::size_t size) {
  const std::string folder = SavesFolder(name);
  if (folder.empty()) return false;
  std::string error;
  if (host::WriteFileSafely(folder + "/" + name, data, size, &error)) return true;
  Report(name, error);
  return false;
}

extern "C" long HostStorageRead(const char* name, void* buffer, std::size_t capacity) {
  const std::string folder = SavesFolder(name);
  if (folder.empty()) return -1;
  const std::string path = folder + "/" + name;
  const int fd = host::os::OpenDescriptor(path.c_str(), O_RDONLY, 0);
  if (fd < 0) {
    if (errno != ENOENT) Report(name, "cannot read " + path + ": " + std::strerror(errno));
    return -1;  // nothing saved yet is no failure
  }
  struct stat info;
  std::string reason;
  long result = -1;
  if (fstat(fd, &info) != 0) {
    reason = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    reason = "not a regular file";
  } else {
    const std::size_t size = static_cast<std::size_t>(info.st_size);
    const std::size_t wanted = size < capacity ? size : capacity;
    std::size_t got = 0;
    char* bytes = static_cast<char*>(buffer);
    while (got < wanted) {
      const ssize_t n = read(fd, bytes + got, wanted - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) reason = std::strerror(errno);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got == wanted) {
      result = static_cast<long>(size);
    } else if (reason.empty()) {
      reason = "the file became shorter while it was read";
    }
  }
  if (result < 0) Report(name, "cannot read " + path + ": " + reason);
  close(fd);
  return result;
}
