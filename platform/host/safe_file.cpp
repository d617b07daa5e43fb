#include "platform/host/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// Links followed before a chain counts as a loop, as the kernel counts.
constexpr int MAX_LINKS = 40;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Reason(const std::string& path, int error) {
  return "cannot write " + path + ": " + std::strerror(error);
}

// The file a chain of symbolic links ends at (which may not exist yet).
bool ResolveLinks(std::string path, std::string* resolved, std::string* error) {
  for (int links = 0; links <= MAX_LINKS; ++links) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      *resolved = path;
      return true;
    }
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length < 0) {
      *error = Reason(path, errno);
      return false;
    }
    target[length] = '\0';
    path = target[0] == '/' ? std::string(target) : FolderOf(path) + "/" + target;
  }
  *error = Reason(path, ELOOP);
  return false;
}

// The process's file creation mask, read without changing it (umask() would,
// for a moment, for every thread).
mode_t CreationMask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "Umask:") == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

// A file cannot be made because its folder is missing: says which folder,
// and when the folder cannot be made where it belongs (a parent that cannot
// be written), why.
std::string MissingFolderReason(const std::string& target, std::string folder) {
  struct stat info;
  std::string parent = FolderOf(folder);
  while (parent != folder && stat(parent.c_str(), &info) != 0) {
    folder = parent;
    parent = FolderOf(folder);
  }
  std::string reason = "cannot write " + target + ": the folder " + folder + " does not exist";
  if (parent != folder && access(parent.c_str(), W_OK | X_OK) != 0)
    reason += " and cannot be made in " + parent + ": " + std::strerror(errno);
  return reason;
}

// The temporary files not yet finished, for RemoveUnfinishedFiles: a slot is
// free, being filled, or holds a name. More files than slots at once (never
// so in the program) are not removed by it.
constexpr int UNFINISHED_SLOTS = 16;
constexpr int SLOT_FREE = 0, SLOT_FILLING = 1, SLOT_READY = 2;
struct UnfinishedFile {
  std::atomic<int> state{SLOT_FREE};
  char path[PATH_MAX];
};
UnfinishedFile gUnfinished[UNFINISHED_SLOTS];

int RememberUnfinished(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < UNFINISHED_SLOTS; ++i) {
    int expected = SLOT_FREE;
    if (!gUnfinished[i].state.compare_exchange_strong(expected, SLOT_FILLING)) continue;
    std::memcpy(gUnfinished[i].path, path.c_str(), path.size() + 1);
    gUnfinished[i].state.store(SLOT_READY);
    return i;
  }
  return -1;
}

void ForgetUnfinished(int slot) {
  if (slot >= 0) gUnfinished[slot].state.store(SLOT_FREE);
}

bool SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync a folder
  close(fd);
  return synced;
}

}  // namespace

namespace host {

bool SafeFile::Begin(const std::string& target, std::string* error) {
  Abandon();
  if (target.empty()) {
    *error = "cannot write a file with an empty name";
    return false;
  }
  std::string resolved;
  if (!ResolveLinks(target, &resolved, error)) return false;
  struct stat info;
  if (stat(resolved.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      *error = "cannot write " + target + ": it exists and is not a regular file";
      return false;
    }
    mMode = static_cast<int>(info.st_mode & 07777);
  } else {
    mMode = static_cast<int>(0666 & ~CreationMask());
  }
  std::string pattern = FolderOf(resolved) + "/." + NameOf(resolved) + ".XXXXXX";
  const int fd = mkostemp(&pattern[0], O_CLOEXEC);
  if (fd < 0) {
    *error = errno == ENOENT ? MissingFolderReason(target, FolderOf(resolved)) : Reason(target, errno);
    return false;
  }
  mStream = fdopen(fd, "w+b");
  if (!mStream) {
    *error = Reason(target, errno);
    close(fd);
    unlink(pattern.c_str());
    return false;
  }
  mTarget = resolved;
  mTemporary = pattern;
  mWriteError = 0;
  mUnfinishedSlot = RememberUnfinished(mTemporary);
  return true;
}

bool SafeFile::Commit(std::string* error) {
  if (!mStream) {
    *error = "cannot write " + mTarget + ": nothing was written";
    return false;
  }
  const int fd = fileno(mStream);
  bool ok = std::fflush(mStream) == 0 && !std::ferror(mStream);
  int failure = mWriteError ? mWriteError : (errno ? errno : EIO);
  if (ok && (fchmod(fd, static_cast<mode_t>(mMode)) != 0 || fsync(fd) != 0)) {
    ok = false;
    failure = errno;
  }
  const bool closed = std::fclose(mStream) == 0;
  mStream = nullptr;
  if (ok && !closed) {
    ok = false;
    failure = errno;
  }
  if (ok && std::rename(mTemporary.c_str(), mTarget.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    *error = Reason(mTarget, failure);
    Abandon();
    return false;
  }
  ForgetUnfinished(mUnfinishedSlot);
  mUnfinishedSlot = -1;
  mTemporary.clear();
  // The rename is in place; a folder that cannot be synced only loses the
  // guarantee against a power cut in the next moments.
  SyncFolder(FolderOf(mTarget));
  return true;
}

void SafeFile::Abandon() {
  if (mStream) std::fclose(mStream);
  mStream = nullptr;
  if (!mTemporary.empty()) unlink(mTemporary.c_str());
  ForgetUnfinished(mUnfinishedSlot);
  mUnfinishedSlot = -1;
  mTemporary.clear();
}

namespace {

// The file a path ends at, links followed: its folder's real path and its
// name; the path itself when it cannot be told.
std::string WhereWritten(const std::string& path) {
  std::string resolved, error;
  if (!ResolveLinks(path, &resolved, &error)) resolved = path;
  char folder[PATH_MAX];
  if (!realpath(FolderOf(resolved).c_str(), folder)) return resolved;
  return std::string(folder) + "/" + NameOf(resolved);
}

}  // namespace

bool SameOutputFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0)
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  return WhereWritten(a) == WhereWritten(b);
}

void RemoveUnfinishedFiles() {
  for (UnfinishedFile& file : gUnfinished) {
    if (file.state.load() == SLOT_READY) unlink(file.path);
  }
}

}  // namespace host
