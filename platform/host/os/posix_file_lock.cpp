#include "platform/host/file_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The operating system's whole-file lock, waiting for it: 0, or an error
// number. A POSIX record lock belongs to the process: a child made by fork
// does not inherit it, and it goes when the process ends however it ends.
// It works on network file systems too.
int LockWholeFile(int handle) {
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;  // from the start, length 0: the whole file, however long
  while (fcntl(handle, F_SETLKW, &whole) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

namespace host {

bool FileLock::Acquire(const std::string& lockPath, std::string* error) {
  Release();
  const int handle = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (handle < 0) {
    *error = "cannot lock " + lockPath + ": " + std::strerror(errno);
    return false;
  }
  const int failure = LockWholeFile(handle);
  if (failure != 0) {
    close(handle);
    *error = "cannot lock " + lockPath + ": " + std::strerror(failure);
    return false;
  }
  mHandle = handle;
  return true;
}

void FileLock::Release() {
  if (mHandle == -1) return;
  close(static_cast<int>(mHandle));  // closing the file releases the process's lock on it
  mHandle = -1;
}

}  // namespace host
