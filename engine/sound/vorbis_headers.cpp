#include "engine/sound/vorbis_headers.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstring>

namespace {

// Reads bits least significant first, as libvorbis's packer does; -1 past the end.
class Bits {
 public:
  Bits(const uint8_t* data, long size) : mData(data), mSize(size) {}

  int64_t Read(int count) {
    if (count < 0 || count > 32) return -1;
    if (mPosition + count > static_cast<int64_t>(mSize) * 8) {
      mPosition = static_cast<int64_t>(mSize) * 8;
      return -1;
    }
    int64_t value = 0;
    for (int i = 0; i < count; ++i, ++mPosition) {
      value |= static_cast<int64_t>((mData[mPosition >> 3] >> (mPosition & 7)) & 1) << i;
    }
    return value;
  }
  void Skip(int64_t count) {
    mPosition = std::min(mPosition + count, static_cast<int64_t>(mSize) * 8);
  }
  // Whole bytes not yet started, as libvorbis counts what is left.
  int64_t BytesLeft() const { return mSize - (mPosition + 7) / 8; }

 private:
  const uint8_t* mData;
  long mSize;
  int64_t mPosition = 0;
};

int BitsFor(int64_t v) {
  int bits = 0;
  for (; v > 0; v >>= 1) ++bits;
  return bits;
}

// The largest r with r^dim <= entries: the values a lattice codebook holds.
int64_t LatticeValues(int64_t entries, int64_t dim) {
  if (entries < 1 || dim < 1) return 0;
  auto fits = [&](int64_t r) {
    int64_t acc = 1;
    for (int64_t i = 0; i < dim; ++i) {
      if (acc > entries / r) return false;
      acc *= r;
    }
    return true;
  };
  int64_t low = 1, high = entries;
  while (low < high) {
    const int64_t mid = low + (high - low + 1) / 2;
    if (fits(mid)) low = mid; else high = mid - 1;
  }
  return low;
}

struct Book {
  int64_t entries = 0;
  int64_t dim = 0;
};

constexpr const char* DAMAGED = "damaged Vorbis headers";
constexpr const char* TOO_LARGE = "its Vorbis headers ask for more than 8 MiB to decode";
constexpr const char* BOOK_TOO_LARGE = "a Vorbis codebook has more than 8192 entries";

// One codebook, read as libvorbis reads it; adds what its static and decoding
// forms cost.
const char* ReadBook(Bits& bits, Book* book, uint64_t* cost, int64_t* largest) {
  if (bits.Read(24) != 0x564342) return DAMAGED;
  book->dim = bits.Read(16);
  book->entries = bits.Read(24);
  if (book->entries < 0 || book->dim < 0) return DAMAGED;
  if (BitsFor(book->dim) + BitsFor(book->entries) > 24) return DAMAGED;
  int64_t used = 0;
  const int64_t ordered = bits.Read(1);
  if (ordered == 0) {
    const int64_t sparse = bits.Read(1);
    if (sparse < 0 || (book->entries * (sparse ? 1 : 5) + 7) / 8 > bits.BytesLeft()) return DAMAGED;
    for (int64_t i = 0; i < book->entries; ++i) {
      if (sparse) {
        const int64_t present = bits.Read(1);
        if (present < 0) return DAMAGED;
        if (!present) continue;
      }
      if (bits.Read(5) < 0) return DAMAGED;
      ++used;
    }
  } else if (ordered == 1) {
    int64_t length = bits.Read(5) + 1;
    if (length == 0) return DAMAGED;
    for (int64_t i = 0; i < book->entries;) {
      const int64_t count = bits.Read(BitsFor(book->entries - i));
      if (count < 0) return DAMAGED;
      if (length > 32 || count > book->entries - i || (count > 0 && ((count - 1) >> (length - 1)) > 1))
        return DAMAGED;
      i += count;
      ++length;
    }
    used = book->entries;
  } else {
    return DAMAGED;
  }

  const int64_t lookup = bits.Read(4);
  int64_t values = 0;
  if (lookup == 1 || lookup == 2) {
    bits.Read(32);  // minimum
    bits.Read(32);  // delta
    const int64_t valueBits = bits.Read(4) + 1;
    if (bits.Read(1) < 0) return DAMAGED;  // sequence flag
    values = lookup == 1 ? LatticeValues(book->entries, book->dim) : book->entries * book->dim;
    if ((values * valueBits + 7) / 8 > bits.BytesLeft()) return DAMAGED;
    bits.Skip(values * valueBits);
  } else if (lookup != 0) {
    return DAMAGED;
  }

  *largest = std::max(*largest, used);
  if (used > VORBIS_BOOK_ENTRY_LIMIT) return BOOK_TOO_LARGE;
  // Static form: a length per entry and the values as longs. Decoding form:
  // the code words, sorted codes, indices and lengths of the used entries,
  // their unpacked values as floats (books with values), and a first-lookup table.
  *cost += book->entries + values * 8 + used * (4 + 4 + 4 + 1 + (lookup ? 4 * book->dim : 0)) + 1024;
  return nullptr;
}

const char* ReadFloor(Bits& bits, int books) {
  const int64_t type = bits.Read(16);
  if (type == 0) {
    bits.Read(8);   // order
    bits.Read(16);  // rate
    bits.Read(16);  // bark map size
    bits.Read(6);   // amplitude bits
    bits.Read(8);   // amplitude offset
    const int64_t count = bits.Read(4) + 1;
    for (int64_t i = 0; i < count; ++i) {
      const int64_t book = bits.Read(8);
      if (book < 0 || book >= books) return DAMAGED;
    }
    return nullptr;
  }
  if (type != 1) return DAMAGED;
  const int64_t partitions = bits.Read(5);
  if (partitions < 0) return DAMAGED;
  int64_t classOf[31];
  int64_t classes = 0;
  for (int64_t i = 0; i < partitions; ++i) {
    classOf[i] = bits.Read(4);
    if (classOf[i] < 0) return DAMAGED;
    classes = std::max(classes, classOf[i] + 1);
  }
  int64_t dims[16];
  for (int64_t c = 0; c < classes; ++c) {
    dims[c] = bits.Read(3) + 1;
    const int64_t subclasses = bits.Read(2);
    if (subclasses < 0) return DAMAGED;
    if (subclasses && bits.Read(8) < 0) return DAMAGED;
    for (int64_t k = 0; k < (int64_t{1} << subclasses); ++k) {
      if (bits.Read(8) < 0) return DAMAGED;
    }
  }
  bits.Read(2);  // multiplier
  const int64_t rangeBits = bits.Read(4);
  if (rangeBits < 0) return DAMAGED;
  int64_t posts = 0;
  for (int64_t i = 0; i < partitions; ++i) {
    posts += dims[classOf[i]];
    if (posts > 63) return DAMAGED;
  }
  for (int64_t i = 0; i < posts; ++i) {
    if (bits.Read(static_cast<int>(rangeBits)) < 0) return DAMAGED;
  }
  return nullptr;
}

// A residue: its decode map holds a row of the group book's dimension for
// every partition pattern.
const char* ReadResidue(Bits& bits, const Book* books, int bookCount, uint64_t* cost) {
  const int64_t type = bits.Read(16);
  if (type < 0 || type > 2) return DAMAGED;
  bits.Read(24);  // begin
  bits.Read(24);  // end
  bits.Read(24);  // partition size
  const int64_t classes = bits.Read(6) + 1;
  const int64_t groupBook = bits.Read(8);
  if (groupBook < 0) return DAMAGED;
  int64_t stages = 0;
  for (int64_t i = 0; i < classes; ++i) {
    int64_t cascade = bits.Read(3);
    const int64_t high = bits.Read(1);
    if (high < 0) return DAMAGED;
    if (high) {
      const int64_t more = bits.Read(5);
      if (more < 0) return DAMAGED;
      cascade |= more << 3;
    }
    for (; cascade; cascade &= cascade - 1) ++stages;
  }
  for (int64_t i = 0; i < stages; ++i) {
    const int64_t book = bits.Read(8);
    if (book < 0 || book >= bookCount) return DAMAGED;
  }
  if (groupBook >= bookCount || books[groupBook].dim < 1) return DAMAGED;
  int64_t patterns = 1;
  for (int64_t d = 0; d < books[groupBook].dim; ++d) {
    patterns *= classes;
    if (patterns > books[groupBook].entries) return DAMAGED;
  }
  *cost += patterns * (8 + 16 + 4 * books[groupBook].dim) + classes * 8 * 8;
  return nullptr;
}

// A Vorbis header packet of this type: the type byte, then "vorbis".
bool IsHeader(const ogg_packet& packet, uint8_t type) {
  return packet.bytes >= 7 && packet.packet[0] == type && std::memcmp(packet.packet + 1, "vorbis", 6) == 0;
}

// The identification header (its type and name already checked): the
// channels' buffers and the transforms' tables, sized by the long block.
const char* ReadIdentification(const ogg_packet& packet, uint64_t* cost) {
  Bits bits(packet.packet + 7, packet.bytes - 7);
  if (bits.Read(32) != 0) return DAMAGED;  // version
  const int64_t channels = bits.Read(8);
  for (int i = 0; i < 4; ++i) bits.Read(32);  // rate, bit rates
  bits.Read(4);                                // short block
  const int64_t longBlock = bits.Read(4);
  if (channels < 1 || longBlock < 0 || longBlock > 13) return DAMAGED;
  *cost += (int64_t{1} << longBlock) * 4 * (2 * channels + 4) + (64u << 10);
  return nullptr;
}

const char* ReadSetup(const ogg_packet& packet, uint64_t* cost, int64_t* largest) {
  if (!IsHeader(packet, 5)) return DAMAGED;
  Bits bits(packet.packet + 7, packet.bytes - 7);
  const int64_t bookCount = bits.Read(8) + 1;
  if (bookCount <= 0) return DAMAGED;
  Book books[256];
  for (int64_t i = 0; i < bookCount; ++i) {
    if (const char* why = ReadBook(bits, &books[i], cost, largest)) return why;
    if (*cost > VORBIS_MEMORY_LIMIT) return TOO_LARGE;
  }
  const int64_t transforms = bits.Read(6) + 1;
  for (int64_t i = 0; i < transforms; ++i) {
    if (bits.Read(16) != 0) return DAMAGED;
  }
  const int64_t floors = bits.Read(6) + 1;
  if (floors <= 0) return DAMAGED;
  for (int64_t i = 0; i < floors; ++i) {
    if (const char* why = ReadFloor(bits, static_cast<int>(bookCount))) return why;
  }
  const int64_t residues = bits.Read(6) + 1;
  if (residues <= 0) return DAMAGED;
  for (int64_t i = 0; i < residues; ++i) {
    if (const char* why = ReadResidue(bits, books, static_cast<int>(bookCount), cost)) return why;
    if (*cost > VORBIS_MEMORY_LIMIT) return TOO_LARGE;
  }
  return nullptr;  // mappings and modes cost a few hundred bytes
}

// A logical stream whose three headers are still being gathered.
struct Gathering {
  int serial = 0;
  int packets = 0;
  ogg_stream_state state;
};

constexpr int MAX_GATHERING = 8;

}  // namespace

const char* CheckVorbisHeaders(const uint8_t* data, uint32_t size, VorbisHeaderCost* cost) {
  *cost = VorbisHeaderCost{};
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  Gathering gathering[MAX_GATHERING];
  int open = 0;
  const char* why = nullptr;

  auto close = [&](int i) {
    ogg_stream_clear(&gathering[i].state);
    if (i != open - 1) {
      gathering[i].serial = gathering[open - 1].serial;
      gathering[i].packets = gathering[open - 1].packets;
      gathering[i].state = gathering[open - 1].state;
    }
    --open;
  };

  // A page of a stream being gathered: its packets, in order, until the setup.
  auto take = [&](int i, ogg_page* page) -> const char* {
    Gathering& g = gathering[i];
    if (ogg_stream_pagein(&g.state, page) != 0) return nullptr;
    ogg_packet packet;
    int got;
    while ((got = ogg_stream_packetout(&g.state, &packet)) != 0) {
      if (got < 0) continue;  // a gap: libvorbis meets the same
      const int index = g.packets++;
      if (index == 0) {
        if (!IsHeader(packet, 1)) {
          close(i);  // another codec's stream: libvorbis leaves it alone
          return nullptr;
        }
        if (const char* refusal = ReadIdentification(packet, &cost->bytes)) return refusal;
      } else if (index == 1) {
        cost->bytes += 2 * static_cast<uint64_t>(packet.bytes);  // the comments, copied
      } else {
        if (const char* refusal = ReadSetup(packet, &cost->bytes, &cost->largestBook)) return refusal;
        ++cost->streams;
        close(i);
        return nullptr;
      }
    }
    return nullptr;
  };

  // The serials of the streams that begin the file, before any other page.
  int first[MAX_GATHERING];
  int firstCount = 0;
  bool firstGroup = true;

  uint32_t fed = 0;
  while (!why) {
    ogg_page page;
    const int got = ogg_sync_pageout(&sync, &page);
    if (got < 0) continue;  // bytes skipped to the next page
    if (got == 0) {
      if (fed == size) break;
      const uint32_t chunk = std::min<uint32_t>(size - fed, 64u << 10);
      char* buffer = ogg_sync_buffer(&sync, chunk);
      if (!buffer) {
        why = "not enough memory";
        break;
      }
      std::memcpy(buffer, data + fed, chunk);
      ogg_sync_wrote(&sync, chunk);
      fed += chunk;
      continue;
    }
    const int serial = ogg_page_serialno(&page);
    if (firstGroup && ogg_page_bos(&page) && firstCount < MAX_GATHERING) {
      first[firstCount++] = serial;
    } else {
      firstGroup = false;
      if (std::find(first, first + firstCount, serial) == first + firstCount) cost->chained = true;
    }
    int i = 0;
    while (i < open && gathering[i].serial != serial) ++i;
    if (ogg_page_bos(&page)) {
      if (i < open) close(i);  // the serial starts again: a new stream
      if (open == MAX_GATHERING) {
        why = "too many Ogg streams begin at once";
        break;
      }
      i = open++;
      gathering[i].serial = serial;
      gathering[i].packets = 0;
      ogg_stream_init(&gathering[i].state, serial);
    } else if (i == open) {
      continue;  // a stream already read, or not Vorbis
    }
    why = take(i, &page);
    if (!why && cost->bytes > VORBIS_MEMORY_LIMIT) why = TOO_LARGE;
  }
  while (open > 0) close(open - 1);
  ogg_sync_clear(&sync);
  return why;
}
