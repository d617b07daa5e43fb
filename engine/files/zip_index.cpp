#include "engine/files/zip_index.h"

#include <cstring>
#include <new>

namespace {

// Room for the longest name minizip compares, its NUL and one byte that tells
// a name of exactly that length from a longer one.
constexpr int NAME_BUFFER_BYTES = ZipIndex::MINIZIP_NAME_LIMIT + 2;

// minizip's case-insensitive comparison folds a to z only.
void Fold(const char* name, char* folded) {
  std::size_t i = 0;
  for (; name[i]; ++i) folded[i] = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
  folded[i] = '\0';
}

}  // namespace

uint32_t ZipIndex::Hash(const char* foldedName) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(foldedName); *c; ++c) {
    hash = (hash ^ *c) * 16777619u;
  }
  return hash;
}

uint32_t ZipIndex::Slot(const char* foldedName) const {
  const uint32_t mask = static_cast<uint32_t>(mSlots.size() - 1);
  for (uint32_t slot = Hash(foldedName) & mask;; slot = (slot + 1) & mask) {
    const uint32_t member = mSlots[slot];
    if (member == EMPTY_SLOT || std::strcmp(&mNames[mMembers[member].nameAt], foldedName) == 0) return slot;
  }
}

void ZipIndex::Clear() {
  std::vector<char>().swap(mNames);
  std::vector<Member>().swap(mMembers);
  std::vector<uint32_t>().swap(mSlots);
  mBuilt = false;
}

bool ZipIndex::Build(unzFile zip) {
  Clear();
  try {
    unz_global_info64 global;
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK || global.number_entry >= EMPTY_SLOT / 2) return false;
    // At most half the slots are taken, so a search meets an empty one soon.
    std::size_t slots = 16;
    while (slots < 2 * global.number_entry) slots *= 2;
    mSlots.assign(slots, EMPTY_SLOT);
    mMembers.reserve(static_cast<std::size_t>(global.number_entry));
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
      char name[NAME_BUFFER_BYTES] = {};
      unz64_file_pos position;
      if (unzGetCurrentFileInfo64(zip, nullptr, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK ||
          unzGetFilePos64(zip, &position) != UNZ_OK || mMembers.size() >= slots / 2 ||
          mNames.size() >= UINT32_MAX - NAME_BUFFER_BYTES) {
        Clear();
        return false;
      }
      const std::size_t length = std::strlen(name);
      if (length >= MINIZIP_NAME_LIMIT) continue;
      char folded[NAME_BUFFER_BYTES];
      Fold(name, folded);
      const uint32_t slot = Slot(folded);
      if (mSlots[slot] != EMPTY_SLOT) continue;  // an earlier member of the same name stays
      mMembers.push_back({static_cast<uint32_t>(mNames.size()), position});
      mNames.insert(mNames.end(), folded, folded + length + 1);
      mSlots[slot] = static_cast<uint32_t>(mMembers.size() - 1);
    }
    mNames.shrink_to_fit();  // gives back what growing one name at a time took in advance
  } catch (const std::bad_alloc&) {
    Clear();
    return false;
  }
  mBuilt = true;
  return true;
}

bool ZipIndex::GoTo(unzFile zip, const char* name) const {
  if (!mBuilt || std::strlen(name) >= MINIZIP_NAME_LIMIT) return false;
  char folded[MINIZIP_NAME_LIMIT];
  Fold(name, folded);
  const uint32_t member = mSlots[Slot(folded)];
  return member != EMPTY_SLOT && unzGoToFilePos64(zip, &mMembers[member].position) == UNZ_OK;
}
