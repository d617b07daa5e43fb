// The check of Ogg Vorbis headers before libvorbis reads them: files of the
// real encoder at every quality pass with their cost; setup headers of a few
// bytes that would make libvorbis allocate hundreds of MiB, or overflow the
// stack, are refused, and so is music loaded from them.
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <string>
#include <vector>

#include "engine/sound/KSoundSystem.h"
#include "engine/sound/music_stream.h"
#include "engine/sound/vorbis_headers.h"
#include "tests/sound/sound_fixtures.h"

namespace {

// Packs bits least significant first, as Vorbis headers are written.
class BitWriter {
 public:
  void Put(uint64_t value, int bits) {
    for (int i = 0; i < bits; ++i, ++mBit) {
      if (mBit % 8 == 0) mBytes.push_back(0);
      mBytes.back() |= static_cast<uint8_t>(((value >> i) & 1) << (mBit % 8));
    }
  }
  void Name(uint8_t type) {
    Put(type, 8);
    for (const char c : std::string("vorbis")) Put(static_cast<uint8_t>(c), 8);
  }
  const Bytes& Data() const { return mBytes; }

 private:
  Bytes mBytes;
  int64_t mBit = 0;
};

int BitsFor(uint64_t v) {
  int bits = 0;
  for (; v; v >>= 1) ++bits;
  return bits;
}

// Header packets of one stream, each put in pages of their own serial.
std::vector<Bytes> StreamPages(int serial, const std::vector<Bytes>& packets) {
  std::vector<Bytes> pages;
  ogg_stream_state stream;
  ogg_stream_init(&stream, serial);
  for (size_t i = 0; i < packets.size(); ++i) {
    ogg_packet packet{};
    packet.packet = const_cast<uint8_t*>(packets[i].data());
    packet.bytes = static_cast<long>(packets[i].size());
    packet.b_o_s = i == 0;
    packet.packetno = static_cast<ogg_int64_t>(i);
    ogg_stream_packetin(&stream, &packet);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page)) {
      Bytes bytes(page.header, page.header + page.header_len);
      bytes.insert(bytes.end(), page.body, page.body + page.body_len);
      pages.push_back(bytes);
    }
  }
  ogg_stream_clear(&stream);
  return pages;
}

void AppendStream(Bytes* file, int serial, const std::vector<Bytes>& packets) {
  for (const Bytes& page : StreamPages(serial, packets)) file->insert(file->end(), page.begin(), page.end());
}

std::vector<Bytes> EncoderHeaders(int channels, long rate, float quality);

// `count` whole streams of the encoder's headers whose first pages all come
// before any stream's second page.
Bytes StreamsBeginningAtOnce(int count) {
  std::vector<std::vector<Bytes>> streams;
  for (int s = 0; s < count; ++s) streams.push_back(StreamPages(100 + s, EncoderHeaders(1, 8000, 0.0f)));
  Bytes file;
  for (const auto& pages : streams) file.insert(file.end(), pages[0].begin(), pages[0].end());
  for (const auto& pages : streams)
    for (size_t i = 1; i < pages.size(); ++i) file.insert(file.end(), pages[i].begin(), pages[i].end());
  return file;
}

// The three headers the encoder writes for these settings.
std::vector<Bytes> EncoderHeaders(int channels, long rate, float quality) {
  vorbis_info info;
  vorbis_info_init(&info);
  EXPECT_EQ(vorbis_encode_init_vbr(&info, channels, rate, quality), 0);
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add(&comment, "LOOPSTART=0");
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  ogg_packet id, comments, setup;
  vorbis_analysis_headerout(&dsp, &comment, &id, &comments, &setup);
  std::vector<Bytes> packets;
  for (const ogg_packet* p : {&id, &comments, &setup}) packets.emplace_back(p->packet, p->packet + p->bytes);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return packets;
}

// A hand-made stream: stereo at 44100 Hz and a setup of the books given
// (each a complete code of equal lengths, in length order, without values),
// one floor, `residues` residues grouping by book 0 with `classes` classes,
// one mapping and one mode. Everything but the sizes is well formed.
struct Book {
  uint32_t entries;
  uint16_t dim;
};
std::vector<Bytes> HandMadeHeaders(const std::vector<Book>& books, int residues, int classes,
                                   size_t cutSetupAt = 0) {
  BitWriter id;
  id.Name(1);
  id.Put(0, 32);      // version
  id.Put(2, 8);       // channels
  id.Put(44100, 32);  // rate
  id.Put(0, 32), id.Put(128000, 32), id.Put(0, 32);
  id.Put(8, 4), id.Put(11, 4);  // blocks of 256 and 2048
  id.Put(1, 1);

  BitWriter comments;
  comments.Name(3);
  comments.Put(4, 32);
  for (const char c : std::string("test")) comments.Put(static_cast<uint8_t>(c), 8);
  comments.Put(0, 32);
  comments.Put(1, 1);

  BitWriter setup;
  setup.Name(5);
  setup.Put(books.size() - 1, 8);
  for (const Book& book : books) {
    setup.Put(0x564342, 24);
    setup.Put(book.dim, 16);
    setup.Put(book.entries, 24);
    setup.Put(1, 1);  // in length order
    const int length = std::max(1, BitsFor(book.entries - 1));
    setup.Put(length - 1, 5);
    setup.Put(book.entries, BitsFor(book.entries));  // every entry of that length
    setup.Put(0, 4);                                 // no values
  }
  setup.Put(0, 6), setup.Put(0, 16);  // one time transform
  setup.Put(0, 6);                    // one floor:
  setup.Put(1, 16), setup.Put(0, 5), setup.Put(0, 2), setup.Put(4, 4);  // type 1, no partitions
  setup.Put(residues - 1, 6);
  for (int r = 0; r < residues; ++r) {
    setup.Put(0, 16), setup.Put(0, 24), setup.Put(0, 24), setup.Put(31, 24);
    setup.Put(classes - 1, 6), setup.Put(0, 8);
    for (int c = 0; c < classes; ++c) setup.Put(0, 4);  // no cascade
  }
  setup.Put(0, 6), setup.Put(0, 16);  // one mapping:
  setup.Put(0, 1), setup.Put(0, 1), setup.Put(0, 2), setup.Put(0, 8), setup.Put(0, 8), setup.Put(0, 8);
  setup.Put(0, 6);  // one mode
  setup.Put(0, 1), setup.Put(0, 16), setup.Put(0, 16), setup.Put(0, 8);
  setup.Put(1, 1);
  Bytes setupBytes = setup.Data();
  if (cutSetupAt) setupBytes.resize(cutSetupAt);
  return {id.Data(), comments.Data(), setupBytes};
}

Bytes OneStream(const std::vector<Bytes>& headers) {
  Bytes file;
  AppendStream(&file, 7, headers);
  return file;
}

TEST(VorbisHeaders, EncoderFilesOfEveryQualityPassWithTheirCost) {
  struct Case {
    int channels;
    long rate;
    float quality;
  };
  for (const Case& c : {Case{1, 8000, -0.1f}, Case{1, 22050, 0.4f}, Case{2, 44100, -0.1f}, Case{2, 44100, 0.4f},
                        Case{2, 44100, 1.0f}, Case{2, 48000, 1.0f}, Case{1, 96000, 0.7f}}) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.rate << " Hz, quality " << c.quality);
    const Bytes file = OneStream(EncoderHeaders(c.channels, c.rate, c.quality));
    VorbisHeaderCost cost;
    EXPECT_EQ(CheckVorbisHeaders(file.data(), static_cast<uint32_t>(file.size()), &cost), nullptr);
    EXPECT_EQ(cost.streams, 1);
    EXPECT_GT(cost.bytes, 0u);
    EXPECT_LE(cost.largestBook, VORBIS_BOOK_ENTRY_LIMIT);
  }
}

TEST(VorbisHeaders, ChainedStreamsAddUp) {
  const Bytes one = OneStream(EncoderHeaders(2, 44100, 0.4f));
  VorbisHeaderCost single;
  ASSERT_EQ(CheckVorbisHeaders(one.data(), static_cast<uint32_t>(one.size()), &single), nullptr);

  Bytes chained;
  AppendStream(&chained, 1, EncoderHeaders(2, 44100, 0.4f));
  AppendStream(&chained, 2, EncoderHeaders(2, 44100, 0.4f));
  VorbisHeaderCost both;
  ASSERT_EQ(CheckVorbisHeaders(chained.data(), static_cast<uint32_t>(chained.size()), &both), nullptr);
  EXPECT_EQ(both.streams, 2);
  EXPECT_EQ(both.bytes, 2 * single.bytes);
}

TEST(VorbisHeaders, HostileAndDamagedHeadersAreRefused) {
  std::vector<Book> manyLargeBooks(100, Book{8192, 1});
  // Nine streams begin before any has its headers.
  Bytes nineAtOnce;
  for (int s = 0; s < 9; ++s) AppendStream(&nineAtOnce, 100 + s, {EncoderHeaders(1, 8000, 0.0f)[0]});
  const Bytes nineWholeAtOnce = StreamsBeginningAtOnce(9);
  struct Case {
    const char* what;
    Bytes file;
    const char* refusal;
  };
  const Case cases[] = {
      {"a book of 4 Mi entries (48 MiB of decoder stack)", OneStream(HandMadeHeaders({{1u << 22, 1}}, 1, 1)),
       "a Vorbis codebook has more than 8192 entries"},
      {"a book just over the entry limit", OneStream(HandMadeHeaders({{8193, 1}}, 1, 1)),
       "a Vorbis codebook has more than 8192 entries"},
      {"a hundred books of 8192 entries", OneStream(HandMadeHeaders(manyLargeBooks, 1, 1)),
       "its Vorbis headers ask for more than 8 MiB to decode"},
      {"64 residues of 8192 patterns of 13", OneStream(HandMadeHeaders({{8192, 13}}, 64, 2)),
       "its Vorbis headers ask for more than 8 MiB to decode"},
      {"a setup cut inside its first book", OneStream(HandMadeHeaders({{16, 1}}, 1, 1, 12)),
       "damaged Vorbis headers"},
      {"nine streams beginning at once", nineAtOnce, "too many Ogg streams begin at once"},
      {"nine whole streams beginning at once", nineWholeAtOnce, "too many Ogg streams begin at once"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VorbisHeaderCost cost;
    const char* why = CheckVorbisHeaders(c.file.data(), static_cast<uint32_t>(c.file.size()), &cost);
    ASSERT_NE(why, nullptr);
    EXPECT_STREQ(why, c.refusal);
  }
}

TEST(VorbisHeaders, SmallHandMadeSetupPassesAsTheEncoderOnes) {
  // The hand-made form within the limits: its refusals above are for size alone.
  const Bytes file = OneStream(HandMadeHeaders({{8192, 1}, {16, 4}}, 2, 2));
  VorbisHeaderCost cost;
  EXPECT_EQ(CheckVorbisHeaders(file.data(), static_cast<uint32_t>(file.size()), &cost), nullptr);
  EXPECT_EQ(cost.largestBook, 8192);
}

// At most eight streams may begin at once; eight whole ones pass.
TEST(VorbisHeaders, EightStreamsBeginningAtOncePass) {
  const Bytes file = StreamsBeginningAtOnce(8);
  VorbisHeaderCost cost;
  EXPECT_EQ(CheckVorbisHeaders(file.data(), static_cast<uint32_t>(file.size()), &cost), nullptr);
  EXPECT_EQ(cost.streams, 8);
}

// A file may cost at most 8 MiB (8388608 bytes) to decode: books of 8192
// entries are added one at a time until the file is refused; the last file
// that passed costs 8 MiB or less, and no more than one book below it.
TEST(VorbisHeaders, CostUpToEightMiBPassesAndOneBookMoreIsRefused) {
  constexpr uint64_t LIMIT = 8388608;
  auto costOf = [](int books, uint64_t* bytes) {
    const Bytes file = OneStream(HandMadeHeaders(std::vector<Book>(static_cast<size_t>(books), Book{8192, 1}), 1, 1));
    VorbisHeaderCost cost;
    const char* why = CheckVorbisHeaders(file.data(), static_cast<uint32_t>(file.size()), &cost);
    *bytes = cost.bytes;
    return why;
  };
  uint64_t one = 0, two = 0;
  ASSERT_EQ(costOf(1, &one), nullptr);
  ASSERT_EQ(costOf(2, &two), nullptr);
  const uint64_t perBook = two - one;
  ASSERT_GT(perBook, 0u);
  int books = 2;
  uint64_t passed = two, bytes = 0;
  while (books < 256 && costOf(books + 1, &bytes) == nullptr) {
    passed = bytes;
    ++books;
  }
  ASSERT_LT(books, 256) << "some number of books must cross the limit";
  EXPECT_LE(passed, LIMIT) << books << " books";
  EXPECT_GT(passed + perBook, LIMIT) << books << " books";
}

class VorbisHeadersMusic : public SoundSystemTest {};

TEST_F(VorbisHeadersMusic, MusicOfAHostileFileIsRefusedWithItsName) {
  mResources.Write("huge.ogg", OneStream(HandMadeHeaders({{1u << 22, 1}}, 1, 1)));
  testing::internal::CaptureStderr();
  KMusic* music = mSound->LoadMusic("huge.ogg");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("huge.ogg"), std::string::npos) << said;
  EXPECT_NE(said.find("more than 8192 entries"), std::string::npos) << said;
  ASSERT_NE(music, nullptr);
  EXPECT_FALSE(music->mStream->loaded);
  delete music;
}

}  // namespace
