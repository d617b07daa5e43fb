// An advisory lock between processes, for a read-compare-write of a file that
// several copies of a program may do at once (the best score). The lock is
// taken on a lock file of its own beside the file it guards: the guarded file
// is replaced by a rename, which would leave a lock on the old one guarding
// nothing. The lock file is made when missing and left in place (removing it
// could let two processes lock two different files). The lock is the
// process's: one FileLock at a time per lock file in a process.
#pragma once

#include <cstdint>
#include <string>

namespace host {

class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Waits until this process holds the lock on lockPath. False, with a
  // one-line reason, when the lock file cannot be made or locked.
  bool Acquire(const std::string& lockPath, std::string* error);
  void Release();
  bool IsHeld() const { return mHandle != -1; }

 private:
  std::intptr_t mHandle = -1;  // the open lock file (a descriptor, or a Windows handle)
};

}  // namespace host
