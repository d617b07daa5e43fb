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

// FNV-1a over root then name: the hash of the joined path.
uint64_t Hash(const char* root, const char* name) {
  uint64_t hash = 1469598103934665603ull;
  for (const char* part : {root, name})
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(part); *c; ++c)
      hash = (hash ^ *c) * 1099511628211ull;
  return hash;
}

// Under gLock: whether the path under root lies in a folder said to be
// missing (the folders said are roots).
bool InMissingFolder(const char* root) {
  for (int i = 0; i < gFolderCount; ++i) {
    if (std::strncmp(root, gFolders[i], std::strlen(gFolders[i])) == 0) return true;
  }
  return false;
}

}  // namespace

void ReportResourceFailure(const char* root, const char* name, const char* reason) {
  if (!root) root = "";
  if (!name) name = "";
  {
    std::lock_guard<std::mutex> lock(gLock);
    if (InMissingFolder(root)) return;
    const uint64_t hash = Hash(root, name);
    for (int i = 0; i < gPathCount; ++i) {
      if (gPaths[i] == hash) return;
    }
    if (gPathCount < MAX_PATHS) gPaths[gPathCount++] = hash;
  }
  std::fprintf(stderr, "cannot load %s%s: %s\n", root, name, reason);
}

void ReportMissingResourceFolder(const char* root) {
  if (!root || !*root) return;
  {
    std::lock_guard<std::mutex> lock(gLock);
    if (InMissingFolder(root)) return;
    if (gFolderCount < MAX_FOLDERS && std::strlen(root) < FOLDER_BYTES)
      std::strcpy(gFolders[gFolderCount++], root);
  }
  char cwd[PATH_MAX];
  const bool relative = root[0] != '/' && getcwd(cwd, sizeof cwd);
  std::fprintf(stderr, "no resource folder: looked for %s%s%s\n", relative ? cwd : "",
               relative ? "/" : "", root);
}
