#include "tests/faults/loader_cases.h"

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

    const std::string font = "[HGEFONT]\nBitmap=p.png\nChar=\"A\",0,0,4,4,1,1\nChar=42,4,0,4,4,0,0\n";
    mFolder.Write("f.fnt", Bytes(font.begin(), font.end()));

    mFolder.Write("sb.bin", Bytes(129 * 16, 0x3C));
    mFolder.Write("db.bin", Bytes(126 * 191 * 32, 0x5A));

    WriteZip(mFolder.Path() + "/r.zip", {{"Res/p.png", png}, {"Res/note.txt", Bytes(3000, 'n')}});
  }
  std::string Root() const { return mFolder.Path() + "/"; }
  std::string Zip() const { return mFolder.Path() + "/r.zip"; }

 private:
  TempFolder mFolder;
};

Resources& TheResources() {
  static Resources* resources = new Resources();
  return *resources;
}

bool LoadPicture(const char* name, int placement) {
  KTexture* texture = KRenderer::GetInstance()->LoadTexture(name, placement);
  delete texture;
  return texture != nullptr;
}

bool ReadZipMember() {
  static const std::string archive = TheResources().Zip();  // made on the unarmed first run
  KFileSystem* files = KFileSystem::GetInstance();
  bool read = false;
  if (files->AttachZip(archive, nullptr)) {
    char buffer[4096];
    read = files->OpenFile("note.txt") && files->ReadFile(buffer, sizeof buffer) == 3000;
    if (read) files->CloseFile();
    read = read && LoadPicture("p.png", TEXTURE_MAIN_MEMORY);
    files->DetachZip();
  }
  return read;
}

}  // namespace

std::string ResourceFolder() { return TheResources().Root(); }

std::vector<LoaderCase> LoaderCases() {
  return {
      {"png_main_memory", [] { return LoadPicture("p.png", TEXTURE_MAIN_MEMORY); }},
      {"png_video_memory", [] { return LoadPicture("p.png", TEXTURE_VIDEO_MEMORY); }},
      {"jpeg", [] { return LoadPicture("j.jpg", TEXTURE_MAIN_MEMORY); }},
      {"gif", [] { return LoadPicture("g.gif", TEXTURE_VIDEO_MEMORY); }},
      {"bitmap_font",
       [] {
         KBitmapFont* font = new (std::nothrow) KBitmapFont("f.fnt");
         const bool loaded = font && font->GetStringWidth("A*") > 0;
         delete font;
         return loaded;
       }},
      {"double_byte_font",
       [] {
         KDoubleByteFont* font = new (std::nothrow) KDoubleByteFont();
         const bool loaded = font && font->Load("sb.bin", "db.bin", 16, true);
         delete font;
         return loaded;
       }},
      {"zip_archive", ReadZipMember, false},
  };
}

