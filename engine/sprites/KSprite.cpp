#include "engine/sprites/KSprite.h"

#include <cmath>
#include <new>

#include "engine/graphics/KRenderer.h"

KRenderer* KSprite::sRenderer = nullptr;

namespace {

// Frame lists up to this long never grow while a game runs.
constexpr std::size_t RESERVED_FRAMES = 8;

// Opacity as the alpha byte of a PixelColor: truncated toward zero, with
// values outside 0..255 (and NaN) held at the nearest end first so that they
// never spill into the colour bits.
PixelColor AlphaByte(float alpha) {
  if (!(alpha > 0.0f)) return 0;
  if (alpha >= 255.0f) return 255;
  return static_cast<PixelColor>(alpha);
}

}  // namespace

KSprite::KSprite(KTexture* texture, bool hFlipped, float x, float y, float width, float height)
    : mTex(texture) {
  sRenderer = KRenderer::GetInstance();
  mFrames.reserve(RESERVED_FRAMES);
  if (texture) {
    mActive = true;
    AddFrame(hFlipped, x, y, width, height);
  }
}

KSprite::~KSprite() {
  for (auto it = mFrames.rbegin(); it != mFrames.rend(); ++it) delete *it;
}

void KSprite::Update(float dt) {
  if (!mAnimating) return;
  mTimer += dt;
  if (!(mTimer > mFrameDuration)) return;
  mTimer = 0.0f;

  const int next = mCurrentFrame + mFrameStep;
  mCurrentFrame = next;
  if (next >= mFrameCount) {
    switch (mAnimationType) {
      case ANIM_LOOP:
        mCurrentFrame = 0;
        break;
      case ANIM_ONCE_HOLD:
        mCurrentFrame = mFrameCount - 1;
        mAnimating = false;
        break;
      case ANIM_ONCE_REWIND:
        mAnimating = false;
        mCurrentFrame = 0;
        break;
      case ANIM_ONCE_HIDE:
        mActive = false;
        break;
      default:  // ANIM_PING_PONG, and any type without a meaning of its own
        mCurrentFrame = next - mFrameStep;
        mFrameStep = -mFrameStep;
        break;
    }
  } else if (next < 0) {
    // Only a turning animation steps backwards; an unknown type turns here
    // as it does at the other end, so its index never leaves the list.
    mCurrentFrame = next - mFrameStep;
    mFrameStep = -mFrameStep;
  }
}

void KSprite::Render() {
  KQuad* quad = GetCurrentFrame();
  // A frame added while the sprite had no texture has nothing to draw from.
  if (!mActive || !quad || !quad->mTex) return;
  quad->SetColor(mColor | AlphaByte(mAlpha) << 24);
  sRenderer->RenderQuad(quad, mX, mY, mRotation, mHScale, mVScale);
}

void KSprite::AddFrame(bool hFlipped, float x, float y, float width, float height) {
  KQuad* quad = new (std::nothrow) KQuad(mTex, x, y, width, height);
  if (!quad) return;
  quad->mHFlipped = hFlipped;
  mFrames.push_back(quad);
  mFrameCount = static_cast<int>(mFrames.size());
}

void KSprite::AddFrame(KTexture* texture, bool hFlipped, float x, float y, float width,
                       float height) {
  mTex = texture;
  AddFrame(hFlipped, x, y, width, height);
}

void KSprite::SetHotSpot(float x, float y, int frameIndex) {
  if (frameIndex == -1) {
    for (KQuad* quad : mFrames) quad->SetHotSpot(x, y);
  } else if (KQuad* quad = GetFrame(frameIndex)) {
    quad->SetHotSpot(x, y);
  }
}

void KSprite::SetFlip(bool hFlipped, int frameIndex) {
  if (frameIndex == -1) {
    for (KQuad* quad : mFrames) quad->mHFlipped = hFlipped;
  } else if (KQuad* quad = GetFrame(frameIndex)) {
    quad->mHFlipped = hFlipped;
  }
}

void KSprite::SetFrame(int index) {
  if (index >= 0 && index < mFrameCount) mCurrentFrame = index;
}

KQuad* KSprite::GetFrame(int index) const {
  if (index < 0 || index >= static_cast<int>(mFrames.size())) return nullptr;
  return mFrames[static_cast<std::size_t>(index)];
}

KQuad* KSprite::GetCurrentFrame() const { return GetFrame(mCurrentFrame); }

void KSprite::StartAnimation() {
  mAnimating = true;
  mCurrentFrame = 0;
  mActive = true;
}

void KSprite::Restart() {
  mVScale = 1.0f;
  mCurrentFrame = 0;
  mAlpha = 255.0f;
  mHScale = 1.0f;
  mRotation = 0.0f;
  StartAnimation();
}

void KSprite::SetActive(bool active) { mActive = active && !mFrames.empty(); }

float KSprite::GetVelocityX() const { return std::cos(mDirection) * mSpeed; }
float KSprite::GetVelocityY() const { return std::sin(mDirection) * mSpeed; }

float KSprite::TurnTowards(float x, float y) {
  mDirection = std::atan2(y - mY, x - mX);
  return mDirection;
}
