// Placeholder until the file system lands.
#include "engine/files/KFileSystem.h"

KFileSystem* KFileSystem::sInstance = nullptr;

KFileSystem::KFileSystem() {}
KFileSystem::~KFileSystem() {}
KFileSystem* KFileSystem::GetInstance() {
  if (!sInstance) sInstance = new KFileSystem();
  return sInstance;
}
void KFileSystem::Destroy() {
  delete sInstance;
  sInstance = nullptr;
}
