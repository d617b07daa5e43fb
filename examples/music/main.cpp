// example_music: an MP3 (tune.mp3, synthesized and encoded by the examples'
// make_music tool) playing in a loop on the music channel.
//   X       pause / resume
//   O       play again from the start
//   SQUARE  switch looping off (the tune stops at its end) or back on
#include <cmath>

#include "app/KLauncher.h"
#include "engine/core/KApp.h"
#include "engine/core/KEngine.h"
#include "engine/graphics/KRenderer.h"
#include "engine/sound/KSoundSystem.h"
#include "engine/text/KBitmapFont.h"
#include "examples/common/ExampleCommon.h"

namespace {

constexpr PixelColor BACKGROUND = 0xFF302018;
constexpr float TEMPO = 112.0f;  // of tune.mp3, for the beat lights
constexpr float TUNE_SECONDS = 4 * 4 * 60.0f / TEMPO;

class MusicApp : public KApp {
 public:
  void Create() override {
    ExampleUseResources();
    mSound = KSoundSystem::GetInstance();
    mMusic = mSound->LoadMusic("tune.mp3");
    Play();
  }
  void Destroy() override { delete mMusic; }

  void Update() override {
    KEngine* engine = KEngine::GetInstance();
    if (engine->IsButtonPressed(PSP_CTRL_START)) engine->Quit();
    ExampleScreenshotKey();
    if (engine->IsButtonPressed(PSP_CTRL_CROSS)) {
      mPaused = !mPaused;
      if (mPaused) mSound->PauseMusic();
      else mSound->ResumeMusic();
    }
    if (engine->IsButtonPressed(PSP_CTRL_CIRCLE)) Play();
    if (engine->IsButtonPressed(PSP_CTRL_SQUARE)) {
      mLoop = !mLoop;
      Play();
    }
    // The position is kept by the frame clock; it follows the music closely
    // enough for the lights.
    if (!mPaused) mPosition += engine->GetFrameSeconds();
    mPosition = mLoop ? std::fmod(mPosition, TUNE_SECONDS) : std::fmin(mPosition, TUNE_SECONDS);
  }

  void Render() override {
    KRenderer* renderer = KRenderer::GetInstance();
    renderer->ClearScreen(BACKGROUND);
    KBitmapFont* font = ExampleCaptionFont();
    const bool ended = !mLoop && mPosition >= TUNE_SECONDS;
    const char* state = ended ? "finished" : mPaused ? "paused" : "playing";

    // Sixteen beat lights; the current beat is lit while the music plays.
    const float beats = mPosition * TEMPO / 60.0f;
    const int current = int(beats) % 16;
    const float fade = 1.0f - (beats - std::floor(beats));
    for (int i = 0; i < 16; i++) {
      const float x = 60 + i * 24.0f + (i / 4) * 8.0f, y = 110;
      const bool lit = i == current && !mPaused && !ended;
      const unsigned glow = lit ? unsigned(120 + 135 * fade) : 60;
      const PixelColor color = 0xFF000000 | (i % 4 == 0 ? glow : glow / 2) << 16 | glow << 8 | glow;
      renderer->FillCircle(x, y, lit ? 9.0f : 7.0f, color);
    }
    // The tune's progress.
    const float progress = std::fmin(1.0f, mPosition / TUNE_SECONDS);
    renderer->DrawRect(60, 150, 368, 10, 0xFF806050);
    renderer->FillRect(61, 151, 366 * progress, 8, 0xFF40C0F0);

    font->SetScale(1.5f);
    font->Printf(ALIGN_CENTER, 240, 44, "tune.mp3: %s", state);
    font->SetScale(1.0f);
    font->Printf(ALIGN_CENTER, 240, 172, "%.1f s of %.1f s   looping %s", mPosition, TUNE_SECONDS,
                 mLoop ? "on" : "off");
    font->Printf(ALIGN_CENTER, 240, 230, "%s pause/resume   %s from the start   %s looping on/off",
                 ExampleButtonName(PSP_CTRL_CROSS), ExampleButtonName(PSP_CTRL_CIRCLE),
                 ExampleButtonName(PSP_CTRL_SQUARE));
    ExampleDrawTitle("Music");
  }
  void Pause() override {}
  void Resume() override {}

 private:
  void Play() {
    mSound->PlayMusic(mMusic, mLoop);
    mPaused = false;
    mPosition = 0;
  }

  KSoundSystem* mSound = nullptr;
  KMusic* mMusic = nullptr;
  bool mPaused = false;
  bool mLoop = true;
  float mPosition = 0.0f;
};

}  // namespace

const char* KLauncher::GetTitle() { return "Music"; }
unsigned KLauncher::GetStartFlags() { return 0; }
KApp* KLauncher::MakeApp() { return new MusicApp(); }
