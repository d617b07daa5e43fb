#include "platform/host/save_folder.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/host/os/os.h"

namespace {

std::mutex gLock;
char gSaveFolder[4096] = ".";

bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

// Makes folder and its missing parents; true when it exists afterwards. A
// parent that cannot be made (a drive, a share's name) may exist all the same.
bool MakeFolders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    host::os::MakeFolder(folder.substr(0, slash), true);
    if (slash == std::string::npos) break;
  }
  return host::os::KindOf(folder) == host::os::PathKind::FOLDER;
}

// The user's folder for the program's data (made), or the program's folder
// when there is none.
std::string InDataFolder(const std::string& dataHome, const std::string& programFolder,
                         const std::string& programName) {
  if (dataHome.empty()) return programFolder;
  std::string folder = dataHome;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  folder += "/" + programName;
  MakeFolders(folder);
  return folder;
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
  if (host::os::CanWriteIn(programFolder)) return programFolder;
  std::string dataHome;
  if (IsAbsolute(xdgDataHome)) {
    dataHome = xdgDataHome;
  } else if (IsAbsolute(home)) {
    dataHome = std::string(home) + "/.local/share";
  }
  return InDataFolder(dataHome, programFolder, programName);
}

std::string ChooseSaveFolder(const std::string& programFolder, const std::string& programName) {
  if (host::os::CanWriteIn(programFolder)) return programFolder;
  return InDataFolder(host::os::UserDataFolder(), programFolder, programName);
}

}  // namespace host
