// KFileSystem: the engine's one way to resource files. A short name such as
// "die1.wav" is read as <root><name> ("Res/die1.wav") from the folder beside
// the program, or from the member of that path in an attached zip archive.
// One current file at a time; main thread only.
//
// Every loader uses the same order: OpenFile; if it fails, give up (no
// CloseFile); GetFileSize; ReadFile; CloseFile on every path after a
// successful open.
//
// Archive passwords: members enciphered with the traditional zip password
// are deciphered with the password given to AttachZip; members without
// encryption are read as they are whatever the password.
//
// Failure contract: OpenFile returns false when the resource is missing, its
// size cannot be told, root and name together exceed 4095 bytes, or (in archive mode) its member cannot be opened
// (unknown compression method, damaged header). ReadFile returns a negative
// code when the data cannot be read. In archive mode that includes an
// enciphered member without the right password (from the first read on) and
// a member whose bytes do not match their recorded checksum or length
// (damaged data, a wrong password that passed the first check), reported by
// the read that reaches its end.
#pragma once

#include <string>

typedef void* unzFile;
class ZipCipherStream;
class ZipIndex;
struct unz_file_info_s;

class KFileSystem {
 public:
  static KFileSystem* GetInstance();
  static void Destroy();

  void SetResourceRoot(const std::string& root);
  const std::string& GetResourceRoot() const { return mResourceRoot; }
  bool IsZipAttached() const { return ZipMode(); }
  // Reads resources from the archive at path (members under the root) from now
  // on. password may be null; the caller keeps it alive while attached. An
  // archive attached before is released first; when the new one cannot be
  // opened the call returns false and resources come from the folder. The
  // list of members is read once here and kept by name (about 35 bytes of
  // heap per member plus its name), so a look-up costs the same however
  // many members the archive holds.
  bool AttachZip(const std::string& path, const char* password);
  void DetachZip();

  // name is relative to the root; a name that is absolute or climbs out of
  // the root with a ".." part is refused.
  bool OpenFile(const char* name);
  bool OpenFile(const std::string& name) { return OpenFile(name.c_str()); }
  // Bytes read, 0 at the end, negative on error (and for a negative count).
  int ReadFile(void* buffer, int count);
  // Size of the file opened last, in bytes.
  int GetFileSize() const;
  // Closes a folder file; in archive mode the member stays open until the
  // next OpenFile or until the archive is released.
  void CloseFile();

 private:
  KFileSystem();
  ~KFileSystem();
  KFileSystem(const KFileSystem&) = delete;
  KFileSystem& operator=(const KFileSystem&) = delete;
  bool ZipMode() const { return mZipAttached && mZipFile != nullptr; }
  bool OpenZipMember(const char* path);
  bool OpenEncipheredMember(const unz_file_info_s& info);
  bool OpenFolderFile(const char* path);
  int ReadZipMember(void* buffer, int count);
  void CloseZipMember();
  void CloseFolderFile();
  void ReleaseZip();

  std::string mResourceRoot = "Res/";
  std::string mZipPath;
  const char* mZipPassword = nullptr;
  bool mZipAttached = false;
  int mFileHandle = -1;
  unzFile mZipFile = nullptr;
  // The archive's members by name; when it could not be made (no memory),
  // members are searched for in the archive itself.
  ZipIndex* mZipIndex = nullptr;
  unsigned mFileSize = 0;

  // Deciphers members enciphered with a password; made when first needed.
  ZipCipherStream* mCipher = nullptr;
  bool mReadingCipher = false;

  // Checks of the open archive member: its bytes are summed as they are read
  // and compared with the archive's record when the last of them arrives.
  bool mMemberChecked = false;
  unsigned long mMemberCrc = 0;
  unsigned long mMemberExpectedCrc = 0;
  unsigned long long mMemberBytesRead = 0;
  unsigned long long mMemberExpectedSize = 0;

  static KFileSystem* sInstance;
};
