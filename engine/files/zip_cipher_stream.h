// Reading a zip member enciphered with the traditional PKWARE scheme, on top
// of minizip's raw member reading. The system's minizip may be built without
// its cipher (then it refuses every password), so the file system deciphers
// and inflates such members itself: raw bytes -> decipher -> inflate (or as
// they are, for stored members).
//
// The 12 bytes that lead the enciphered data end with a check byte (the top
// byte of the member's CRC, or of its time when the sizes follow the data).
// A wrong password shows there in 255 cases of 256; the file system's CRC
// check of the whole member catches the rest.
#pragma once

#include <minizip/unzip.h>
#include <zlib.h>

#include <cstdint>

class ZipCipherStream {
 public:
  ZipCipherStream() = default;
  ~ZipCipherStream() { End(); }
  ZipCipherStream(const ZipCipherStream&) = delete;
  ZipCipherStream& operator=(const ZipCipherStream&) = delete;

  // Starts on zip's current member, which the caller has opened raw
  // (unzOpenCurrentFile2 with raw set); method is its compression method (0 or
  // 8). Reads and deciphers the 12 leading bytes. Returns false when they
  // cannot be read (a damaged member). With no password, or one that fails
  // the check byte, it still returns true, and every Read fails.
  bool Begin(unzFile zip, const char* password, int method, unsigned checkByte);
  // Like unzReadCurrentFile: bytes delivered, 0 at the end, negative on error.
  int Read(void* buffer, int count);
  void End();

 private:
  static constexpr int HEADER_BYTES = 12;
  static constexpr int INPUT_BYTES = 4096;

  void InitKeys(const char* password);
  void UpdateKeys(uint8_t plain);
  uint8_t Decipher(uint8_t cipher);
  // Fills the input with deciphered raw bytes; false on a read error.
  bool FillInput();

  unzFile mZip = nullptr;
  const z_crc_t* mCrcTable = nullptr;
  uint32_t mKeys[3] = {0, 0, 0};
  int mMethod = 0;
  int mError = 0;  // negative once the member cannot be read
  bool mInflating = false;
  bool mInputEnded = false;
  bool mStreamEnded = false;
  z_stream mStream{};
  uint8_t mInput[INPUT_BYTES];
};
