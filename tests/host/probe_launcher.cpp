// The probe program: each frame it writes its number, the frame time and the
// controller it saw to the file named by PROBE_LOG, and it offers an
// autopilot whose input changes every frame. PROBE_QUIT_FRAMES makes it quit
// by itself after that many frames; with PROBE_DEBUG_TEXT set it shows
// "frame N" as debug text. PROBE_PICTURE and PROBE_SOUND name resources it
// loads when it starts.
#include <cstdio>
#include <cstdlib>

#include "app/KLauncher.h"
#include "engine/core/KApp.h"
#include "engine/core/KEngine.h"
#include "engine/graphics/KRenderer.h"
#include "engine/sound/KSoundSystem.h"
#include "platform/host/host.h"

namespace {

class ProbeApp : public KApp {
 public:
  void Create() override {
    if (const char* path = std::getenv("PROBE_LOG")) mLog = std::fopen(path, "w");
    if (const char* quit = std::getenv("PROBE_QUIT_FRAMES")) mQuitFrames = std::atoi(quit);
    mDebugText = std::getenv("PROBE_DEBUG_TEXT") != nullptr;
    if (const char* picture = std::getenv("PROBE_PICTURE"))
      KRenderer::GetInstance()->LoadTexture(picture, TEXTURE_VIDEO_MEMORY);
    if (const char* sound = std::getenv("PROBE_SOUND")) KSoundSystem::GetInstance()->LoadSample(sound);
    Write("create\n");
  }
  void Destroy() override {
    Write("destroy\n");
    if (mLog) std::fclose(mLog);
    mLog = nullptr;
  }
  void Update() override {
    KEngine* engine = KEngine::GetInstance();
    ++mFrame;
    if (mLog) {
      unsigned buttons = 0;
      for (unsigned bit = 1; bit; bit <<= 1) {
        if (engine->IsButtonHeld(bit)) buttons |= bit;
      }
      std::fprintf(mLog, "frame %d seconds %.9f buttons %x stick %u %u\n", mFrame,
                   engine->GetFrameSeconds(), buttons, engine->GetStickX(), engine->GetStickY());
    }
    if (mDebugText) engine->DebugPrintf("frame %d", mFrame);
    if (mFrame == mQuitFrames) engine->Quit();
  }
  void Render() override {
    KRenderer::GetInstance()->ClearScreen(0xFF000000u | static_cast<unsigned>(mFrame * 40 % 256));
  }
  void Pause() override {}
  void Resume() override {}

 private:
  void Write(const char* text) {
    if (mLog) std::fputs(text, mLog);
  }
  std::FILE* mLog = nullptr;
  int mFrame = 0;
  int mQuitFrames = 0;
  bool mDebugText = false;
};

// Input that differs from frame to frame and follows from the frame alone.
void Autopilot(SceCtrlData* sample, uint64_t frame, void*) {
  const uint64_t mixed = (frame + 1) * 0x9E3779B97F4A7C15ull;
  sample->Buttons = static_cast<uint32_t>(mixed >> 40) & 0xF3F9;
  sample->Lx = static_cast<uint8_t>(mixed >> 8);
  sample->Ly = static_cast<uint8_t>(mixed >> 16);
}

}  // namespace

const char* KLauncher::GetTitle() { return "Probe"; }
unsigned KLauncher::GetStartFlags() { return 0; }
KApp* KLauncher::MakeApp() {
  HostRegisterAutopilot(&Autopilot, nullptr);
  return new ProbeApp();
}
