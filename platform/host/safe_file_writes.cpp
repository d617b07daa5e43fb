// What SafeFile does the same on every operating system: writing into the
// temporary file, and a whole file written at once. Begin, Commit and Abandon
// are each system's own (safe_file.cpp, os/windows_safe_file.cpp).
#include <cerrno>
#include <cstdio>

#include "platform/host/safe_file.h"

namespace host {

bool SafeFile::Write(const void* bytes, std::size_t count) {
  if (!mStream) return false;
  if (count == 0 || std::fwrite(bytes, 1, count, mStream) == count) return true;
  if (mWriteError == 0) mWriteError = errno ? errno : EIO;
  return false;
}

bool WriteFileSafely(const std::string& path, const void* bytes, std::size_t count,
                     std::string* error) {
  SafeFile file;
  if (!file.Begin(path, error)) return false;
  file.Write(bytes, count);  // a failed write makes Commit fail with its reason
  return file.Commit(error);
}

}  // namespace host
