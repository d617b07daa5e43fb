// Files the desktop program writes for the user (screenshots, recordings,
// sound captures, the best score) replace what was there whole or not at
// all.
//
// The bytes go to a temporary file made in the target's folder; only when
// everything is written and synced to the disk is it renamed over the
// target, and the folder is synced after the rename, so a full disk, a
// failed write, a killed process or a power cut leaves the previous file (or
// none) as it was, never a cut one. A target that is a symbolic link is
// written through the link: the file it names is replaced and the link
// stays. A target that exists and is not a regular file (a device, a pipe, a
// folder) is refused. Nothing but the program's own temporary file is ever
// removed.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace host {

class SafeFile {
 public:
  SafeFile() = default;
  ~SafeFile() { Abandon(); }
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;

  // Makes the temporary file for target. False, with a one-line reason that
  // names the file, when the target is refused or no file can be made.
  bool Begin(const std::string& target, std::string* error);
  bool IsOpen() const { return mStream != nullptr; }
  // The temporary file, for writers that open files by name themselves.
  const std::string& TemporaryPath() const { return mTemporary; }
  // The open temporary file (null before Begin), for buffered writing and
  // seeking. A failed write through it is noticed by Commit.
  std::FILE* Stream() const { return mStream; }
  bool Write(const void* bytes, std::size_t count);

  // Flushes, syncs and closes the temporary file, renames it over the target
  // and syncs the folder. False, with the reason, when any step fails; the
  // temporary file is then removed and the target left as it was.
  bool Commit(std::string* error);
  // Closes and removes the temporary file; the target stays as it was.
  void Abandon();

 private:
  std::string mTarget;     // the file replaced: symbolic links resolved
  std::string mTemporary;  // empty: none made
  std::FILE* mStream = nullptr;
  int mMode = 0;        // permission bits the finished file gets
  int mWriteError = 0;  // errno of the first failed Write
  int mUnfinishedSlot = -1;  // where RemoveUnfinishedFiles finds the temporary file
};

// Writes the bytes as the whole content of path, as SafeFile does.
bool WriteFileSafely(const std::string& path, const void* bytes, std::size_t count,
                     std::string* error);

// Whether two paths name one file (the same spelling, another spelling of
// the same folder, a hard or symbolic link to it), whether it exists yet or
// not: two outputs written there would replace one another.
bool SameOutputFile(const std::string& a, const std::string& b);

// Removes the temporary file of every SafeFile neither committed nor
// abandoned yet, for a process about to die at once (a second stop signal).
// It only unlinks names kept in a fixed table, so a signal handler may call
// it.
void RemoveUnfinishedFiles();

}  // namespace host
