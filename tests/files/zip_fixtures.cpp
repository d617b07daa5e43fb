#include "tests/files/zip_fixtures.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Raw deflate, as zip members store it.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& in) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&z, in.size()));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The traditional PKWARE cipher, enciphering side.
class Encipherer {
 public:
  explicit Encipherer(const char* password) {
    for (const char* p = password; *p; ++p) Update(static_cast<uint8_t>(*p));
  }
  uint8_t Encipher(uint8_t plain) {
    const unsigned temp = (mKeys[2] & 0xFFFF) | 2;
    const auto cipher = static_cast<uint8_t>(plain ^ ((temp * (temp ^ 1)) >> 8));
    Update(plain);
    return cipher;
  }

 private:
  static uint32_t Crc(uint32_t value, uint8_t byte) {
    return static_cast<uint32_t>(get_crc_table()[(value ^ byte) & 0xFF]) ^ (value >> 8);
  }
  void Update(uint8_t plain) {
    mKeys[0] = Crc(mKeys[0], plain);
    mKeys[1] = (mKeys[1] + (mKeys[0] & 0xFF)) * 134775813u + 1;
    mKeys[2] = Crc(mKeys[2], static_cast<uint8_t>(mKeys[1] >> 24));
  }
  uint32_t mKeys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

// The member's stored bytes: 12 header bytes (the last one the CRC's top
// byte, by which readers check the password), then the enciphered data.
std::vector<uint8_t> Encipher(const std::vector<uint8_t>& data, const char* password, uLong crc) {
  Encipherer cipher(password);
  std::vector<uint8_t> out;
  for (int i = 0; i < 11; ++i) out.push_back(cipher.Encipher(static_cast<uint8_t>(i * 37)));
  out.push_back(cipher.Encipher(static_cast<uint8_t>(crc >> 24)));
  for (uint8_t b : data) out.push_back(cipher.Encipher(b));
  return out;
}

// Rewrites the compression method recorded for member `name` in its local
// header (method at byte 8, name at byte 30) and in its central directory
// entry (method at byte 10, name at byte 46).
bool PatchMethod(const std::string& path, const std::string& name, int method) {
  std::vector<uint8_t> zip;
  {
    std::ifstream in(path, std::ios::binary);
    zip.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  int patched = 0;
  struct Header {
    uint8_t signature[4];
    size_t methodAt, nameLengthAt, nameAt;
  };
  const Header headers[] = {{{'P', 'K', 3, 4}, 8, 26, 30}, {{'P', 'K', 1, 2}, 10, 28, 46}};
  for (const Header& h : headers) {
    for (size_t i = 0; i + h.nameAt + name.size() <= zip.size(); ++i) {
      if (std::memcmp(&zip[i], h.signature, 4) != 0) continue;
      const size_t nameLength = zip[i + h.nameLengthAt] | zip[i + h.nameLengthAt + 1] << 8;
      if (nameLength != name.size() || std::memcmp(&zip[i + h.nameAt], name.data(), name.size()) != 0) continue;
      zip[i + h.methodAt] = static_cast<uint8_t>(method);
      zip[i + h.methodAt + 1] = static_cast<uint8_t>(method >> 8);
      ++patched;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(zip.data()), static_cast<std::streamsize>(zip.size()));
  return patched == 2 && static_cast<bool>(out);
}

}  // namespace

bool WriteZip(const std::string& path, const std::vector<ZipMember>& members) {
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const ZipMember& member : members) {
    const uLong crc = crc32(0L, member.data.data(), static_cast<uInt>(member.data.size()));
    // Methods minizip cannot write are written stored and renamed afterwards.
    const int method = member.method == Z_DEFLATED ? Z_DEFLATED : 0;
    // minizip may be built without its cipher, so enciphered members are
    // compressed and enciphered here and handed to it raw.
    const bool raw = member.password != nullptr;
    std::vector<uint8_t> stored = member.data;
    if (raw) stored = Encipher(method == Z_DEFLATED ? Deflate(member.data) : member.data, member.password, crc);
    zip_fileinfo info{};
    ok = ok && zipOpenNewFileInZip4(zip, member.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                    method == Z_DEFLATED ? Z_DEFAULT_COMPRESSION : 0, raw ? 1 : 0, -MAX_WBITS,
                                    DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, raw ? 1 : 0) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, stored.data(), static_cast<unsigned>(stored.size())) == ZIP_OK;
    ok = ok && (raw ? zipCloseFileInZipRaw(zip, member.data.size(), crc) : zipCloseFileInZip(zip)) == ZIP_OK;
  }
  ok = zipClose(zip, nullptr) == ZIP_OK && ok;
  for (const ZipMember& member : members) {
    if (member.method != 0 && member.method != Z_DEFLATED) ok = ok && PatchMethod(path, member.name, member.method);
  }
  return ok;
}
