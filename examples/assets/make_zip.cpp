// make_zip: packs files into a zip archive whose members are compressed with
// deflate and enciphered with the traditional PKWARE zip password, the
// scheme the engine's resource file system reads.
//
//   make_zip OUT.zip PASSWORD MEMBER=FILE...
//
// MEMBER is the name inside the archive (for the engine, "Res/<resource>").
// minizip's zip interface writes the archive; the member data is compressed
// and enciphered here and handed to it raw, because the system's minizip may
// be built without its cipher.
#include <minizip/zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

bool ReadFile(const char* path, std::vector<unsigned char>* data) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  unsigned char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
    data->insert(data->end(), buffer, buffer + got);
  }
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

// Raw deflate (no zlib header), as zip members store it.
bool Deflate(const std::vector<unsigned char>& in, std::vector<unsigned char>* out) {
  z_stream z = {};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  out->resize(deflateBound(&z, uLong(in.size())));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out->data();
  z.avail_out = uInt(out->size());
  const int result = deflate(&z, Z_FINISH);
  out->resize(z.total_out);
  deflateEnd(&z);
  return result == Z_STREAM_END;
}

// The traditional PKWARE stream cipher: three keys stirred by every plain byte.
class ZipCipher {
 public:
  explicit ZipCipher(const char* password) : mTable(get_crc_table()) {
    for (const char* p = password; *p; p++) Update(static_cast<unsigned char>(*p));
  }
  unsigned char Encrypt(unsigned char plain) {
    const unsigned temp = (mKeys[2] | 2) & 0xFFFF;
    const unsigned char cipher = plain ^ static_cast<unsigned char>((temp * (temp ^ 1)) >> 8);
    Update(plain);
    return cipher;
  }

 private:
  uint32_t Crc(uint32_t crc, unsigned char b) const { return uint32_t(mTable[(crc ^ b) & 0xFF]) ^ (crc >> 8); }
  void Update(unsigned char plain) {
    mKeys[0] = Crc(mKeys[0], plain);
    mKeys[1] = (mKeys[1] + (mKeys[0] & 0xFF)) * 134775813u + 1;
    mKeys[2] = Crc(mKeys[2], static_cast<unsigned char>(mKeys[1] >> 24));
  }
  const z_crc_t* mTable;
  uint32_t mKeys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || !argv[2][0]) {
    std::fprintf(stderr, "usage: make_zip OUT.zip PASSWORD MEMBER=FILE...\n");
    return 2;
  }
  const char* password = argv[2];
  zipFile zip = zipOpen(argv[1], APPEND_STATUS_CREATE);
  if (!zip) {
    std::fprintf(stderr, "make_zip: cannot create %s\n", argv[1]);
    return 1;
  }
  std::random_device random;
  int status = 0;
  for (int i = 3; i < argc && status == 0; i++) {
    const char* equals = std::strchr(argv[i], '=');
    if (!equals || equals == argv[i]) {
      std::fprintf(stderr, "make_zip: %s is not MEMBER=FILE\n", argv[i]);
      status = 2;
      break;
    }
    const std::string member(argv[i], size_t(equals - argv[i]));
    std::vector<unsigned char> data, packed;
    if (!ReadFile(equals + 1, &data) || !Deflate(data, &packed)) {
      std::fprintf(stderr, "make_zip: cannot read %s\n", equals + 1);
      status = 1;
      break;
    }
    const uLong crc = crc32(0L, data.data(), uInt(data.size()));

    // Twelve header bytes lead the enciphered data: ten random ones, then the
    // top two bytes of the CRC, by which a reader checks the password.
    std::vector<unsigned char> stored;
    ZipCipher cipher(password);
    for (int k = 0; k < 10; k++) stored.push_back(cipher.Encrypt(static_cast<unsigned char>(random())));
    stored.push_back(cipher.Encrypt(static_cast<unsigned char>(crc >> 16)));
    stored.push_back(cipher.Encrypt(static_cast<unsigned char>(crc >> 24)));
    for (unsigned char b : packed) stored.push_back(cipher.Encrypt(b));

    const uLong FLAG_ENCRYPTED = 1;
    zip_fileinfo info = {};
    if (zipOpenNewFileInZip4(zip, member.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                             Z_BEST_COMPRESSION, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                             nullptr, 0, 0, FLAG_ENCRYPTED) != ZIP_OK ||
        zipWriteInFileInZip(zip, stored.data(), unsigned(stored.size())) != ZIP_OK ||
        zipCloseFileInZipRaw(zip, uLong(data.size()), crc) != ZIP_OK) {
      std::fprintf(stderr, "make_zip: cannot add %s\n", member.c_str());
      status = 1;
    }
  }
  if (zipClose(zip, nullptr) != ZIP_OK && status == 0) status = 1;
  if (status != 0) std::remove(argv[1]);
  return status;
}
