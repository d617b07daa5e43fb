#include "engine/files/resource_report.h"

#include <unistd.h>

#include <climits>
#include <cstdarg>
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
ResourceReportFn gListener = nullptr;
void* gListenerContext = nullptr;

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

// Writes the line (one write, so lines from two threads never mix) and hands
// it to the listener.
void Say(const char* line, bool folderMissing) {
  std::fprintf(stderr, "%s\n", line);
  ResourceReportFn listener;
  void* context;
  {
    std::lock_guard<std::mutex> lock(gLock);
    listener = gListener;
    context = gListenerContext;
  }
  if (listener) listener(line, folderMissing, context);
}

// The longest line said (on the stack of a thread that may have little);
// a longer one is cut.
constexpr std::size_t LINE_BYTES = 1024;

void Format(char (&line)[LINE_BYTES], const char* format, ...) __attribute__((format(printf, 2, 3)));
void Format(char (&line)[LINE_BYTES], const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
}

}  // namespace

void SetResourceReportListener(ResourceReportFn fn, void* context) {
  std::lock_guard<std::mutex> lock(gLock);
  gListener = fn;
  gListenerContext = context;
}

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
  char line[LINE_BYTES];
  Format(line, "cannot load %s%s: %s", root, name, reason);
  Say(line, false);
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
  char line[LINE_BYTES];
  Format(line, "no resource folder: looked for %s%s%s", relative ? cwd : "", relative ? "/" : "", root);
  Say(line, true);
}
