// The members of an open zip archive by name, so that finding one costs the
// same however many the archive holds (minizip's own search reads the whole
// central directory up to the member each time).
//
// The names follow minizip's case-insensitive search exactly: a to z match
// their capitals and every other byte only itself; a name is compared up to
// its first NUL; where two members match the same name the first in the
// central directory wins; names of MINIZIP_NAME_LIMIT bytes or more are
// never found, as minizip never finds them. A look-up allocates nothing.
#pragma once

#include <minizip/unzip.h>

#include <cstdint>
#include <vector>

class ZipIndex {
 public:
  // minizip's search refuses a name of this many bytes or more, and compares
  // no more of a member's name (UNZ_MAXFILENAMEINZIP inside minizip).
  static constexpr int MINIZIP_NAME_LIMIT = 256;

  // Reads the archive's central directory once. False (and an empty index)
  // when the directory cannot be read or the heap is exhausted; the caller
  // then searches with minizip.
  bool Build(unzFile zip);
  void Clear();
  bool IsBuilt() const { return mBuilt; }
  // Makes the member of that name the archive's current one; false when
  // there is none.
  bool GoTo(unzFile zip, const char* name) const;

 private:
  struct Member {
    uint32_t nameAt;  // in mNames, NUL-terminated and folded to capitals
    unz64_file_pos position;
  };
  static constexpr uint32_t EMPTY_SLOT = UINT32_MAX;

  static uint32_t Hash(const char* foldedName);
  // The slot holding the name, or the empty slot where it would go.
  uint32_t Slot(const char* foldedName) const;

  std::vector<char> mNames;
  std::vector<Member> mMembers;
  std::vector<uint32_t> mSlots;  // open addressing: indices into mMembers
  bool mBuilt = false;
};
