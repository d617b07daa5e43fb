// A stand-in program for the game: a title, an application that clears the
// screen and prints its frame count in the debug overlay, and an autopilot
// that sweeps the stick. Its headless demo ends by itself.
#include "app/KLauncher.h"
#include "engine/core/KApp.h"
#include "engine/core/KEngine.h"
#include "engine/graphics/KRenderer.h"
#include "platform/host/host.h"

namespace {

constexpr unsigned DEMO_FRAMES = 300;

class StandInApp : public KApp {
 public:
  void Create() override {}
  void Destroy() override {}
  void Update() override {
    KEngine* engine = KEngine::GetInstance();
    ++mFrames;
    engine->DebugPrintf("Wumblez stand-in  frame %u  stick %u,%u", mFrames, engine->GetStickX(),
                        engine->GetStickY());
    if (HostDemoDir() && mFrames >= DEMO_FRAMES) engine->Quit();
  }
  void Render() override {
    const unsigned shade = mFrames % 256;
    KRenderer::GetInstance()->ClearScreen(0xFF000000u | (shade << 16) | 0x3020u);
  }
  void Pause() override {}
  void Resume() override {}

 private:
  unsigned mFrames = 0;
};

void Sweep(SceCtrlData* sample, uint64_t frame, void*) {
  sample->Lx = static_cast<uint8_t>(frame % 256);
}

}  // namespace

const char* KLauncher::GetTitle() { return "Wumblez"; }
unsigned KLauncher::GetStartFlags() { return 0; }
KApp* KLauncher::MakeApp() {
  HostRegisterAutopilot(&Sweep, nullptr);
  return new StandInApp();
}
