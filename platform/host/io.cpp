// File access over POSIX descriptors with the system's conventions: a
// descriptor is a number above 0 of the system's own (never a POSIX
// descriptor, never 0), so a stale or forged number cannot reach a file this
// table did not open; failures are the system's negative error codes (the
// POSIX error number in the low bits of 0x80010000).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/io.h"

namespace {

constexpr int ERROR_BAD_DESCRIPTOR = static_cast<int>(0x80010000 | EBADF);
constexpr int ERROR_INVALID = static_cast<int>(0x80010000 | EINVAL);

int ErrorCode(int error) { return static_cast<int>(0x80010000u | static_cast<unsigned>(error)); }

struct Descriptors {
  std::mutex lock;
  std::map<SceUID, int> open;  // system descriptor -> POSIX descriptor
  SceUID next = 1;
};

Descriptors& TheDescriptors() {
  static Descriptors* descriptors = new Descriptors();
  return *descriptors;
}

// The POSIX descriptor of an open system descriptor, or -1.
int Lookup(SceUID fd) {
  Descriptors& table = TheDescriptors();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.open.find(fd);
  return it == table.open.end() ? -1 : it->second;
}

}  // namespace

extern "C" {

SceUID sceIoOpen(const char* path, int flags, SceMode mode) {
  if (!path) return ERROR_INVALID;
  int posixFlags = O_CLOEXEC;
  switch (flags & PSP_O_RDWR) {
    case PSP_O_RDONLY:
      posixFlags |= O_RDONLY;
      break;
    case PSP_O_WRONLY:
      posixFlags |= O_WRONLY;
      break;
    case PSP_O_RDWR:
      posixFlags |= O_RDWR;
      break;
    default:
      return ERROR_INVALID;
  }
  if (flags & PSP_O_APPEND) posixFlags |= O_APPEND;
  if (flags & PSP_O_CREAT) posixFlags |= O_CREAT;
  if (flags & PSP_O_TRUNC) posixFlags |= O_TRUNC;

  int posixFd;
  do {
    posixFd = open(path, posixFlags, static_cast<mode_t>(mode));
  } while (posixFd < 0 && errno == EINTR);
  if (posixFd < 0) return ErrorCode(errno);

  Descriptors& table = TheDescriptors();
  std::lock_guard<std::mutex> guard(table.lock);
  const SceUID fd = table.next++;
  if (table.next <= 0) table.next = 1;  // after 2^31 opens the numbers start again
  table.open[fd] = posixFd;
  return fd;
}

SceOff sceIoLseek(SceUID fd, SceOff offset, int whence) {
  const int posixFd = Lookup(fd);
  if (posixFd < 0) return ERROR_BAD_DESCRIPTOR;
  int posixWhence;
  switch (whence) {
    case PSP_SEEK_SET:
      posixWhence = SEEK_SET;
      break;
    case PSP_SEEK_CUR:
      posixWhence = SEEK_CUR;
      break;
    case PSP_SEEK_END:
      posixWhence = SEEK_END;
      break;
    default:
      return ERROR_INVALID;
  }
  const off_t position = lseek(posixFd, static_cast<off_t>(offset), posixWhence);
  if (position < 0) return ErrorCode(errno);
  return static_cast<SceOff>(position);
}

int sceIoRead(SceUID fd, void* data, SceSize size) {
  const int posixFd = Lookup(fd);
  if (posixFd < 0) return ERROR_BAD_DESCRIPTOR;
  if (!data && size > 0) return ERROR_INVALID;
  // The result is an int: a read never reports more than INT_MAX bytes.
  if (size > 0x7FFFFFFFu) size = 0x7FFFFFFFu;
  ssize_t n;
  do {
    n = read(posixFd, data, size);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? ErrorCode(errno) : static_cast<int>(n);
}

int sceIoWrite(SceUID fd, const void* data, SceSize size) {
  const int posixFd = Lookup(fd);
  if (posixFd < 0) return ERROR_BAD_DESCRIPTOR;
  if (!data && size > 0) return ERROR_INVALID;
  if (size > 0x7FFFFFFFu) size = 0x7FFFFFFFu;
  ssize_t n;
  do {
    n = write(posixFd, data, size);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? ErrorCode(errno) : static_cast<int>(n);
}

int sceIoClose(SceUID fd) {
  int posixFd;
  {
    Descriptors& table = TheDescriptors();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.open.find(fd);
    if (it == table.open.end()) return ERROR_BAD_DESCRIPTOR;
    posixFd = it->second;
    table.open.erase(it);
  }
  // POSIX closes the descriptor even when close reports EINTR; never retry.
  return close(posixFd) < 0 && errno != EINTR ? ErrorCode(errno) : 0;
}

}  // extern "C"
