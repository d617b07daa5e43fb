// Feeds bytes to the engine's loaders the way a game meets them: as a
// resource read through KFileSystem. The bytes are written to a scratch
// folder in memory-backed storage (/dev/shm where there is one), which
// becomes the resource root, or attached as the zip archive.
//
// Shared by the fuzz targets and by the test that replays the kept inputs.
#pragma once

#include <minizip/unzip.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/files/KFileSystem.h"
#include "engine/graphics/KRenderer.h"
#include "engine/text/KDoubleByteFont.h"

namespace fuzz {

// Members read from one archive, and bytes read from one member: enough to
// reach every code path without letting an archive of thousands of entries
// (each lookup walks the directory) or one that inflates to gigabytes take
// seconds a run.
constexpr int MAX_MEMBERS = 8;
constexpr long MAX_MEMBER_BYTES = 256L << 10;

class Scratch {
 public:
  Scratch() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path base = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path(error);
    // A new folder of a random name (create_directory says whether it made it).
    std::random_device random;
    for (int attempt = 0; attempt < 100 && mFolder.empty(); ++attempt) {
      const fs::path folder = base / ("kengine-fuzz-" + std::to_string(random()));
      if (fs::create_directory(folder, error)) mFolder = folder.generic_string();
    }
  }
  ~Scratch() {
    for (const std::string& path : mWritten) std::remove(path.c_str());
    std::error_code ignored;
    if (!mFolder.empty()) std::filesystem::remove(mFolder, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& Folder() const { return mFolder; }

  // Writes the bytes as Folder()/name; returns the path, or "" on failure.
  std::string Write(const std::string& name, const uint8_t* data, size_t size) {
    if (mFolder.empty()) return "";
    const std::string path = mFolder + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return "";
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) return "";
    // Remembered once, so that rewriting a file every run allocates nothing.
    if (std::find(mWritten.begin(), mWritten.end(), path) == mWritten.end()) mWritten.push_back(path);
    return path;
  }

 private:
  std::string mFolder;
  std::vector<std::string> mWritten;
};

// Loads the bytes as the picture resource `name` (its name picks the
// decoder) into video memory, as the game does, and frees the texture. The
// texture's pixels are all read, so that a buffer handed out too small shows.
inline bool LoadPictureBytes(Scratch& scratch, const char* name, const uint8_t* data, size_t size) {
  if (scratch.Write(name, data, size).empty()) return false;
  KFileSystem* files = KFileSystem::GetInstance();
  files->SetResourceRoot(scratch.Folder() + "/");
  KTexture* texture = KRenderer::GetInstance()->LoadTexture(name, TEXTURE_VIDEO_MEMORY);
  files->SetResourceRoot("Res/");
  if (!texture) return false;
  volatile PixelColor sum = 0;
  const long pixels = static_cast<long>(texture->mTexWidth) * texture->mTexHeight;
  for (long i = 0; i < pixels; ++i) sum = sum + texture->mBits[i];
  delete texture;
  return true;
}

// Reads one member to its end (or to MAX_MEMBER_BYTES) in pieces of varied
// size; returns the last read's result (negative on a failed read).
inline int ReadMember(KFileSystem* files, const std::string& name) {
  if (!files->OpenFile(name)) return -1;
  static const int kPieces[] = {1, 7, 512, 4096, 65536};
  static uint8_t buffer[65536];
  long total = 0;
  int got = 0;
  for (int i = 0; total < MAX_MEMBER_BYTES; ++i) {
    got = files->ReadFile(buffer, kPieces[i % 5]);
    if (got <= 0) break;
    total += got;
  }
  files->CloseFile();
  return got;
}

// Attaches the bytes as the resource archive and reads every member through
// KFileSystem, once without a password and once with one.
inline void ReadZipBytes(Scratch& scratch, const uint8_t* data, size_t size) {
  const std::string path = scratch.Write("resources.zip", data, size);
  if (path.empty()) return;

  std::vector<std::string> names;
  if (unzFile zip = unzOpen(path.c_str())) {
    for (int err = unzGoToFirstFile(zip); err == UNZ_OK && static_cast<int>(names.size()) < MAX_MEMBERS; err = unzGoToNextFile(zip)) {
      char name[256];
      unz_file_info info;
      if (unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK) {
        names.emplace_back(name);
      }
    }
    unzClose(zip);
  }

  KFileSystem* files = KFileSystem::GetInstance();
  files->SetResourceRoot("");
  for (const char* password : {static_cast<const char*>(nullptr), "password"}) {
    if (!files->AttachZip(path, password)) break;
    for (const std::string& name : names) ReadMember(files, name);
    files->DetachZip();
  }
  files->SetResourceRoot("Res/");
}

// The bytes as the two glyph files of a double-byte font (see
// dbfont_fuzzer.cpp), loaded, drawn and measured.
inline void LoadDoubleByteFontBytes(Scratch& scratch, const uint8_t* data, size_t size) {
  if (size < 2) return;
  const int glyphSize = 1 + data[0] % 32;
  const bool halfWidth = (data[0] & 0x80) != 0;
  const size_t rest = size - 2;
  const size_t cut = rest == 0 ? 0 : data[1] * rest / 255;
  if (scratch.Write("sb.bin", data + 2, cut).empty() || scratch.Write("db.bin", data + 2 + cut, rest - cut).empty())
    return;
  KFileSystem* files = KFileSystem::GetInstance();
  files->SetResourceRoot(scratch.Folder() + "/");
  {
    KDoubleByteFont font;
    if (font.Load("sb.bin", "db.bin", glyphSize, halfWidth)) {
      static const char kText[] = "A\x01z\x7F\x80\n\x81\x40\xFE\xFE\xB0\xA1\x81\x7F\xFF\xFF\x81\xFF\r\t~\x81";
      KRenderer* renderer = KRenderer::GetInstance();
      renderer->BeginScene();
      font.RenderString(kText, DBFONT_ALIGN_CENTER, 240, 20);
      int entries[64];
      const int count = font.PrepareString(kText, entries);
      font.RenderPrepared(entries, count, 10, 200);
      renderer->EndScene();
      int width = 0, height = 0;
      font.Measure(kText, &width, &height);
    }
  }
  files->SetResourceRoot("Res/");
}

}  // namespace fuzz
