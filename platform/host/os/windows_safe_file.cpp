// SafeFile on Windows (safe_file.h): the temporary file is made beside the
// target, written, flushed to the disk (FlushFileBuffers), and put in the
// target's place by MoveFileExW with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH, which replaces the target in one step. A target
// marked read-only, or held open by another program that does not share it
// for deletion, is reported and left as it was; so is anything that is not a
// regular file. Only the program's own temporary file is ever removed.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "platform/host/os/windows_text.h"
#include "platform/host/safe_file.h"

namespace {

using host::os::Wide;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Reason(const std::string& path, unsigned long error) {
  switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "cannot write " + path + ": the file is in use by another program";
    default:
      return "cannot write " + path + ": " + host::os::SystemReason(error);
  }
}

// Why the target cannot be replaced, or empty: a read-only file, or one that
// another program holds open without letting it be deleted or renamed over
// (opening it for deletion is refused with a sharing violation then).
std::string RefusalOf(const std::string& target) {
  const std::wstring wide = Wide(target);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::string();
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
    return "cannot write " + target + ": it exists and is not a regular file";
  if (attributes & FILE_ATTRIBUTE_READONLY) return "cannot write " + target + ": the file is read-only";
  const HANDLE file = CreateFileW(wide.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? std::string() : Reason(target, error);
  }
  CloseHandle(file);
  return std::string();
}

}  // namespace

namespace host {

bool SafeFile::Begin(const std::string& target, std::string* error) {
  Abandon();
  if (target.empty()) {
    *error = "cannot write a file with an empty name";
    return false;
  }
  const std::string refusal = RefusalOf(target);
  if (!refusal.empty()) {
    *error = refusal;
    return false;
  }
  const std::string stem = FolderOf(target) + "/." + NameOf(target) + ".";
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate =
        stem + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount() + attempt);
    // Shared: writers that open the temporary file by name (TemporaryPath)
    // write it while it is open here.
    const HANDLE file = CreateFileW(Wide(candidate).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD failure = GetLastError();
      if (failure == ERROR_FILE_EXISTS) continue;
      *error = Reason(target, failure);
      return false;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
    mStream = fd >= 0 ? _fdopen(fd, "w+b") : nullptr;
    if (!mStream) {
      *error = "cannot write " + target + ": " + std::strerror(errno);
      if (fd >= 0) _close(fd); else CloseHandle(file);
      DeleteFileW(Wide(candidate).c_str());
      return false;
    }
    mTarget = target;
    mTemporary = candidate;
    mWriteError = 0;
    return true;
  }
  *error = Reason(target, ERROR_FILE_EXISTS);
  return false;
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
  std::string reason;
  if (std::fflush(mStream) != 0 || std::ferror(mStream)) {
    reason = "cannot write " + mTarget + ": " + std::strerror(mWriteError ? mWriteError : (errno ? errno : EIO));
  } else if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(mStream))))) {
    reason = Reason(mTarget, GetLastError());
  }
  if (std::fclose(mStream) != 0 && reason.empty()) reason = "cannot write " + mTarget + ": " + std::strerror(errno);
  mStream = nullptr;
  if (reason.empty()) reason = RefusalOf(mTarget);  // it may have changed while it was written
  if (reason.empty() && !MoveFileExW(Wide(mTemporary).c_str(), Wide(mTarget).c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    reason = Reason(mTarget, GetLastError());
  }
  if (!reason.empty()) {
    *error = reason;
    Abandon();
    return false;
  }
  mTemporary.clear();
  return true;
}

void SafeFile::Abandon() {
  if (mStream) std::fclose(mStream);
  mStream = nullptr;
  if (!mTemporary.empty()) DeleteFileW(Wide(mTemporary).c_str());
  mTemporary.clear();
}

bool WriteFileSafely(const std::string& path, const void* bytes, std::size_t count, std::string* error) {
  SafeFile file;
  if (!file.Begin(path, error)) return false;
  file.Write(bytes, count);  // a failed write makes Commit fail with its reason
  return file.Commit(error);
}

}  // namespace host
