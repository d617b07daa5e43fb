// Every resource that cannot be loaded says so on standard error: one line
// naming the file and the reason, once per file; a missing resource folder
// says where it was looked for, once, instead of a line for each file in it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "engine/files/KFileSystem.h"
#include "engine/graphics/KRenderer.h"
#include "engine/text/KBitmapFont.h"
#include "engine/text/KDoubleByteFont.h"
#include "platform/host/heap_faults.h"
#include "tests/files/zip_fixtures.h"
#include "tests/images/image_fixtures.h"

namespace {

// What the code run wrote on standard error.
template <typename Fn>
std::string StandardError(Fn run) {
  // Flushing before fd 2 is redirected keeps output buffered earlier from landing in the capture.
  std::fflush(stderr);
  char path[] = "/tmp/resource_report_err.XXXXXX";
  const int capture = mkstemp(path);
  // The original standard error is kept in saved so it can be restored after run.
  const int saved = dup(2);
  dup2(capture, 2);
  run();
  // This second flush must come before the restore, or lines run left in the stdio buffer would
  // reach the real terminal instead of the file.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(capture);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // The temporary file is removed only after it has been read back, so every call leaves nothing
  // behind in /tmp.
  unlink(path);
  return text.str();
}

void Write(const std::string& path, const Bytes& bytes) {
  // The stream is a temporary, so the file is closed and complete before Write returns; an
  // existing file of the same name is overwritten.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A legal progressive JPEG of `scans` scans or up to five more: each
// coefficient band of each component in a scan of its own, first to one bit
// less, then refined.
Bytes ManyScanJpeg(int scans) {
  std::vector<jpeg_scan_info> script;
  // Each entry is {components in scan, component indices, Ss, Se, Ah, Al}. These first two scans
  // are the DC of all three components, first to Al=1 and then refined with Ah=1, Al=0.
  script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 1});
  script.push_back({3, {0, 1, 2, 0}, 0, 0, 1, 0});
  // Each band k adds six scans, and the check runs only between bands, so the total overshoots by
  // at most five. For 300: after k=49 there are 2+294=296 scans, and k=50 brings it to 302.
  for (int k = 1; k < 64 && static_cast<int>(script.size()) < scans; ++k) {
    for (int c = 0; c < 3; ++c) script.push_back({1, {c, 0, 0, 0}, k, k, 0, 1});
    for (int c = 0; c < 3; ++c) script.push_back({1, {c, 0, 0, 0}, k, k, 1, 0});
  }
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = 16;
  cinfo.image_height = 8;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // jpeg_set_defaults resets scan_info, so the custom script is set only after this call.
  jpeg_set_defaults(&cinfo);
  // A script may stop before the last bands: they are then zero.
  cinfo.scan_info = script.data();
  cinfo.num_scans = static_cast<int>(script.size());
  jpeg_start_compress(&cinfo, TRUE);
  // Every row is the same uniform grey of 120, so the content is trivial and only the scan count
  // matters.
  std::vector<JSAMPLE> row(16 * 3, 120);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The library's output buffer is copied into a Bytes and then freed here.
  Bytes out(buffer, buffer + size);
  free(buffer);
  return out;
}

class ResourceReportTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/resource_report.XXXXXX";
    // mkdtemp fills in pattern, so mDir below is the unique folder it created.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mDir = pattern;
    // Res/ is made inside the temporary folder and made the resource root, so failure lines name
    // mRoot followed by the file.
    mRoot = mDir + "/Res/";
    mkdir(mRoot.c_str(), 0755);
    KFileSystem::GetInstance()->SetResourceRoot(mRoot);
  }
  void TearDown() override {
    KFileSystem::GetInstance()->DetachZip();
    // The root goes back to "Res/", the same root the archive test sets before it attaches its
    // zip.
    KFileSystem::GetInstance()->SetResourceRoot("Res/");
    KRenderer::Destroy();
    KFileSystem::Destroy();
    // The whole temporary folder is removed, including the sparse huge.jpg and every nN.* file.
    std::system(("rm -rf " + mDir).c_str());
  }
  std::string mDir, mRoot;
};

TEST_F(ResourceReportTest, EachFailureGivesOneLineNamingTheFileAndTheReason) {
  std::vector<uint8_t> wide(1024 * 4 * 4, 0xFF);
  // At 1024 pixels wide, this picture is over the 512-pixel side limit named in its expected
  // reason.
  Write(mRoot + "wide.png", EncodeRgbaPng(1024, 4, wide.data()));
  std::vector<uint8_t> small(4 * 4 * 4, 0x80);
  Bytes cut = EncodeRgbaPng(4, 4, small.data());
  // Halving the encoded PNG cuts off its later data, so it decodes as damaged.
  cut.resize(cut.size() / 2);
  Write(mRoot + "cut.png", cut);
  Write(mRoot + "words.png", Text("not a picture at all"));
  Write(mRoot + "words.jpg", Text("not a picture at all"));
  Write(mRoot + "words.gif", Text("not a picture at all"));
  // A folder named like a picture; its expected reason is the under-2-GiB file check.
  mkdir((mRoot + "folder.png").c_str(), 0755);
  // Legal files past a limit of the loaders, or of a kind they do not take.
  Write(mRoot + "scans.jpg", ManyScanJpeg(300));
  GifPicture many;
  many.width = many.height = 1;
  many.globalTable = {0, 0, 0, 255, 255, 255};
  // That makes 1025 images, one over the 1024 limit.
  many.images.assign(1025, GifImage{0, 0, 1, 1, false, -1, {}, {1}});
  Write(mRoot + "many.gif", EncodeGif(many));
  JpegPicture jpeg;
  jpeg.width = 8;
  jpeg.height = 8;
  // One component makes this a greyscale JPEG.
  jpeg.components = 1;
  jpeg.samples.assign(64, 90);
  Write(mRoot + "grey.jpg", EncodeJpeg(jpeg));
  jpeg.components = 3;
  // With JFIF turned off and three components, this file carries no JFIF marker.
  jpeg.jfif = false;
  jpeg.samples.assign(64 * 3, 90);
  Write(mRoot + "exif.jpg", EncodeJpeg(jpeg));
  // A member far larger than the heap (sparse: it takes no room on disk).
  const int huge = open((mRoot + "huge.jpg").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(huge, 0);
  // 1L << 30 is 1073741824, the byte count the expected huge.jpg line quotes.
  ASSERT_EQ(ftruncate(huge, 1L << 30), 0);
  close(huge);
  Write(mRoot + "plain.fnt", Text("just some text\n"));
  Write(mRoot + "empty.fnt", Bytes());

  KRenderer* renderer = KRenderer::GetInstance();
  struct Case {
    const char* name;
    bool font;
    const char* reason;
  };
  const Case cases[] = {
      {"missing.png", false, "No such file or directory"},
      {"folder.png", false, "not a file of under 2 GiB"},  // a folder seeks to no end
      {"../outside.png", false, "the name leaves the resource folder"},
      {"wide.png", false, "refused as too large (a picture may be at most 512 pixels a side)"},
      {"cut.png", false, "damaged, or not a picture the engine reads (PNG, JPEG, GIF)"},
      {"words.png", false, "damaged, or not a picture the engine reads (PNG, JPEG, GIF)"},
      {"words.jpg", false, "damaged, or not a picture the engine reads (PNG, JPEG, GIF)"},
      {"words.gif", false, "damaged, or not a picture the engine reads (PNG, JPEG, GIF)"},
      {"scans.jpg", false, "a progressive JPEG of more than 256 scans"},
      {"many.gif", false, "a GIF of more than 1024 images"},
      {"grey.jpg", false, "greyscale JPEG is not supported"},
      {"exif.jpg", false, "a JPEG without the JFIF marker (Exif or Adobe) is not supported"},
      {"huge.jpg", false, "its data needs 1073741824 bytes, more than the heap has"},
      {"missing.fnt", true, "No such file or directory"},
      {"plain.fnt", true, "not a font description (its first line is not [HGEFONT])"},
      {"empty.fnt", true, "cannot be read, or empty"},
  };
  for (const Case& c : cases) {
    auto load = [&] {
      if (c.font) {
        // The font is built and destroyed inside this scope, so any report comes from its
        // constructor.
        KBitmapFont font(c.name);
      } else {
        EXPECT_EQ(renderer->LoadTexture(c.name, TEXTURE_VIDEO_MEMORY), nullptr) << c.name;
      }
    };
    // Each case is loaded twice. The first load must print exactly one line, "cannot load
    // <root><name>: <reason>", and the second must print nothing.
    const std::string first = StandardError(load);
    EXPECT_EQ(first, "cannot load " + mRoot + c.name + ": " + c.reason + "\n") << c.name;
    EXPECT_EQ(StandardError(load), "") << c.name << ": said once only";
  }
}

// A picture the heap runs out for at any of its allocations says so; the
// reason is never that the file is damaged.
TEST_F(ResourceReportTest, APictureWithoutMemorySaysSoNotDamaged) {
  std::vector<uint8_t> rgba(16 * 8 * 4);
  // i*5 wraps modulo 256, giving varied pixel bytes rather than a flat colour.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 5);
  JpegPicture jpeg;
  jpeg.width = 16;
  jpeg.height = 8;
  jpeg.samples.assign(16 * 8 * 3, 90);
  GifPicture gif;
  gif.width = 8;
  gif.height = 4;
  gif.globalTable = {0, 0, 0, 255, 255, 255};
  gif.images = {GifImage{0, 0, 8, 4, false, -1, {}, std::vector<uint8_t>(32, 1)}};
  struct Kind {
    const char* extension;
    Bytes file;
  } kinds[] = {{"png", EncodeRgbaPng(16, 8, rgba.data())}, {"jpg", EncodeJpeg(jpeg)}, {"gif", EncodeGif(gif)}};
  KRenderer* renderer = KRenderer::GetInstance();
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.extension);
    const std::string counted = std::string("counted.") + kind.extension;
    Write(mRoot + counted, kind.file);
    // This first load is done with no allocation set to fail, and its count from
    // HeapAllocationsCounted sets how far the loop below goes.
    HeapFailAllocation(ULONG_MAX, false);
    KTexture* texture = renderer->LoadTexture(counted.c_str(), TEXTURE_MAIN_MEMORY);
    HeapFailAllocation(0, false);
    // The unhindered load must succeed, or the count would not describe a full load.
    ASSERT_NE(texture, nullptr);
    delete texture;
    const unsigned long allocations = HeapAllocationsCounted();
    int refused = 0;
    // n runs from 1 up to the counted total, and each n is passed in turn to HeapFailAllocation
    // before a load.
    for (unsigned long n = 1; n <= allocations; ++n) {
      // A name of its own each time: a file's failure is said once.
      const std::string name = "n" + std::to_string(n) + "." + kind.extension;
      Write(mRoot + name, kind.file);
      const std::string said = StandardError([&] {
        HeapFailAllocation(n, true);
        texture = renderer->LoadTexture(name.c_str(), TEXTURE_MAIN_MEMORY);
        HeapFailAllocation(0, false);
      });
      delete texture;
      // A load that still returns a texture is not checked; only refused loads must mention
      // memory.
      if (texture) continue;
      ++refused;
      EXPECT_NE(said.find("memory"), std::string::npos) << "allocation " << n << ": " << said;
      EXPECT_EQ(said.find("damaged"), std::string::npos) << "allocation " << n << ": " << said;
    }
    // At least one of the failed allocations must lead to a refusal, or the test would check
    // nothing.
    EXPECT_GT(refused, 0);
  }
}

TEST_F(ResourceReportTest, AMissingResourceFolderSaysWhereItLookedOnce) {
  // The root points at a folder that was never created inside mDir.
  KFileSystem::GetInstance()->SetResourceRoot(mDir + "/NoRes/");
  const std::string said = StandardError([] {
    KRenderer* renderer = KRenderer::GetInstance();
    EXPECT_EQ(renderer->LoadTexture("a.png", TEXTURE_VIDEO_MEMORY), nullptr);
    EXPECT_EQ(renderer->LoadTexture("b.gif", TEXTURE_VIDEO_MEMORY), nullptr);
    KBitmapFont font("c.fnt");
  });
  // Two pictures and a font all fail, yet the output is exactly one line naming the folder looked
  // for.
  EXPECT_EQ(said, "no resource folder: looked for " + mDir + "/NoRes/\n");
}

TEST_F(ResourceReportTest, AMemberMissingFromTheArchiveNamesTheArchive) {
  const std::string zip = mDir + "/pack.zip";
  // The archive holds only Res/here.txt, so gone.png is absent from it.
  ASSERT_TRUE(WriteZip(zip, {{"Res/here.txt", Text("hello"), 8, nullptr}}));
  KFileSystem* files = KFileSystem::GetInstance();
  // The relative root "Res/" matches the prefix of the archive's entries.
  files->SetResourceRoot("Res/");
  ASSERT_TRUE(files->AttachZip(zip, nullptr));
  const std::string said = StandardError([] {
    EXPECT_EQ(KRenderer::GetInstance()->LoadTexture("gone.png", TEXTURE_VIDEO_MEMORY), nullptr);
  });
  // The reason names the archive path and gives the file as Res/gone.png, with no temporary-folder
  // prefix.
  EXPECT_EQ(said, "cannot load Res/gone.png: not in the archive " + zip +
                      ", or its entry is damaged\n");
}

}  // namespace
