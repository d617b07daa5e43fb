/*
 * Builds one temporary folder of small resources: a PNG, a progressive JPEG, a two-frame GIF, a
 * font text that points at the PNG, two filled tables and a zip whose members sit under "Res/". It
 * then lists the loader cases run over them. Each case loads through the engine, appends a
 * description of what loaded to a string the caller reserved, frees what it made and reports
 * success. Descriptions go through Append, which formats on the stack. ReadZipMember keeps the
 * archive path from its first call.
 */
#include "tests/faults/loader_cases.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "engine/files/KFileSystem.h"
#include "engine/graphics/KRenderer.h"
#include "engine/text/KBitmapFont.h"
#include "engine/text/KDoubleByteFont.h"
#include "tests/files/zip_fixtures.h"
#include "tests/images/image_fixtures.h"

namespace {

// The resources every case reads, made once in a folder that becomes the
// resource root.
class Resources {
 public:
  Resources() {
    Bytes rgba(16 * 8 * 4);
    // The byte wraps at 256, for example i = 40 gives 280 - 256 = 24, so neighbouring pixels
    // differ and a misplaced byte changes the description.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7);
    const Bytes png = EncodeRgbaPng(16, 8, rgba.data());
    mFolder.Write("p.png", png);

    JpegPicture jpeg;
    jpeg.width = 16;
    jpeg.height = 8;
    jpeg.progressive = true;
    jpeg.samples.assign(16 * 8 * 3, 90);
    mFolder.Write("j.jpg", EncodeJpeg(jpeg));

    GifPicture gif;
    gif.width = 8;
    gif.height = 4;
    gif.globalTable = {0, 0, 0, 255, 255, 255};
    GifImage image;
    image.width = 8;
    image.height = 4;
    image.indices.assign(32, 1);
    gif.images = {image, image};
    mFolder.Write("g.gif", EncodeGif(gif));

    // One glyph is named by a quoted character and one by its code 42 ('*'), so both forms are
    // parsed.
    const std::string font = "[HGEFONT]\nBitmap=p.png\nChar=\"A\",0,0,4,4,1,1\nChar=42,4,0,4,4,0,0\n";
    mFolder.Write("f.fnt", Bytes(font.begin(), font.end()));

    mFolder.Write("sb.bin", Bytes(129 * 16, 0x3C));
    mFolder.Write("db.bin", Bytes(126 * 191 * 32, 0x5A));

    // The 3000-byte text member is what ReadZipMember expects to read back whole.
    WriteZip(mFolder.Path() + "/r.zip", {{"Res/p.png", png}, {"Res/note.txt", Bytes(3000, 'n')}});
  }
  std::string Root() const { return mFolder.Path() + "/"; }
  std::string Zip() const { return mFolder.Path() + "/r.zip"; }

 private:
  TempFolder mFolder;
};

Resources& TheResources() {
  // The object is never deleted, so its folder stays for every test and nothing is torn down at
  // exit.
  static Resources* resources = new Resources();
  return *resources;
}

// What a load holds is appended to a string whose room the test reserved
// before arming its plan, so describing it allocates nothing.
void Append(std::string* held, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* held, const char* format, ...) {
  // Lines longer than 159 characters are cut by vsnprintf rather than growing a heap buffer.
  char line[160];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  held->append(line);
}

// The texture's sizes and every byte of its buffer.
void Describe(const KTexture& texture, std::string* held) {
  Append(held, "%dx%d in %dx%d:", texture.mWidth, texture.mHeight, texture.mTexWidth, texture.mTexHeight);
  const char* bits = reinterpret_cast<const char*>(texture.mBits);
  // Four bytes a texel over the padded size. The cast makes the product a size_t, and the bytes
  // are appended raw, zeros included.
  held->append(bits, static_cast<size_t>(texture.mTexWidth) * texture.mTexHeight * 4);
}

bool LoadPicture(const char* name, int placement, std::string* held) {
  KTexture* texture = KRenderer::GetInstance()->LoadTexture(name, placement);
  if (texture) Describe(*texture, held);
  delete texture;
  return texture != nullptr;
}

// Every glyph: its place in the picture, size and spaces, and the picture.
void Describe(const KBitmapFont& font, std::string* held) {
  // Every code is tried, and codes without a glyph are skipped.
  for (int c = 0; c < KBitmapFont::GLYPH_COUNT; ++c) {
    const KQuad* glyph = font.GetGlyph(static_cast<unsigned char>(c));
    if (!glyph) continue;
    Append(held, "%d: %g,%g %gx%g %g %g %s\n", c, glyph->mX, glyph->mY, glyph->mWidth, glyph->mHeight,
           font.GetSpaceBefore(static_cast<unsigned char>(c)), font.GetSpaceAfter(static_cast<unsigned char>(c)),
           glyph->mTex ? "picture" : "none");
  }
  if (font.GetTexture()) Describe(*font.GetTexture(), held);
}

bool ReadZipMember(std::string* held) {
  static const std::string archive = TheResources().Zip();  // made on the unarmed first run
  KFileSystem* files = KFileSystem::GetInstance();
  bool read = false;
  if (files->AttachZip(archive, nullptr)) {
    char buffer[4096];
    // A single read must return exactly 3000 bytes. The file is closed only when it opened and
    // read.
    read = files->OpenFile("note.txt") && files->ReadFile(buffer, sizeof buffer) == 3000;
    if (read) files->CloseFile();
    if (read) held->append(buffer, 3000);
    // Runs while the archive is attached, so the picture also comes from the archive.
    read = read && LoadPicture("p.png", TEXTURE_MAIN_MEMORY, held);
    // Detaches on success and failure alike, so later cases read from the folder again.
    files->DetachZip();
  }
  return read;
}

}  // namespace

std::string ResourceFolder() { return TheResources().Root(); }

std::vector<LoaderCase> LoaderCases() {
  return {
      {"png_main_memory", [](std::string* held) { return LoadPicture("p.png", TEXTURE_MAIN_MEMORY, held); }},
      {"png_video_memory", [](std::string* held) { return LoadPicture("p.png", TEXTURE_VIDEO_MEMORY, held); }},
      {"jpeg", [](std::string* held) { return LoadPicture("j.jpg", TEXTURE_MAIN_MEMORY, held); }},
      {"gif", [](std::string* held) { return LoadPicture("g.gif", TEXTURE_VIDEO_MEMORY, held); }},
      // A font has no failure value: one that loaded has glyphs, and must
      // then have every one of them.
      {"bitmap_font",
       [](std::string* held) {
         // A nothrow new lets a failed allocation report false instead of throwing.
         KBitmapFont* font = new (std::nothrow) KBitmapFont("f.fnt");
         // The constructor reports nothing, so the font counts as loaded when either of its two
         // glyphs exists.
         const bool loaded = font && (font->GetGlyph('A') || font->GetGlyph('*'));
         if (loaded) Describe(*font, held);
         delete font;
         return loaded;
       }},
      {"double_byte_font",
       [](std::string* held) {
         KDoubleByteFont* font = new (std::nothrow) KDoubleByteFont();
         const bool loaded = font && font->Load("sb.bin", "db.bin", 16, true);
         if (loaded) held->append("loaded");
         delete font;
         return loaded;
       }},
      {"zip_archive", ReadZipMember, false},
  };
}

