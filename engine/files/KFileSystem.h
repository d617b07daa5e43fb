// KFileSystem: the engine's one way to resource files. A short name such as
// "die1.wav" is read as <root><name> ("Res/die1.wav") from the folder beside
// the program, or from the member of that path in an attached zip archive.
// One current file at a time; main thread only.
#pragma once

#include <string>

typedef void* unzFile;

class KFileSystem {
 public:
  static KFileSystem* GetInstance();
  static void Destroy();

  void SetResourceRoot(const std::string& root);
  // Reads resources from the archive at path (members under the root) from now
  // on. password may be null; the caller keeps it alive while attached.
  bool AttachZip(const std::string& path, const char* password);
  void DetachZip();

  bool OpenFile(const std::string& name);
  // Bytes read, 0 at the end, negative on error.
  int ReadFile(void* buffer, int count);
  int GetFileSize() const;
  void CloseFile();

 private:
  KFileSystem();
  ~KFileSystem();
  KFileSystem(const KFileSystem&) = delete;
  KFileSystem& operator=(const KFileSystem&) = delete;
  bool ZipMode() const { return mZipAttached && mZipFile != nullptr; }
  void ReleaseZip();

  std::string mResourceRoot = "Res/";
  std::string mZipPath;
  const char* mZipPassword = nullptr;
  bool mZipAttached = false;
  int mFileHandle = -1;
  unzFile mZipFile = nullptr;
  unsigned mFileSize = 0;

  static KFileSystem* sInstance;
};
