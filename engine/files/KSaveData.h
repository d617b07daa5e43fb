// KSaveData: a few named bytes kept for the player between runs (a high
// score, settings). On the desktop each name is a file in saves/ of the
// program's save folder (beside the program when that folder is writable,
// otherwise ~/.local/share/<program>, as score.bin and screenshots); in the
// browser it is kept in the page's storage. Any thread; each call is one whole read or write.
//
// A name is 1 to MAX_NAME_LENGTH letters, digits, '-', '_' or '.', not
// starting with '.'; any other name is refused (false, -1) before anything
// is touched. A save replaces the whole blob or, when it fails, leaves the
// old one as it was; a failure is said once on standard error, naming the
// file and the reason.
#pragma once

class KSaveData {
 public:
  static constexpr int MAX_NAME_LENGTH = 32;
  static constexpr int MAX_SIZE = 64 * 1024;

  // Keeps size bytes (0 to MAX_SIZE) under name. False when the name or size
  // is refused or the bytes cannot be kept.
  static bool Save(const char* name, const void* data, int size);
  // Reads what was kept under name into buffer, at most capacity bytes: the
  // number of bytes kept (more than capacity when the blob did not fit; only
  // capacity bytes are then written), or -1 when nothing was kept, the name
  // is refused or the blob cannot be read.
  static int Load(const char* name, void* buffer, int capacity);

  static bool IsValidName(const char* name);
};
