// KFileSystem over a resource folder and over zip archives made in the test.
// Each test runs in a fresh temporary folder (the working directory, so the
// default root "Res/" points into it) with a fresh file system.
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/files/KFileSystem.h"
#include "tests/files/zip_fixtures.h"
#include "tests/images/image_fixtures.h"

namespace {

Bytes Pattern(size_t size, unsigned seed) {
  Bytes bytes(size);
  unsigned state = seed;
  for (uint8_t& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

struct ReadResult {
  Bytes bytes;
  bool failed = false;  // some read returned a negative code
};

// Reads the open file to its end in pieces of `piece` bytes.
ReadResult ReadToEnd(KFileSystem* files, int piece) {
  ReadResult result;
  std::vector<uint8_t> buffer(piece);
  for (;;) {
    const int got = files->ReadFile(buffer.data(), piece);
    if (got < 0) {
      result.failed = true;
      break;
    }
    if (got == 0) break;
    EXPECT_LE(got, piece);
    result.bytes.insert(result.bytes.end(), buffer.begin(), buffer.begin() + got);
  }
  return result;
}

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    mSavedCwd = cwd;
    ASSERT_EQ(chdir(mFolder.Path().c_str()), 0);
    mFiles = KFileSystem::GetInstance();
  }
  void TearDown() override {
    KFileSystem::Destroy();
    ASSERT_EQ(chdir(mSavedCwd.c_str()), 0);
  }

  TempFolder mFolder;
  std::string mSavedCwd;
  KFileSystem* mFiles = nullptr;
};

TEST_F(FileSystemTest, FolderFileIsReadFromItsFirstByte) {
  const Bytes wav = Pattern(40, 1);
  mFolder.Write("Res/die1.wav", wav);
  ASSERT_TRUE(mFiles->OpenFile("die1.wav"));
  EXPECT_EQ(mFiles->GetFileSize(), 40);
  uint8_t first[10];
  ASSERT_EQ(mFiles->ReadFile(first, 10), 10);
  EXPECT_EQ(Bytes(first, first + 10), Bytes(wav.begin(), wav.begin() + 10));
  const ReadResult rest = ReadToEnd(mFiles, 64);
  EXPECT_FALSE(rest.failed);
  EXPECT_EQ(rest.bytes, Bytes(wav.begin() + 10, wav.end()));
  mFiles->CloseFile();
  mFiles->CloseFile();  // a second close does nothing
}

// The folders of a name that makes "Res/" + name `pathBytes` long: twenty
// of 200 characters, then the file's own name.
std::string LongNameFolders() {
  std::string folders;
  for (int i = 0; i < 20; ++i) folders += std::string(200, char('a' + i)) + "/";
  return folders;
}
std::string LongName(size_t pathBytes) {
  const std::string folders = LongNameFolders();
  return folders + std::string(pathBytes - 4 - folders.size(), 'f');
}

TEST_F(FileSystemTest, FolderNamesStayUnderTheRoot) {
  mFolder.Write("Res/empty.bin", {});
  mFolder.Write("Res/sub/deep.bin", Pattern(5, 2));
  mFolder.Write("Res/..name.bin", Pattern(3, 3));
  mFolder.Write("outside.bin", Pattern(7, 4));
  mFolder.Write("Res/die1.wav", Pattern(9, 5));
  // A path of 4095 bytes, the longest the system takes, made relative to the
  // working folder (the temporary folder's own path would make it longer).
  const std::string longest = LongName(4095), tooLong = LongName(4096);
  std::filesystem::create_directories("Res/" + LongNameFolders());
  std::ofstream("Res/" + longest, std::ios::binary) << "12345678";
  struct Case {
    std::string name;
    bool opens;
    int size;
  };
  const Case cases[] = {
      {"absent.wav", false, 0},     {"empty.bin", true, 0},          {"sub/deep.bin", true, 5},
      {"..name.bin", true, 3},      {"../outside.bin", false, 0},    {"sub/../die1.wav", false, 0},
      {"sub\\..\\die1.wav", false, 0}, {"..", false, 0},             {"/etc/passwd", false, 0},
      {longest, true, 8},           {tooLong, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size() > 40 ? std::to_string(c.name.size()) + " bytes" : c.name);
    EXPECT_EQ(mFiles->OpenFile(c.name.c_str()), c.opens);
    if (c.opens) {
      EXPECT_EQ(mFiles->GetFileSize(), c.size);
      EXPECT_EQ(ReadToEnd(mFiles, 16).bytes.size(), static_cast<size_t>(c.size));
      mFiles->CloseFile();
    } else {
      mFiles->CloseFile();  // harmless after a failed open
    }
  }
  // Removed here, a level at a time: the temporary folder's removal works
  // with whole paths, which would be too long.
  std::remove(("Res/" + longest).c_str());
  for (std::string folders = LongNameFolders(); !folders.empty();) {
    EXPECT_EQ(rmdir(("Res/" + folders).c_str()), 0) << folders.size();
    folders.resize(folders.size() - 201);
  }
}

TEST_F(FileSystemTest, ChangedRootIsPutBeforeEveryName) {
  mFolder.Write("Assets/x.bin", Pattern(4, 6));
  mFiles->SetResourceRoot(mFolder.Path() + "/Assets/");
  ASSERT_TRUE(mFiles->OpenFile("x.bin"));
  EXPECT_EQ(mFiles->GetFileSize(), 4);
  mFiles->CloseFile();
  EXPECT_FALSE(mFiles->OpenFile("Res/x.bin"));
}

// The archive's members are found through an index of their names; it must
// find exactly the member minizip's own case-insensitive search finds, for
// names that differ only in case, separator, a byte past a to z, length at
// minizip's limit, and members that share a name.
TEST_F(FileSystemTest, ArchiveFindsTheMemberMinizipsOwnSearchFinds) {
  const std::string name255 = "Res/" + std::string(251, 'n');
  const std::string name256 = "Res/" + std::string(252, 'n');
  std::vector<ZipMember> members = {
      {"Res/dup.txt", Pattern(10, 1)},       {"RES/DUP.TXT", Pattern(11, 2)},   // the first wins
      {"Res/sub/a.bin", Pattern(12, 3)},     {"Res/sub\\b.bin", Pattern(13, 4)},
      {"Res/\xC3\xA9t\xC3\xA9.png", Pattern(14, 5)}, {"Res/[x].bin", Pattern(15, 6)},
      {"Res/{x}.bin", Pattern(16, 7)},       {name255, Pattern(17, 8)},         {name256, Pattern(18, 9)},
  };
  // Enough members that the index's table is many times its first size.
  for (int i = 0; i < 300; ++i) members.push_back({"Res/many/m" + std::to_string(i) + ".dat", Pattern(8, 100 + i), 0});
  const std::string zip = mFolder.Path() + "/names.zip";
  ASSERT_TRUE(WriteZip(zip, members));

  const char* const names[] = {
      "dup.txt", "DuP.tXt", "sub/a.bin", "SUB/A.BIN", "sub\\a.bin", "sub/b.bin", "sub\\b.bin", "SUB\\B.BIN",
      "\xC3\xA9t\xC3\xA9.png", "\xC3\x89T\xC3\x89.PNG", "\xC3\xA9T\xC3\xA9.PNG", "[x].bin", "{x}.bin",
      "{X}.BIN", "[X].BIN", "many/m0.dat", "MANY/M299.DAT", "many/m300.dat", "many", "many/", "",
  };
  std::vector<std::string> lookups(std::begin(names), std::end(names));
  lookups.push_back(name255.substr(4));
  lookups.push_back(name256.substr(4));

  unzFile reference = unzOpen(zip.c_str());
  ASSERT_NE(reference, nullptr);
  ASSERT_TRUE(mFiles->AttachZip(zip, nullptr));
  for (const std::string& name : lookups) {
    SCOPED_TRACE(name.size() > 40 ? std::to_string(name.size()) + " bytes" : name);
    Bytes expected;
    const bool exists = unzLocateFile(reference, ("Res/" + name).c_str(), 2) == UNZ_OK;
    if (exists) {
      ASSERT_EQ(unzOpenCurrentFile(reference), UNZ_OK);
      uint8_t buffer[64];
      for (int got; (got = unzReadCurrentFile(reference, buffer, sizeof buffer)) > 0;)
        expected.insert(expected.end(), buffer, buffer + got);
      unzCloseCurrentFile(reference);
    }
    ASSERT_EQ(mFiles->OpenFile(name), exists);
    if (!exists) continue;
    const ReadResult read = ReadToEnd(mFiles, 64);
    EXPECT_FALSE(read.failed);
    EXPECT_EQ(read.bytes, expected);
    mFiles->CloseFile();
  }
  unzClose(reference);
  // The rows that show the rules, so a change of minizip's search is noticed too.
  ASSERT_TRUE(mFiles->OpenFile("dUp.TxT"));
  EXPECT_EQ(ReadToEnd(mFiles, 64).bytes, Pattern(10, 1)) << "the first member of a name wins";
  EXPECT_FALSE(mFiles->OpenFile("sub/b.bin")) << "a backslash is not a slash";
  EXPECT_TRUE(mFiles->OpenFile(name255.substr(4)));
  EXPECT_FALSE(mFiles->OpenFile(name256.substr(4)));
}

// The archive of the zip tests, beside a folder that holds one file of its own.
class ZipTest : public FileSystemTest {
 protected:
  void SetUp() override {
    FileSystemTest::SetUp();
    mWeee = Pattern(3000, 10);
    mStored = Pattern(600, 11);
    mSecret = Pattern(5000, 12);
    mSecretStored = Pattern(700, 13);
    mFolder.Write("Res/folder_only.txt", Pattern(12, 14));
    mZip = mFolder.Path() + "/resources.zip";
    ASSERT_TRUE(WriteZip(mZip, {
                                   {"RES/WEEE.WAV", mWeee, 8},
                                   {"Res/sub/Stored.bin", mStored, 0},
                                   {"Res/secret.bin", mSecret, 8, "pass"},
                                   {"Res/secret_stored.bin", mSecretStored, 0, "pass"},
                                   {"Res/empty.bin", {}, 0},
                                   {"Res/lzma.bin", Pattern(50, 15), 14},
                               }));
  }

  std::string mZip;
  Bytes mWeee, mStored, mSecret, mSecretStored;
};

TEST_F(ZipTest, MembersAreFoundWithoutRegardToCaseAndOnlyInTheArchive) {
  ASSERT_TRUE(mFiles->AttachZip(mZip, nullptr));
  struct Case {
    const char* name;
    const Bytes* content;  // null: not found
  };
  const Bytes empty;
  const Case cases[] = {
      {"weee.wav", &mWeee},        {"WeEe.WaV", &mWeee},    {"SUB/stored.BIN", &mStored},
      {"empty.bin", &empty},       {"folder_only.txt", nullptr}, {"sub", nullptr},
      {"weee.wav.x", nullptr},     {"weee.wa", nullptr},    {"eee.wav", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(mFiles->OpenFile(c.name), c.content != nullptr);
    if (!c.content) continue;
    EXPECT_EQ(mFiles->GetFileSize(), static_cast<int>(c.content->size()));
    const ReadResult read = ReadToEnd(mFiles, 1000);
    EXPECT_FALSE(read.failed);
    EXPECT_EQ(read.bytes, *c.content);
    mFiles->CloseFile();
  }
}

TEST_F(ZipTest, CloseLeavesTheMemberOpenUntilTheNextOpen) {
  ASSERT_TRUE(mFiles->AttachZip(mZip, nullptr));
  ASSERT_TRUE(mFiles->OpenFile("weee.wav"));
  uint8_t piece[100];
  ASSERT_EQ(mFiles->ReadFile(piece, 100), 100);
  mFiles->CloseFile();
  ASSERT_EQ(mFiles->ReadFile(piece, 100), 100);
  EXPECT_EQ(Bytes(piece, piece + 100), Bytes(mWeee.begin() + 100, mWeee.begin() + 200));

  ASSERT_TRUE(mFiles->OpenFile("sub/stored.bin"));
  ASSERT_EQ(mFiles->ReadFile(piece, 100), 100);
  EXPECT_EQ(Bytes(piece, piece + 100), Bytes(mStored.begin(), mStored.begin() + 100));

  // A failed open leaves nothing readable behind.
  EXPECT_FALSE(mFiles->OpenFile("absent.bin"));
  EXPECT_LT(mFiles->ReadFile(piece, 100), 0);
}

TEST_F(ZipTest, PasswordMembersReadBackOnlyWithTheRightPassword) {
  struct Case {
    const char* member;
    const char* password;
    int piece;
    bool readable;
  };
  const Case cases[] = {
      {"secret.bin", "pass", 5000, true},          {"secret.bin", "pass", 7, true},
      {"secret_stored.bin", "pass", 700, true},    {"secret_stored.bin", "pass", 64, true},
      {"secret.bin", "wrong", 5000, false},        {"secret.bin", "wrong", 7, false},
      {"secret_stored.bin", "wrong", 700, false},  {"secret_stored.bin", "wrong", 64, false},
      {"secret.bin", nullptr, 5000, false},        {"secret_stored.bin", nullptr, 700, false},
      // Members without encryption ignore the password.
      {"weee.wav", "pass", 3000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " with " + (c.password ? c.password : "no password") + ", pieces of " +
                 std::to_string(c.piece));
    ASSERT_TRUE(mFiles->AttachZip(mZip, c.password));
    ASSERT_TRUE(mFiles->OpenFile(c.member));
    const int size = mFiles->GetFileSize();
    const ReadResult read = ReadToEnd(mFiles, c.piece);
    EXPECT_LE(read.bytes.size(), static_cast<size_t>(size));
    if (c.readable) {
      EXPECT_FALSE(read.failed);
      const Bytes& want = std::string(c.member) == "secret.bin" ? mSecret
                          : std::string(c.member) == "weee.wav" ? mWeee
                                                                : mSecretStored;
      EXPECT_EQ(read.bytes, want);
    } else {
      EXPECT_TRUE(read.failed) << "wrong bytes must not read as a success";
    }
    mFiles->DetachZip();
  }
}

TEST_F(ZipTest, DamagedOrUnreadableMembersFailAndTheRestStillRead) {
  Bytes archive = ReadWholeFile(mZip);
  const auto at = std::search(archive.begin(), archive.end(), mStored.begin() + 200, mStored.begin() + 216);
  ASSERT_NE(at, archive.end());
  *at ^= 0x01;
  const std::string damaged = mFolder.Write("damaged.zip", archive);

  ASSERT_TRUE(mFiles->AttachZip(damaged, nullptr));
  ASSERT_TRUE(mFiles->OpenFile("sub/stored.bin"));
  EXPECT_TRUE(ReadToEnd(mFiles, 4096).failed);
  // A compression method the library does not know cannot be opened.
  EXPECT_FALSE(mFiles->OpenFile("lzma.bin"));
  ASSERT_TRUE(mFiles->OpenFile("weee.wav"));
  EXPECT_EQ(ReadToEnd(mFiles, 4096).bytes, mWeee);
}

TEST_F(ZipTest, FailedAttachAndDetachLeaveTheFolderInUse) {
  EXPECT_FALSE(mFiles->AttachZip(mFolder.Path() + "/missing.zip", nullptr));
  EXPECT_TRUE(mFiles->OpenFile("folder_only.txt"));
  mFiles->CloseFile();

  ASSERT_TRUE(mFiles->AttachZip(mZip, nullptr));
  EXPECT_FALSE(mFiles->OpenFile("folder_only.txt"));
  // A second attach that fails releases the first archive: back to the folder.
  EXPECT_FALSE(mFiles->AttachZip(mFolder.Path() + "/Res/folder_only.txt", nullptr));
  EXPECT_TRUE(mFiles->OpenFile("folder_only.txt"));
  mFiles->CloseFile();
  EXPECT_FALSE(mFiles->OpenFile("weee.wav"));

  ASSERT_TRUE(mFiles->AttachZip(mZip, nullptr));
  ASSERT_TRUE(mFiles->OpenFile("weee.wav"));
  mFiles->DetachZip();
  EXPECT_TRUE(mFiles->OpenFile("folder_only.txt"));
  mFiles->CloseFile();
  mFiles->DetachZip();  // nothing attached: nothing changes
  EXPECT_TRUE(mFiles->OpenFile("folder_only.txt"));
  mFiles->CloseFile();
}

TEST_F(ZipTest, NegativeCountsAreRefusedInBothModes) {
  mFolder.Write("Res/die1.wav", Pattern(40, 1));
  uint8_t buffer[16];
  ASSERT_TRUE(mFiles->OpenFile("die1.wav"));
  EXPECT_LT(mFiles->ReadFile(buffer, -1), 0);
  mFiles->CloseFile();
  ASSERT_TRUE(mFiles->AttachZip(mZip, nullptr));
  ASSERT_TRUE(mFiles->OpenFile("weee.wav"));
  EXPECT_LT(mFiles->ReadFile(buffer, -1), 0);
  EXPECT_EQ(mFiles->ReadFile(buffer, 16), 16) << "the member is still read from its start";
  EXPECT_EQ(Bytes(buffer, buffer + 16), Bytes(mWeee.begin(), mWeee.begin() + 16));
}

}  // namespace
