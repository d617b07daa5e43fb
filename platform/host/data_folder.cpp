/*
 * Finds the folder for the player's files. ProgramFile locates the running program through
 * /proc/self/exe, ChooseDataFolder picks the program's folder when it is writable or else a folder
 * under XDG_DATA_HOME or HOME, and MakeFolders creates that folder. Any failure gives an empty
 * string and a reason.
 */
#include "platform/host/data_folder.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace host {
namespace {

std::string ProgramFile() {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the returned length bounds the string.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::string();
  return std::string(path, static_cast<std::size_t>(length));
}

// Makes every missing folder of path (absolute), as mkdir -p.
bool MakeFolders(const std::string& path, std::string* error) {
  // The search starts at 1 so the leading '/' is not made as an empty part; for "/a/b" it makes
  // "/a", then the whole path once find gives npos.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      *error = "cannot make " + part + ": " + std::strerror(errno);
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

}  // namespace

std::string ChooseDataFolder(const std::string& programFolder, bool writable,
                             const std::string& program, const char* xdgDataHome,
                             const char* home) {
  if (writable) return programFolder;
  if (xdgDataHome && xdgDataHome[0] == '/') return std::string(xdgDataHome) + "/" + program;
  if (home && home[0] == '/') return std::string(home) + "/.local/share/" + program;
  return std::string();  // a relative XDG_DATA_HOME or HOME is to be ignored
}

std::string DataFolder(std::string* error) {
  const std::string file = ProgramFile();
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) {
    if (error) *error = "cannot tell where the program is";
    return std::string();
  }
  // A program in the root ("/prog", slash 0) keeps "/" rather than an empty folder.
  const std::string programFolder = file.substr(0, slash == 0 ? 1 : slash);
  const std::string folder =
      ChooseDataFolder(programFolder, access(programFolder.c_str(), W_OK) == 0, file.substr(slash + 1),
                       getenv("XDG_DATA_HOME"), getenv("HOME"));
  std::string reason;
  if (folder.empty()) {
    reason = "the program's folder is not writable and neither XDG_DATA_HOME nor HOME is set";
  } else if (folder == programFolder || MakeFolders(folder, &reason)) {
    return folder;
  }
  if (error) *error = reason;
  return std::string();
}

}  // namespace host
