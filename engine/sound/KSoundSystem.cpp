// Placeholder until the sound system lands.
#include "engine/sound/KSoundSystem.h"

KSoundSystem* KSoundSystem::sInstance = nullptr;

KSoundSystem::KSoundSystem() {}
KSoundSystem::~KSoundSystem() {}
KSoundSystem* KSoundSystem::GetInstance() {
  if (!sInstance) sInstance = new KSoundSystem();
  return sInstance;
}
void KSoundSystem::Destroy() {
  delete sInstance;
  sInstance = nullptr;
}
