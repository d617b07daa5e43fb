#include "platform/host/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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
    *error = Reason(target, errno);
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
  return true;
}

bool SafeFile::Write(const void* bytes, std::size_t count) {
  if (!mStream) return false;
  if (count == 0 || std::fwrite(bytes, 1, count, mStream) == count) return true;
  if (mWriteError == 0) mWriteError = errno ? errno : EIO;
  return false;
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
  mTemporary.clear();
}

bool WriteFileSafely(const std::string& path, const void* bytes, std::size_t count,
                     std::string* error) {
  SafeFile file;
  if (!file.Begin(path, error)) return false;
  file.Write(bytes, count);  // a failed write makes Commit fail with its reason
  return file.Commit(error);
}

}  // namespace host
