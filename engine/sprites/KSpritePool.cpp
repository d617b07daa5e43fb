/*
 * Keeps a fixed array of owned sprite pointers and drives them in slot order: it updates and draws
 * only the active ones, restarts them all, and hands out an inactive one by restarting it at a
 * position. Slots are allocated zeroed, so null means an empty slot everywhere, and a failed
 * allocation leaves a pool of zero slots.
 */
#include "engine/sprites/KSpritePool.h"

#include <new>

KSpritePool::KSpritePool(int slotCount) : mSlotCount(slotCount > 0 ? slotCount : 0) {
  // The trailing () zero-fills the array, so every slot starts empty for Add and the loops.
  mSlots = new (std::nothrow) KSprite*[static_cast<std::size_t>(mSlotCount)]();
  if (!mSlots) mSlotCount = 0;
}

KSpritePool::~KSpritePool() {
  for (int i = 0; i < mSlotCount; ++i) delete mSlots[i];
  delete[] mSlots;
}

void KSpritePool::Add(KSprite* sprite) {
  for (int i = 0; i < mSlotCount; ++i) {
    if (!mSlots[i]) {
      mSlots[i] = sprite;
      return;
    }
  }
}

KSprite* KSpritePool::GetSprite(int index) const {
  if (index < 0 || index >= mSlotCount) return nullptr;
  return mSlots[index];
}

void KSpritePool::UpdateAll(float dt) {
  for (int i = 0; i < mSlotCount; ++i) {
    // Inactive sprites are skipped, so a free sprite's animation timer stays frozen until it is
    // handed out again.
    if (mSlots[i] && mSlots[i]->IsActive()) mSlots[i]->Update(dt);
  }
}

void KSpritePool::RenderAll() {
  for (int i = 0; i < mSlotCount; ++i) {
    if (mSlots[i] && mSlots[i]->IsActive()) mSlots[i]->Render();
  }
}

void KSpritePool::RestartAll(bool active) {
  // Restart shows the sprite, so the wish is applied after it.
  for (int i = 0; i < mSlotCount; ++i) {
    if (!mSlots[i]) continue;
    mSlots[i]->Restart();
    mSlots[i]->SetActive(active);
  }
}

void KSpritePool::Activate(int index, float x, float y) {
  KSprite* sprite = GetSprite(index);
  if (!sprite) return;
  sprite->SetActive(true);
  sprite->SetPosition(x, y);
  // Restart leaves the position alone, so the one just set stands.
  sprite->Restart();
}

KSprite* KSpritePool::ActivateFree(float x, float y) {
  for (int i = 0; i < mSlotCount; ++i) {
    // An empty slot is passed over; only a stored sprite that is inactive is handed out.
    if (mSlots[i] && !mSlots[i]->IsActive()) {
      Activate(i, x, y);
      return mSlots[i];
    }
  }
  return nullptr;
}
