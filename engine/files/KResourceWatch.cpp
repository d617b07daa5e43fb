#include "engine/files/KResourceWatch.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "engine/files/KFileSystem.h"
#include "platform/resource_watch.h"

namespace {

struct Watched {
  std::string name;
  std::string path;
  unsigned long long stamp;
  void* object;  // null once removed
  KResourceWatch::ReloadFn reload;
};

// Made in static storage and never destroyed: a texture may be deleted while
// static objects are torn down, and an empty list takes nothing from the heap.
std::vector<Watched>& Entries() {
  alignas(std::vector<Watched>) static unsigned char storage[sizeof(std::vector<Watched>)];
  static auto* entries = new (storage) std::vector<Watched>();
  return *entries;
}

// A reload may remove entries (a font frees its old pictures) and add some
// (and its new ones): removed entries are only marked while a pass runs.
bool gReloading = false;

void Compact() {
  std::vector<Watched>& entries = Entries();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].object) continue;
    if (i != kept) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.resize(kept);
}

}  // namespace

bool KResourceWatch::IsOn() { return HostWatchResources(); }

void KResourceWatch::Add(const char* name, void* object, ReloadFn reload) {
  if (!name || !object || !reload || !IsOn()) return;
  KFileSystem* files = KFileSystem::GetInstance();
  if (files->IsZipAttached()) return;
  const std::string path = files->GetResourceRoot() + name;
  Entries().push_back(Watched{name, path, HostFileStamp(path.c_str()), object, reload});
}

void KResourceWatch::Remove(const void* object) {
  for (Watched& entry : Entries()) {
    if (entry.object == object) entry.object = nullptr;
  }
  if (!gReloading) Compact();
}

void KResourceWatch::ReloadChanged() {
  std::vector<Watched>& entries = Entries();
  gReloading = true;
  const std::size_t count = entries.size();  // entries added by a reload are new already
  for (std::size_t i = 0; i < count; ++i) {
    if (!entries[i].object) continue;
    const unsigned long long stamp = HostFileStamp(entries[i].path.c_str());
    if (stamp == entries[i].stamp) continue;
    entries[i].stamp = stamp;
    // The entry is copied: the reload may grow the list and move it.
    const Watched entry = entries[i];
    if (entry.reload(entry.object, entry.name.c_str())) {
      std::fprintf(stderr, "reloaded %s\n", entry.path.c_str());
    } else {
      std::fprintf(stderr, "%s: cannot be loaded; the old one stays\n", entry.path.c_str());
    }
  }
  gReloading = false;
  Compact();
}
