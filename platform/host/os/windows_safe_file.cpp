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

#include <atomic>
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

// The temporary files not yet finished, for RemoveUnfinishedFiles, which a
// console-event handler calls: a slot is free, being filled, or holds a name.
constexpr int UNFINISHED_SLOTS = 16;
constexpr int SLOT_FREE = 0, SLOT_FILLING = 1, SLOT_READY = 2;
struct UnfinishedFile {
  std::atomic<int> state{SLOT_FREE};
  wchar_t path[MAX_PATH * 4];
};
UnfinishedFile gUnfinished[UNFINISHED_SLOTS];

int RememberUnfinished(const std::wstring& path) {
  if (path.size() >= sizeof gUnfinished[0].path / sizeof(wchar_t)) return -1;
  for (int i = 0; i < UNFINISHED_SLOTS; ++i) {
    int expected = SLOT_FREE;
    if (!gUnfinished[i].state.compare_exchange_strong(expected, SLOT_FILLING)) continue;
    std::memcpy(gUnfinished[i].path, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    gUnfinished[i].state.store(SLOT_READY);
    return i;
  }
  return -1;
}

void ForgetUnfinished(int slot) {
  if (slot >= 0) gUnfinished[slot].state.store(SLOT_FREE);
}

// The full path Windows would open, for comparing two spellings of one file.
std::wstring FullPath(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return wide;
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), length, &full[0], nullptr);
  full.resize(written < length ? written : 0);
  for (wchar_t& c : full) if (c == L'/') c = L'\\';
  return full;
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
    mUnfinishedSlot = RememberUnfinished(Wide(candidate));
    return true;
  }
  *error = Reason(target, ERROR_FILE_EXISTS);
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
  ForgetUnfinished(mUnfinishedSlot);
  mUnfinishedSlot = -1;
  return true;
}

void SafeFile::Abandon() {
  if (mStream) std::fclose(mStream);
  mStream = nullptr;
  if (!mTemporary.empty()) DeleteFileW(Wide(mTemporary).c_str());
  mTemporary.clear();
  ForgetUnfinished(mUnfinishedSlot);
  mUnfinishedSlot = -1;
}

// Windows names a file by its full path, letters of either case alike.
bool SameOutputFile(const std::string& a, const std::string& b) {
  const std::wstring fullA = FullPath(a), fullB = FullPath(b);
  return CompareStringOrdinal(fullA.c_str(), static_cast<int>(fullA.size()), fullB.c_str(),
                              static_cast<int>(fullB.size()), TRUE) == CSTR_EQUAL;
}

void RemoveUnfinishedFiles() {
  for (UnfinishedFile& file : gUnfinished) {
    if (file.state.load() == SLOT_READY) DeleteFileW(file.path);
  }
}

}  // namespace host
