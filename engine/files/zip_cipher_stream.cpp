// The traditional PKWARE cipher (as the zip format's application note gives
// it): three 32-bit keys, set from the password and stirred by every plain
// byte, yield one key byte per data byte.
#include "engine/files/zip_cipher_stream.h"

namespace {

// What Read returns for a member that cannot be deciphered: no password, or
// not the one it was enciphered with.
constexpr int CANNOT_DECIPHER = UNZ_BADZIPFILE;

}  // namespace

bool ZipCipherStream::Begin(unzFile zip, const char* password, int method, unsigned checkByte) {
  End();
  mZip = zip;
  mMethod = method;
  mError = 0;
  mInputEnded = false;
  mStreamEnded = false;

  uint8_t header[HEADER_BYTES];
  if (unzReadCurrentFile(mZip, header, HEADER_BYTES) != HEADER_BYTES) return false;
  if (!password) {
    mError = CANNOT_DECIPHER;
    return true;
  }
  InitKeys(password);
  uint8_t last = 0;
  for (uint8_t byte : header) last = Decipher(byte);
  if (last != (checkByte & 0xFF)) {
    mError = CANNOT_DECIPHER;
    return true;
  }
  if (mMethod == Z_DEFLATED) {
    mStream = z_stream{};
    if (inflateInit2(&mStream, -MAX_WBITS) != Z_OK) return false;
    mInflating = true;
  }
  return true;
}

int ZipCipherStream::Read(void* buffer, int count) {
  if (mError) return mError;
  if (count <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);

  if (mMethod != Z_DEFLATED) {
    const int got = unzReadCurrentFile(mZip, out, static_cast<unsigned>(count));
    if (got < 0) return mError = got;
    for (int i = 0; i < got; ++i) out[i] = Decipher(out[i]);
    return got;
  }

  if (mStreamEnded) return 0;
  mStream.next_out = out;
  mStream.avail_out = static_cast<uInt>(count);
  while (mStream.avail_out > 0) {
    if (mStream.avail_in == 0 && !mInputEnded && !FillInput()) return mError;
    const int result = inflate(&mStream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      mStreamEnded = true;
      break;
    }
    if (result == Z_OK) continue;
    if (result == Z_BUF_ERROR && mStream.avail_in == 0 && !mInputEnded) continue;
    // Damaged data, or the data ended before the compressed stream did.
    return mError = Z_DATA_ERROR;
  }
  return count - static_cast<int>(mStream.avail_out);
}

void ZipCipherStream::End() {
  if (mInflating) inflateEnd(&mStream);
  mInflating = false;
  mZip = nullptr;
}

bool ZipCipherStream::FillInput() {
  const int got = unzReadCurrentFile(mZip, mInput, INPUT_BYTES);
  if (got < 0) {
    mError = got;
    return false;
  }
  if (got == 0) {
    mInputEnded = true;
    return true;
  }
  for (int i = 0; i < got; ++i) mInput[i] = Decipher(mInput[i]);
  mStream.next_in = mInput;
  mStream.avail_in = static_cast<uInt>(got);
  return true;
}

void ZipCipherStream::InitKeys(const char* password) {
  mCrcTable = get_crc_table();
  mKeys[0] = 0x12345678u;
  mKeys[1] = 0x23456789u;
  mKeys[2] = 0x34567890u;
  for (const char* p = password; *p; ++p) UpdateKeys(static_cast<uint8_t>(*p));
}

void ZipCipherStream::UpdateKeys(uint8_t plain) {
  auto crc = [this](uint32_t value, uint8_t byte) {
    return static_cast<uint32_t>(mCrcTable[(value ^ byte) & 0xFF]) ^ (value >> 8);
  };
  mKeys[0] = crc(mKeys[0], plain);
  mKeys[1] = (mKeys[1] + (mKeys[0] & 0xFF)) * 134775813u + 1;
  mKeys[2] = crc(mKeys[2], static_cast<uint8_t>(mKeys[1] >> 24));
}

uint8_t ZipCipherStream::Decipher(uint8_t cipher) {
  const unsigned temp = (mKeys[2] & 0xFFFF) | 2;
  const auto plain = static_cast<uint8_t>(cipher ^ ((temp * (temp ^ 1)) >> 8));
  UpdateKeys(plain);
  return plain;
}
