#include "platform/host/save_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex gLock;
char gSaveFolder[4096] = ".";

bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

// Makes folder and its missing parents; true when it exists afterwards.
bool MakeFolders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string prefix = folder.substr(0, slash);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat info;
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

extern "C" {

const char* HostSaveFolder(void) {
  std::lock_guard<std::mutex> lock(gLock);
  return gSaveFolder;
}

bool HostSetSaveFolder(const char* folder) {
  if (!folder) folder = ".";
  std::lock_guard<std::mutex> lock(gLock);
  if (std::strlen(folder) >= sizeof gSaveFolder) return false;
  std::strcpy(gSaveFolder, folder);
  return true;
}

}  // extern "C"

namespace host {

std::string ChooseSaveFolder(const std::string& programFolder, const std::string& programName,
                             const char* xdgDataHome, const char* home) {
  // access() answers for this user, read-only file systems included.
  if (access(programFolder.c_str(), W_OK | X_OK) == 0) return programFolder;
  std::string dataHome;
  if (IsAbsolute(xdgDataHome)) {
    dataHome = xdgDataHome;
  } else if (IsAbsolute(home)) {
    dataHome = std::string(home) + "/.local/share";
  } else {
    return programFolder;
  }
  while (dataHome.size() > 1 && dataHome.back() == '/') dataHome.pop_back();
  const std::string folder = dataHome + "/" + programName;
  MakeFolders(folder);
  return folder;
}

std::string ChooseSaveFolder(const std::string& programFolder, const std::string& programName) {
  return ChooseSaveFolder(programFolder, programName, std::getenv("XDG_DATA_HOME"),
                          std::getenv("HOME"));
}

}  // namespace host
