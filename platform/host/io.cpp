// File access over POSIX descriptors with the system's conventions: a
// descriptor is a number above 0 of the system's own (never a POSIX
// descriptor, never 0, a new number for every open), so a stale or forged number
// cannot reach a file this table did not open; failures are the system's
// negative error codes (the POSIX error number in the low bits of
// 0x80010000). Like the handheld, it keeps a fixed number of files open.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/host/host_internal.h"
#include "platform/host/io_faults.h"
#include "platform/host/os/os.h"
#include "platform/io.h"

namespace {

constexpr int ERROR_BAD_DESCRIPTOR = static_cast<int>(0x80010000 | EBADF);
constexpr int ERROR_INVALID = static_cast<int>(0x80010000 | EINVAL);

int ErrorCode(int error) { return static_cast<int>(0x80010000u | static_cast<unsigned>(error)); }

constexpr int MAX_OPEN_FILES = 128;

struct Descriptors {
  std::mutex lock;
  struct Entry {
    SceUID id;  // 0: free
    int posixFd;
  } open[MAX_OPEN_FILES] = {};
  SceUID next = 1;
};

Descriptors& TheDescriptors() { return host::Resident<Descriptors>(); }

// The POSIX descriptor of an open system descriptor, or -1.
int Lookup(SceUID fd) {
  if (fd <= 0) return -1;
  Descriptors& table = TheDescriptors();
  std::lock_guard<std::mutex> guard(table.lock);
  for (const auto& entry : table.open) {
    if (entry.id == fd) return entry.posixFd;
  }
  return -1;
}

// One read or write (posixTransfer is read or write) on an open descriptor,
// retried when a signal interrupts it; the byte count or an error code.
template <typename Buffer, typename PosixTransfer>
int Transfer(SceUID fd, Buffer data, SceSize size, PosixTransfer posixTransfer) {
  const int posixFd = Lookup(fd);
  if (posixFd < 0) return ERROR_BAD_DESCRIPTOR;
  if (!data && size > 0) return ERROR_INVALID;
  // The result is an int: a transfer never reports more than INT_MAX bytes.
  if (size > 0x7FFFFFFFu) size = 0x7FFFFFFFu;
  ssize_t n;
  do {
    n = posixTransfer(posixFd, data, size);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? ErrorCode(errno) : static_cast<int>(n);
}

// The short reads of io_faults.h; 0: off.
std::atomic<int> gShortReadBytes{0};

}  // namespace

extern "C" {

SceUID sceIoOpen(const char* path, int flags, SceMode mode) {
  if (!path) return ERROR_INVALID;
  int posixFlags = 0;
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

  const int posixFd = host::os::OpenDescriptor(path, posixFlags, static_cast<int>(mode));
  if (posixFd < 0) return ErrorCode(errno);

  Descriptors& table = TheDescriptors();
  std::lock_guard<std::mutex> guard(table.lock);
  for (auto& entry : table.open) {
    if (entry.id != 0) continue;
    entry.id = table.next++;
    if (table.next <= 0) table.next = 1;  // after 2^31 opens the numbers start again
    entry.posixFd = posixFd;
    return entry.id;
  }
  close(posixFd);
  return ErrorCode(EMFILE);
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

void HostIoShortReads(int maxBytes) { gShortReadBytes.store(maxBytes < 0 ? 0 : maxBytes); }

int sceIoRead(SceUID fd, void* data, SceSize size) {
  const int limit = gShortReadBytes.load(std::memory_order_relaxed);
  if (limit > 0 && size > static_cast<SceSize>(limit)) size = static_cast<SceSize>(limit);
  return Transfer(fd, data, size, read);
}

int sceIoWrite(SceUID fd, const void* data, SceSize size) { return Transfer(fd, data, size, write); }

int sceIoClose(SceUID fd) {
  int posixFd = -1;
  if (fd > 0) {
    Descriptors& table = TheDescriptors();
    std::lock_guard<std::mutex> guard(table.lock);
    for (auto& entry : table.open) {
      if (entry.id != fd) continue;
      posixFd = entry.posixFd;
      entry.id = 0;
      break;
    }
  }
  if (posixFd < 0) return ERROR_BAD_DESCRIPTOR;
  // POSIX closes the descriptor even when close reports EINTR; never retry.
  return close(posixFd) < 0 && errno != EINTR ? ErrorCode(errno) : 0;
}

int sceIoChdir(const char* path) {
  if (!path) return ERROR_INVALID;
  return host::os::ChangeFolder(path) ? 0 : ErrorCode(errno ? errno : ENOENT);
}

}  // extern "C"
