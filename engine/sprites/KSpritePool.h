// KSpritePool: a fixed number of sprite slots, updated and drawn in slot
// order. A sprite in a slot belongs to the pool; an inactive one is free to
// be handed out again. Main thread only.
#pragma once

#include "engine/sprites/KSprite.h"

class KSpritePool {
 public:
  // A negative count makes an empty pool.
  explicit KSpritePool(int slotCount);
  ~KSpritePool();
  KSpritePool(const KSpritePool&) = delete;
  KSpritePool& operator=(const KSpritePool&) = delete;

  // Stores the sprite in the first empty slot, and the pool then owns it.
  // With no empty slot nothing is stored and the caller keeps the sprite.
  void Add(KSprite* sprite);
  // The slot's sprite; null for an empty slot or an index outside the pool.
  KSprite* GetSprite(int index) const;

  // Update / Render every active sprite, in slot order, through its own
  // (possibly derived) versions.
  void UpdateAll(float dt);
  void RenderAll();
  // Restarts every sprite (frame 0, scale 1, no rotation, full opacity,
  // animating) and then leaves it shown when active is true, or free (hidden)
  // when it is false; a sprite without frames always ends hidden.
  void RestartAll(bool active);
  // Restarts the slot's sprite, shown at (x, y); an empty or outside slot does nothing.
  void Activate(int index, float x, float y);
  // Restarts the first inactive sprite, shown at (x, y), and returns it;
  // null when every sprite is active or the pool holds none.
  KSprite* ActivateFree(float x, float y);

  int GetSlotCount() const { return mSlotCount; }

 private:
  int mSlotCount;
  KSprite** mSlots;
};
