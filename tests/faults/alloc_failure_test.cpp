// Every loader of the engine survives running out of memory at any point: for
// each allocation n a load makes, the load is run with the nth allocation
// failing (once, and from n on). It must return its failure value or succeed,
// throw nothing, give back every block it took (the heap's count, and
// LeakSanitizer in the sanitizer build for what libraries take with malloc),
// and the engine must load normally afterwards.
//
// A loader joins with one row in LoaderCases(): a name and a function that
// loads and releases, and reports whether it loaded.
#include <gtest/gtest.h>
#include <png.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "engine/files/KFileSystem.h"
#include "engine/graphics/KRenderer.h"
#include "engine/graphics/vram.h"
#include "engine/text/KBitmapFont.h"
#include "engine/text/KDoubleByteFont.h"
#include "platform/heap.h"
#include "platform/host/heap_faults.h"
#include "tests/files/zip_fixtures.h"
#include "tests/images/image_fixtures.h"

namespace {

struct LoaderCase {
  const char* name;
  std::function<bool()> load;  // loads, releases what it made; whether it loaded
  bool folderRoot = true;      // resources from the test's folder, else from "Res/" in an archive
};

void PrintTo(const LoaderCase& c, std::ostream* out) { *out << c.name; }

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

class AllocationFailureTest : public ::testing::TestWithParam<LoaderCase> {
 protected:
  void SetUp() override {
    KRenderer::GetInstance();
    KFileSystem::GetInstance()->SetResourceRoot(GetParam().folderRoot ? TheResources().Root() : "Res/");
  }
  void TearDown() override { KFileSystem::GetInstance()->SetResourceRoot("Res/"); }

  // Runs the load with the plan armed; false (with a failure added) when it
  // threw.
  static bool RunArmed(const LoaderCase& c, unsigned long failAt, bool fromThenOn, bool* loaded) {
    HeapFailAllocation(failAt, fromThenOn);
    bool threw = false;
    try {
      *loaded = c.load();
    } catch (...) {
      threw = true;
    }
    HeapFailAllocation(0, false);
    return !threw;
  }
};

TEST_P(AllocationFailureTest, EveryFailedAllocationFailsTheLoadCleanly) {
  const LoaderCase& c = GetParam();
  bool loaded = false;
  // A first load warms up what lives for good (singletons, library state).
  ASSERT_TRUE(c.load()) << "the load must work with memory to spare";
  const unsigned vramBefore = VramFreeBytes();
  ASSERT_TRUE(RunArmed(c, ULONG_MAX, false, &loaded));  // counts, fails nothing
  ASSERT_TRUE(loaded);
  const unsigned long allocations = HeapAllocationsCounted();
  ASSERT_GT(allocations, 0u);

  int failures = 0;
  for (unsigned long n = 1; n <= allocations && failures < 5; ++n) {
    for (bool fromThenOn : {false, true}) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations) +
                   (fromThenOn ? " and every one after" : " alone"));
      loaded = false;
      const size_t heapAtStart = HeapBytesInUse();  // the trace above holds some
      const bool noThrow = RunArmed(c, n, fromThenOn, &loaded);
      const long heapLeaked = static_cast<long>(HeapBytesInUse() - heapAtStart);
      const long vramLeaked = static_cast<long>(vramBefore - VramFreeBytes());
      if (!noThrow) {
        ++failures;
        ADD_FAILURE() << "an exception escaped the load";
      }
      if (heapLeaked != 0 || vramLeaked != 0) {
        ++failures;
        ADD_FAILURE() << "leaked " << heapLeaked << " heap bytes, " << vramLeaked << " video memory bytes";
      }
    }
  }
  EXPECT_TRUE(c.load()) << "the engine loads normally after the failures";
}

INSTANTIATE_TEST_SUITE_P(Loaders, AllocationFailureTest, ::testing::ValuesIn(LoaderCases()),
                         [](const ::testing::TestParamInfo<LoaderCase>& info) { return std::string(info.param.name); });

}  // namespace
