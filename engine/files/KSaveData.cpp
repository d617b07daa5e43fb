/*
 * Refuses bad names, sizes and null buffers before the host storage is called; Load reports any
 * kept blob larger than MAX_SIZE as MAX_SIZE + 1.
 */
#include "engine/files/KSaveData.h"

#include <cstring>

#include "platform/storage.h"

bool KSaveData::IsValidName(const char* name) {
  if (!name || name[0] == '\0' || name[0] == '.') return false;
  int length = 0;
  for (const char* c = name; *c; ++c, ++length) {
    const bool allowed = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                         (*c >= '0' && *c <= '9') || std::strchr("-_.", *c) != nullptr;
    // length counts the characters before this one, so a name of exactly 32 passes and a 33rd
    // character is refused.
    if (!allowed || length >= MAX_NAME_LENGTH) return false;
  }
  return true;
}

bool KSaveData::Save(const char* name, const void* data, int size) {
  if (!IsValidName(name) || size < 0 || size > MAX_SIZE || (size > 0 && !data)) return false;
  return HostStorageWrite(name, data, static_cast<std::size_t>(size));
}

int KSaveData::Load(const char* name, void* buffer, int capacity) {
  if (!IsValidName(name) || capacity < 0 || (capacity > 0 && !buffer)) return -1;
  const long size = HostStorageRead(name, buffer, static_cast<std::size_t>(capacity));
  if (size < 0) return -1;
  // Capping keeps the result within int and still larger than any capacity up to MAX_SIZE.
  return size > MAX_SIZE ? MAX_SIZE + 1 : static_cast<int>(size);
}
