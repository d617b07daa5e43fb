#include "engine/files/resource_report.h"

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// What was said, kept in fixed tables rather than the program's heap (a
// report must not count as memory a failed load kept): paths by a 64-bit
// hash, and the resource folders found missing. Past the tables' room a
// failure is said again rather than not at all.
constexpr int MAX_PATHS = 1024;
constexpr int MAX_FOLDERS = 8;
constexpr std::size_t FOLDER_BYTES = 512;

std::mutex gLock;
uint64_t gPaths[MAX_PATHS];
int gPathCount = 0;
char gFolders[MAX_FOLDERS][FOLDER_BYTES];
int gFolderCount = 0;

uint64_t Hash(const std::string& text) {
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

// Under gLock: whether path lies in a folder said to be missing.
bool InMissingFolder(const std::string& path) {
  for (int i = 0; i < gFolderCount; ++i) {
    if (path.compare(0, std::strlen(gFolders[i]), gFolders[i]) == 0) return true;
  }
  return false;
}

}  // namespace

void ReportResourceFailure(const std::string& path, const std::string& reason) {
  {
    std::lock_guard<std::mutex> lock(gLock);
    if (InMissingFolder(path)) return;
    const uint64_t hash = Hash(path);
    for (int i = 0; i < gPathCount; ++i) {
      if (gPaths[i] == hash) return;
    }
    if (gPathCount < MAX_PATHS) gPaths[gPathCount++] = hash;
  }
  std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), reason.c_str());
}

void ReportMissingResourceFolder(const std::string& root) {
  if (root.empty()) return;
  {
    std::lock_guard<std::mutex> lock(gLock);
    if (InMissingFolder(root)) return;
    if (gFolderCount < MAX_FOLDERS && root.size() < FOLDER_BYTES)
      std::strcpy(gFolders[gFolderCount++], root.c_str());
  }
  char cwd[PATH_MAX];
  const bool relative = root[0] != '/' && getcwd(cwd, sizeof cwd);
  std::fprintf(stderr, "no resource folder: looked for %s%s%s\n", relative ? cwd : "",
               relative ? "/" : "", root.c_str());
}
