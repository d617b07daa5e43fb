// Files, folders and the user's folders on POSIX systems.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/os/os.h"

namespace {

// An absolute folder from an environment variable, without trailing '/';
// empty when unset or relative.
std::string AbsoluteFolderFrom(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || value[0] != '/') return std::string();
  std::string folder = value;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string HomeFolderPlus(const char* below) {
  const std::string home = AbsoluteFolderFrom("HOME");
  // An unset or relative HOME gives empty; a HOME of "/" is joined as empty, so "/.config" comes
  // out instead of "//.config".
  return home.empty() ? home : (home == "/" ? "" : home) + below;
}

}  // namespace

namespace host {
namespace os {

std::FILE* OpenStream(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

int OpenDescriptor(const char* path, int flags, int mode) {
  int fd;
  do {
    // Every open gets O_CLOEXEC, and the loop retries only when a signal interrupted open, so a -1
    // that is returned carries the real errno.
    fd = open(path, flags | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// O_NONBLOCK lets opening a FIFO for reading return at once instead of waiting for a writer.
int OpenForReading(const char* path) { return OpenDescriptor(path, O_RDONLY | O_NONBLOCK, 0); }

PathKind KindOf(const std::string& path) {
  struct stat info;
  // stat follows symbolic links: a link to a folder is FOLDER, and a broken link is MISSING.
  if (stat(path.c_str(), &info) != 0) return PathKind::MISSING;
  if (S_ISREG(info.st_mode)) return PathKind::FILE;
  if (S_ISDIR(info.st_mode)) return PathKind::FOLDER;
  return PathKind::OTHER;
}

long long FileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

bool MakeFolder(const std::string& folder, bool privateToUser) {
  // EEXIST passes mkdir, so KindOf decides: an existing file of that name gives false. The umask
  // further narrows the mode.
  if (mkdir(folder.c_str(), privateToUser ? 0700 : 0755) != 0 && errno != EEXIST) return false;
  return KindOf(folder) == PathKind::FOLDER;
}

// access() answers for this user, read-only file systems included.
bool CanWriteIn(const std::string& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

std::uint64_t FileStamp(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return 0;
  const std::uint64_t nanoseconds = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
                                    static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
  // Nanoseconds of modification time are XORed with the size shifted 40 bits, so a size change at
  // the same time changes the stamp; the forced low bit leaves 0 to a failed stat alone.
  return (nanoseconds ^ (static_cast<std::uint64_t>(info.st_size) << 40)) | 1;  // never 0 for a file
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string CurrentFolder() {
  char buffer[PATH_MAX];
  // Empty when getcwd fails, for instance when the path is longer than PATH_MAX.
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

bool ChangeFolder(const char* folder) { return chdir(folder) == 0; }

std::string ProgramPath(const char* argv0, const std::string& currentFolder) {
  char buffer[PATH_MAX];
  // /proc/self/exe gives the real program file where it exists; otherwise a relative argv0 is
  // joined to currentFolder: "bin/game" in "/opt" gives "/opt/bin/game".
  if (realpath("/proc/self/exe", buffer)) return buffer;
  if (argv0[0] == '/' || currentFolder.empty()) return argv0;
  return currentFolder + "/" + argv0;
}

std::string UserDataFolder() {
  const std::string xdg = AbsoluteFolderFrom("XDG_DATA_HOME");
  // An absolute XDG_DATA_HOME wins; otherwise HOME plus "/.local/share", empty when HOME is
  // unusable too.
  return xdg.empty() ? HomeFolderPlus("/.local/share") : xdg;
}

std::string UserConfigFolder() {
  const std::string xdg = AbsoluteFolderFrom("XDG_CONFIG_HOME");
  return xdg.empty() ? HomeFolderPlus("/.config") : xdg;
}

std::size_t PageSize() {
  const long page = sysconf(_SC_PAGESIZE);
  // sysconf returns -1 on failure, and 4096 is returned then.
  return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

std::size_t PeakResidentBytes() {
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;  // Linux counts KiB
}

}  // namespace os
}  // namespace host
