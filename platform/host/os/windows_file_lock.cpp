#include "platform/host/file_lock.h"

#include <windows.h>

#include "platform/host/os/windows_text.h"

namespace host {

// LockFileEx without LOCKFILE_FAIL_IMMEDIATELY waits for the lock. The lock
// belongs to the handle and goes when the handle is closed or the process
// ends, however it ends.
bool FileLock::Acquire(const std::string& lockPath, std::string* error) {
  Release();
  const HANDLE handle = CreateFileW(os::Wide(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = "cannot lock " + lockPath + ": " + os::SystemReason(GetLastError());
    return false;
  }
  OVERLAPPED from = {};  // offset 0, and MAXDWORD bytes by MAXDWORD: the whole file
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &from)) {
    const DWORD failure = GetLastError();
    CloseHandle(handle);
    *error = "cannot lock " + lockPath + ": " + os::SystemReason(failure);
    return false;
  }
  mHandle = reinterpret_cast<std::intptr_t>(handle);
  return true;
}

void FileLock::Release() {
  if (mHandle == -1) return;
  CloseHandle(reinterpret_cast<HANDLE>(mHandle));  // closing the handle releases its lock
  mHandle = -1;
}

}  // namespace host
