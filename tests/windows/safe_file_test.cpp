// Safe writes on Windows (platform/host/os/windows_safe_file.cpp): one table
// of targets, each written through SafeFile, with what must follow: the new
// bytes in place, or a refusal that names the file and its reason with the old
// bytes untouched; never a temporary file left behind. Folders and names with
// letters outside ASCII go through the wide calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/os/os.h"
#include "platform/host/os/windows_text.h"
#include "platform/host/safe_file.h"

namespace {

using host::os::Wide;

// Returns "<missing>" when the file cannot be opened, so a comparison with expected bytes fails
// visibly. Sharing read and write lets it read a file that mLock still holds open.
std::string ReadAll(const std::string& path) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char buffer[256];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

// CREATE_ALWAYS creates or truncates the file, so the old bytes are exactly the string given.
void WriteAll(const std::string& path, const std::string& bytes) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// Returns entry names in UTF-8, without . and .., and returns an empty list when the folder cannot
// be searched.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  const HANDLE find = FindFirstFileW(Wide(folder + "/*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = host::os::Utf8(entry.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return names;
}

// The state the target is put in before the safe write is tried.
enum class Before { NONE, FILE, READ_ONLY, LOCKED, FOLDER };

struct Case {
  const char* what;
  const char* folder;  // below the test's own folder
  const char* name;
  Before before;
  bool written;
  const char* reason;  // in the message of a refusal
};

// The first four rows must be written. The last three must be refused with the given reason in the
// error.
const Case CASES[] = {
    {"a new file", "plain", "score.bin", Before::NONE, true, ""},
    {"a file replaced", "plain", "score.bin", Before::FILE, true, ""},
    {"a new file in a folder named outside ASCII", "Spiele/W\xC3\xBCmblez \xE2\x98\x85", "score.bin",
     Before::NONE, true, ""},
    {"a file named outside ASCII replaced", "Spiele/W\xC3\xBCmblez \xE2\x98\x85", "r\xC3\xA9sum\xC3\xA9.ini",
     Before::FILE, true, ""},
    {"a read-only file", "plain", "score.bin", Before::READ_ONLY, false, "read-only"},
    {"a file another program holds open", "plain", "score.bin", Before::LOCKED, false, "in use"},
    {"a folder in the file's place", "plain", "screenshots", Before::FOLDER, false, "not a regular file"},
};

class SafeFileWindowsTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    // The process id keeps concurrent test processes apart. Every case in one process shares this
    // root, and TearDown leaves the root itself in place.
    mRoot = host::os::PathFromSystem(temp) + "safe-file-test-" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(host::os::MakeFolder(mRoot));
  }
  // mMade holds the newest entries first, so the target goes before its folders and inner folders
  // before outer ones.
  void TearDown() override {
    if (mLock != INVALID_HANDLE_VALUE) CloseHandle(mLock);
    for (const std::string& path : mMade) {
      // Clearing attributes first lets a read-only target be deleted.
      SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
      // DeleteFileW fails on a folder, so the fallback removes both the created folders and the
      // FOLDER case's target.
      if (!DeleteFileW(Wide(path).c_str())) RemoveDirectoryW(Wide(path).c_str());
    }
  }
  // Makes each level of below in turn. For example, "a/b" creates mRoot/a and then mRoot/a/b, and
  // adds both to the front of mMade.
  std::string Folder(const std::string& below) {
    std::string folder = mRoot;
    for (std::size_t start = 0; start <= below.size();) {
      std::size_t slash = below.find('/', start);
      if (slash == std::string::npos) slash = below.size();
      folder += "/" + below.substr(start, slash - start);
      EXPECT_TRUE(host::os::MakeFolder(folder)) << folder;
      mMade.insert(mMade.begin(), folder);
      start = slash + 1;
    }
    return folder;
  }

  std::string mRoot;
  std::vector<std::string> mMade;  // removed in this order
  HANDLE mLock = INVALID_HANDLE_VALUE;
};

// For each row, the test prepares the target, tries the safe write, checks the result and the
// file's bytes, and then checks that the folder holds only the target's name.
TEST_P(SafeFileWindowsTest, ReplacesWholeOrReportsAndKeeps) {
  const Case& c = GetParam();
  const std::string folder = Folder(c.folder);
  const std::string target = folder + "/" + c.name;
  // Added last to the front of mMade, so the target is removed before any folder that holds it.
  mMade.insert(mMade.begin(), target);
  const std::string old = "the bytes that were there";
  switch (c.before) {
    case Before::NONE:
      break;
    case Before::FILE:
      WriteAll(target, old);
      break;
    case Before::READ_ONLY:
      WriteAll(target, old);
      ASSERT_TRUE(SetFileAttributesW(Wide(target).c_str(), FILE_ATTRIBUTE_READONLY));
      break;
    case Before::LOCKED:
      WriteAll(target, old);
      // Another program reading the file and sharing it for reading only.
      mLock = CreateFileW(Wide(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(mLock, INVALID_HANDLE_VALUE);
      break;
    case Before::FOLDER:
      ASSERT_TRUE(host::os::MakeFolder(target));
      break;
  }

  // The explicit length of 38 keeps the embedded NUL and everything after it. Construction from
  // the bare literal would stop at the NUL.
  const std::string bytes = std::string("new bytes \0 with a NUL and a\r\nline end", 38);
  std::string error;
  const bool written = host::WriteFileSafely(target, bytes.data(), bytes.size(), &error);

  EXPECT_EQ(written, c.written) << c.what << ": " << error;
  if (c.written) {
    EXPECT_EQ(ReadAll(target), bytes) << c.what;
  } else {
    // A refusal must name the full target path as well as the reason text.
    EXPECT_NE(error.find(target), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    // A folder in the target's place has no old bytes to compare.
    if (c.before != Before::FOLDER) {
      EXPECT_EQ(ReadAll(target), old) << c.what;
    }
  }
  // The handle is closed before the folder is listed and then reset, so TearDown does not close it
  // a second time.
  if (mLock != INVALID_HANDLE_VALUE) CloseHandle(mLock);
  mLock = INVALID_HANDLE_VALUE;
  // The folder must hold exactly the target's name, so any leftover temporary file fails the case.
  // In the FOLDER case, the folder standing in the target's place is that name.
  EXPECT_EQ(NamesIn(folder), std::vector<std::string>{c.name}) << c.what << ": no temporary file stays";
}

// Runs one instance of the test for each row of CASES.
INSTANTIATE_TEST_SUITE_P(Targets, SafeFileWindowsTest, ::testing::ValuesIn(CASES));

// A write abandoned half-way leaves the target as it was and no file of its own.
TEST(SafeFileWindows, AbandonedWriteLeavesTheTarget) {
  // Uses its own folder outside the fixture, removed by hand at the end.
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::string folder = host::os::PathFromSystem(temp) + "safe-file-abandon-" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(host::os::MakeFolder(folder));
  const std::string target = folder + "/volume.ini";
  WriteAll(target, "volume = 40\n");
  {
    // The block ends without any call that completes the write, so the object is destroyed
    // mid-write. The checks below require the target and the folder to be as they were.
    host::SafeFile file;
    std::string error;
    ASSERT_TRUE(file.Begin(target, &error)) << error;
    ASSERT_TRUE(file.Write("volume = 9", 10));
  }
  EXPECT_EQ(ReadAll(target), "volume = 40\n");
  EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"volume.ini"});
  DeleteFileW(Wide(target).c_str());
  RemoveDirectoryW(Wide(folder).c_str());
}

}  // namespace
