// KSprite: a positioned image made of frames cut from textures, with a
// time-stepped frame animation, scale, rotation, tint, opacity and a heading
// with a speed. A sprite never moves itself; it draws with one RenderQuad.
// Main thread only.
#pragma once

#include <vector>

#include "engine/graphics/KTexture.h"

class KRenderer;

// What the animation does when it steps past an end of the frame list.
enum {
  ANIM_LOOP = 0,         // back to frame 0
  ANIM_ONCE_HOLD = 1,    // stays on the last frame; the animation stops
  ANIM_ONCE_REWIND = 2,  // back to frame 0; the animation stops
  ANIM_ONCE_HIDE = 3,    // the sprite turns inactive, the index stays one past the end
  ANIM_PING_PONG = 4,    // the end frame shows once more and the step turns round
};

class KSprite {
 public:
  // texture may be null: the sprite then starts inactive and without frames.
  // With a texture, (x, y, width, height) is the first frame's source
  // rectangle in texels and the sprite starts active, not animating.
  KSprite(KTexture* texture, bool hFlipped, float x, float y, float width, float height);
  virtual ~KSprite();
  KSprite(const KSprite&) = delete;
  KSprite& operator=(const KSprite&) = delete;

  // Advances the animation by dt (in the unit of mFrameDuration): when the
  // time on the current frame exceeds the duration, the frame changes once and
  // the surplus time is dropped. Runs whether or not the sprite is active.
  virtual void Update(float dt);
  // Draws the current frame with its hot spot at (mX, mY), tinted by mColor
  // with mAlpha, scaled and turned about that point. Draws nothing when the
  // sprite is inactive, its current index is outside the frame list or the
  // frame has no texture.
  virtual void Render();

  // Frames (the sprite owns them; it never owns a texture).
  void AddFrame(bool hFlipped, float x, float y, float width, float height);
  void AddFrame(KTexture* texture, bool hFlipped, float x, float y, float width, float height);
  // frameIndex -1 means every frame; an index outside the list changes nothing.
  void SetHotSpot(float x, float y, int frameIndex);
  void SetFlip(bool hFlipped, int frameIndex);
  void SetFrame(int index);
  KQuad* GetFrame(int index) const;
  KQuad* GetCurrentFrame() const;
  int GetCurrentFrameIndex() const { return mCurrentFrame; }
  int GetFrameCount() const { return static_cast<int>(mFrames.size()); }

  // Animation
  void SetAnimationType(int type) { mAnimationType = type; }
  void SetFrameDuration(float duration) { mFrameDuration = duration; }
  void StartAnimation();
  void StopAnimation() { mAnimating = false; }
  bool IsAnimating() const { return mAnimating; }
  // Back to frame 0 at scale 1, no rotation, full opacity, shown and
  // animating. Position, tint, heading, speed, frame step and timer stay.
  void Restart();

  // Shows or hides the sprite; SetActive(true) leaves a sprite without frames hidden.
  void SetActive(bool active);
  bool IsActive() const { return mActive; }

  // Position of the current frame's hot spot on the screen.
  void SetPosition(float x, float y) { mX = x; mY = y; }
  void SetX(float x) { mX = x; }
  void SetY(float y) { mY = y; }
  float GetX() const { return mX; }
  float GetY() const { return mY; }
  void Move(float dx, float dy) { mX += dx; mY += dy; }

  // Opacity 0 to 255 (values outside are drawn as the nearest end) and a
  // 24-bit tint in PixelColor order; a tint's top byte is dropped.
  void SetAlpha(float alpha) { mAlpha = alpha; }
  float GetAlpha() const { return mAlpha; }
  void SetColor(unsigned rgb) { mColor = rgb & 0x00FFFFFFu; }

  void SetScale(float hScale, float vScale) { mHScale = hScale; mVScale = vScale; }
  void SetScale(float scale) { mHScale = scale; mVScale = scale; }
  float GetScale() const { return mHScale; }

  void SetRotation(float radians) { mRotation = radians; }
  float GetRotation() const { return mRotation; }

  // Heading (0 points right, positive turns clockwise on the screen) and speed.
  void SetDirection(float radians) { mDirection = radians; }
  float GetDirection() const { return mDirection; }
  void SetSpeed(float speed) { mSpeed = speed; }
  float GetSpeed() const { return mSpeed; }
  float GetVelocityX() const;
  float GetVelocityY() const;
  // Heads towards (x, y) and returns the new heading.
  float TurnTowards(float x, float y);

  void SetTag(int tag) { mTag = tag; }
  int GetTag() const { return mTag; }

 protected:
  KTexture* mTex;
  std::vector<KQuad*> mFrames;
  float mFrameDuration = 100.0f;
  float mTimer = 0.0f;
  int mFrameCount = 0;
  int mCurrentFrame = 0;
  int mAnimationType = ANIM_LOOP;
  int mFrameStep = 1;
  bool mAnimating = false;
  float mAlpha = 255.0f;
  unsigned mColor = 0x00FFFFFFu;
  float mVScale = 1.0f;
  float mHScale = 1.0f;
  float mRotation = 0.0f;
  float mDirection = 0.0f;
  float mSpeed = 0.0f;
  int mTag = 0;
  bool mActive = false;
  float mX = 0.0f;
  float mY = 0.0f;

  static KRenderer* sRenderer;
};
