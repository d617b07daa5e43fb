// What an Ogg Vorbis file's headers will make libvorbis allocate, read before
// libvorbis sees them.
//
// libvorbis takes its memory from the C library, outside the game's heap, and
// sizes it from numbers in the setup header: a codebook of a few bytes can
// declare 16 million entries, for which the decoder asks hundreds of MiB and
// puts a table of 12 bytes per entry on the stack. The check walks every
// stream's headers as libvorbis reads them and estimates what decoding them
// costs, so that a hostile file is refused before any of it is allocated.
#pragma once

#include <cstdint>

// The most a file's decoders may cost, over all its chained streams. A stream
// of libvorbis's encoder costs 0.2 to 0.3 MiB by this estimate, mono or
// stereo, at any quality; the largest books in its tables have 6561 entries.
constexpr uint64_t VORBIS_MEMORY_LIMIT = 8u << 20;
// The most entries one codebook may use: the decoder's setup holds 12 bytes
// per used entry on the calling thread's stack.
constexpr int64_t VORBIS_BOOK_ENTRY_LIMIT = 8192;

struct VorbisHeaderCost {
  uint64_t bytes = 0;         // estimated, over every stream of the file
  int streams = 0;            // Vorbis streams whose headers were read
  int64_t largestBook = 0;    // the most used entries of one codebook
  // Some page belongs to none of the streams that begin the file: chained
  // streams, or stray pages. vorbisfile's search for such links in a seekable
  // file loses memory when a link's headers fail, so such a file is read as
  // a stream, from the start, instead.
  bool chained = false;
};

// Reads the headers of every Vorbis stream in the file. Returns null and the
// cost when they can be decoded within the limits above, else why not.
const char* CheckVorbisHeaders(const uint8_t* data, uint32_t size, VorbisHeaderCost* cost);
