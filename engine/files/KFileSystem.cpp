// The resource file system: folder files through the system's file calls,
// archive members through minizip's unzip interface.
//
// Archive members are looked up without regard to the case of a to z (minizip
// case mode 2), through an index of their names made when the archive is
// attached (zip_index.h). Enciphered members are read raw and deciphered here
// (zip_cipher_stream.h). Every member's bytes are summed (CRC-32) while they
// are read and checked against the archive's record by the read that
// delivers the last byte: damaged data, a member shorter than recorded or a
// wrong password that slipped past the cipher's one-byte check make that
// read fail instead of handing out wrong bytes as a success.
#include "engine/files/KFileSystem.h"

#include "engine/files/resource_report.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/files/zip_cipher_stream.h"
#include "engine/files/zip_index.h"
#include "platform/io.h"

namespace {

// minizip's case mode for unzLocateFile: compare a-z without regard to case.
constexpr int ZIP_CASE_INSENSITIVE = 2;
// General-purpose flags of a member: enciphered; sizes and CRC after the data.
constexpr unsigned long ZIP_FLAG_ENCIPHERED = 0x1;
constexpr unsigned long ZIP_FLAG_DATA_DESCRIPTOR = 0x8;
constexpr int ZIP_NAME_BYTES = 256;
constexpr int FOLDER_READ_ERROR = -1;
// The longest resource path, root included. It is formed on the stack: an
// open must not fail (or throw) because the heap is exhausted.
constexpr std::size_t MAX_PATH_BYTES = 4096;

// A resource name names something under the root: not an absolute path and
// without a ".." part, so that a name taken from a data file (a font's
// picture, say) cannot reach files outside the resources.
bool StaysUnderRoot(const char* name) {
  if (name[0] == '/' || name[0] == '\\') return false;
  for (const char* part = name;;) {
    const std::size_t length = std::strcspn(part, "/\\");
    if (length == 2 && part[0] == '.' && part[1] == '.') return false;
    if (part[length] == '\0') return true;
    part += length + 1;
  }
}

}  // namespace

KFileSystem* KFileSystem::sInstance = nullptr;

KFileSystem::KFileSystem() = default;

KFileSystem::~KFileSystem() {
  ReleaseZip();
  CloseFolderFile();
  delete mCipher;
  delete mZipIndex;
}

KFileSystem* KFileSystem::GetInstance() {
  if (!sInstance) sInstance = new (std::nothrow) KFileSystem();
  return sInstance;
}

void KFileSystem::Destroy() {
  delete sInstance;
  sInstance = nullptr;
}

void KFileSystem::SetResourceRoot(const std::string& root) {
  try {
    mResourceRoot = root;
  } catch (const std::bad_alloc&) {
    // The heap is exhausted: the root stays as it was.
  }
}

bool KFileSystem::AttachZip(const std::string& path, const char* password) {
  ReleaseZip();
  try {
    mZipPath = path;
  } catch (const std::bad_alloc&) {
    return false;  // the heap is exhausted: the archive stays detached
  }
  mZipPassword = password;
  mZipFile = unzOpen(mZipPath.c_str());
  if (!mZipFile) return false;
  if (!mZipIndex) mZipIndex = new (std::nothrow) ZipIndex();
  if (mZipIndex) mZipIndex->Build(mZipFile);
  mZipAttached = true;
  return true;
}

void KFileSystem::DetachZip() {
  if (ZipMode()) ReleaseZip();
  mZipAttached = false;
  mZipFile = nullptr;
}

void KFileSystem::ReleaseZip() {
  if (!mZipFile) return;
  CloseZipMember();
  if (mZipIndex) mZipIndex->Clear();
  unzClose(mZipFile);
  mZipFile = nullptr;
}

void KFileSystem::CloseZipMember() {
  unzCloseCurrentFile(mZipFile);
  if (mCipher) mCipher->End();
  mReadingCipher = false;
  mMemberChecked = false;
}

namespace {

bool FolderExists(const char* folder) {
  const SceUID handle = sceIoOpen(folder, PSP_O_RDONLY, 0777);
  if (handle <= 0) return false;
  sceIoClose(handle);
  return true;
}

}  // namespace

bool KFileSystem::OpenFile(const char* name) {
  // A folder file a caller left open would otherwise be lost with its handle.
  CloseFolderFile();
  if (!name) return false;
  const char* root = mResourceRoot.c_str();
  if (!StaysUnderRoot(name)) {
    ReportResourceFailure(root, name, "the name leaves the resource folder");
    return false;
  }
  char path[MAX_PATH_BYTES];
  const std::size_t rootBytes = mResourceRoot.size();
  const std::size_t nameBytes = std::strlen(name);
  if (rootBytes + nameBytes >= sizeof path) {
    ReportResourceFailure(root, name, "the path is too long");
    return false;
  }
  std::memcpy(path, root, rootBytes);
  std::memcpy(path + rootBytes, name, nameBytes + 1);
  if (ZipMode()) {
    if (OpenZipMember(path)) return true;
    char reason[MAX_PATH_BYTES + 64];
    std::snprintf(reason, sizeof reason, "not in the archive %s, or its entry is damaged", mZipPath.c_str());
    ReportResourceFailure(path, "", reason);
    return false;
  }
  return OpenFolderFile(path);
}

bool KFileSystem::OpenFolderFile(const char* path) {
  mFileHandle = sceIoOpen(path, PSP_O_RDONLY, 0777);
  if (mFileHandle <= 0) {
    // The system's error codes carry the C library's error number.
    const unsigned code = static_cast<unsigned>(mFileHandle);
    const int error = (code & 0xFFFF0000u) == 0x80010000u ? static_cast<int>(code & 0xFFFFu) : EIO;
    if (error == ENOENT && !FolderExists(mResourceRoot.c_str())) {
      ReportMissingResourceFolder(mResourceRoot.c_str());
    } else {
      ReportResourceFailure(path, "", std::strerror(error));
    }
    mFileHandle = -1;
    return false;
  }
  const SceOff end = sceIoLseek(mFileHandle, 0, PSP_SEEK_END);
  // GetFileSize reports an int: a size it cannot carry (or a failed seek)
  // fails the open rather than reporting a wrong size.
  if (end < 0 || end > INT_MAX || sceIoLseek(mFileHandle, 0, PSP_SEEK_SET) != 0) {
    ReportResourceFailure(path, "", end > INT_MAX ? "not a file of under 2 GiB" : "its size cannot be told");
    CloseFolderFile();
    return false;
  }
  mFileSize = static_cast<unsigned>(end);
  return true;
}

bool KFileSystem::OpenZipMember(const char* path) {
  // The member opened before is closed first, so that a failed open never
  // leaves the previous member readable as if it were the new one.
  CloseZipMember();
  const bool found = mZipIndex && mZipIndex->IsBuilt()
                         ? mZipIndex->GoTo(mZipFile, path)
                         : unzLocateFile(mZipFile, path, ZIP_CASE_INSENSITIVE) == UNZ_OK;
  if (!found) return false;

  unz_file_info info;
  char memberName[ZIP_NAME_BYTES];
  const bool known =
      unzGetCurrentFileInfo(mZipFile, &info, memberName, sizeof memberName, nullptr, 0, nullptr, 0) == UNZ_OK;
  if (known) {
    if (info.uncompressed_size > static_cast<unsigned long>(INT_MAX)) return false;
    mFileSize = static_cast<unsigned>(info.uncompressed_size);
  } else {
    mFileSize = 0;
  }

  if (known && (info.flag & ZIP_FLAG_ENCIPHERED)) {
    if (!OpenEncipheredMember(info)) return false;
  } else if (unzOpenCurrentFile(mZipFile) != UNZ_OK) {
    return false;
  }
  if (known) {
    mMemberChecked = true;
    mMemberCrc = crc32(0L, Z_NULL, 0);
    mMemberExpectedCrc = info.crc;
    mMemberBytesRead = 0;
    mMemberExpectedSize = info.uncompressed_size;
  }
  return true;
}

bool KFileSystem::OpenEncipheredMember(const unz_file_info& info) {
  int method = 0;
  int level = 0;
  if (unzOpenCurrentFile2(mZipFile, &method, &level, 1) != UNZ_OK) return false;
  if (!mCipher) mCipher = new (std::nothrow) ZipCipherStream();
  // The check byte: the top byte of the CRC, or of the time when the CRC
  // was not known before the data was written (the time is the low half of dosDate).
  const unsigned long checkByte =
      (info.flag & ZIP_FLAG_DATA_DESCRIPTOR) ? (info.dosDate >> 8) & 0xFF : (info.crc >> 24) & 0xFF;
  if (!mCipher || !mCipher->Begin(mZipFile, mZipPassword, method, static_cast<unsigned>(checkByte))) {
    CloseZipMember();
    return false;
  }
  mReadingCipher = true;
  return true;
}

int KFileSystem::ReadFile(void* buffer, int count) {
  if (ZipMode()) return ReadZipMember(buffer, count);
  if (count < 0) return FOLDER_READ_ERROR;
  return sceIoRead(mFileHandle, buffer, static_cast<SceSize>(count));
}

int KFileSystem::ReadZipMember(void* buffer, int count) {
  if (count < 0) return UNZ_PARAMERROR;
  if (count == 0) return 0;
  const int got = mReadingCipher ? mCipher->Read(buffer, count)
                                 : unzReadCurrentFile(mZipFile, buffer, static_cast<unsigned>(count));
  if (got < 0 || !mMemberChecked) return got;
  mMemberCrc = crc32(mMemberCrc, static_cast<const Bytef*>(buffer), static_cast<uInt>(got));
  mMemberBytesRead += static_cast<unsigned>(got);
  const bool atEnd = got == 0 || mMemberBytesRead >= mMemberExpectedSize;
  if (atEnd && (mMemberBytesRead != mMemberExpectedSize || mMemberCrc != mMemberExpectedCrc)) {
    return UNZ_CRCERROR;
  }
  return got;
}

int KFileSystem::GetFileSize() const { return static_cast<int>(mFileSize); }

void KFileSystem::CloseFile() {
  if (!ZipMode()) CloseFolderFile();
}

void KFileSystem::CloseFolderFile() {
  // The handle is forgotten once closed, so that a second CloseFile cannot
  // close a descriptor the system has since given to someone else.
  if (mFileHandle > 0) {
    sceIoClose(mFileHandle);
    mFileHandle = -1;
  }
}
