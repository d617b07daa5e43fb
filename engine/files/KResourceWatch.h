// KResourceWatch: the edit-and-see loop. When the host watches resources
// (the desktop's --watch), every loader registers the object it made from a
// resource file; at the start of each frame the engine reloads, in place,
// each object whose file changed, so the game's pointers stay valid. A file
// that fails to load keeps the old object and the failure is said once on
// standard error. Resources read from a zip archive are not watched.
// Main thread only.
#pragma once

class KResourceWatch {
 public:
  // Reloads object from the resource name; false when the file could not be
  // loaded and the object was left as it was.
  using ReloadFn = bool (*)(void* object, const char* name);

  static bool IsOn();
  // Watches the file of resource name for object (nothing when not on, or in
  // archive mode). An object may be registered once.
  static void Add(const char* name, void* object, ReloadFn reload);
  // Forgets object; every watched object's destructor calls it.
  static void Remove(const void* object);
  // Reloads every object whose file changed since it was loaded.
  static void ReloadChanged();
};
