// The game's launcher: the program's title, its start flags and its
// application. It also offers the host its autopilot and runs the headless
// demo when the host asks for a demo folder.
#include "app/KLauncher.h"

#include "game/GameApp.h"
#include "game/autopilot.h"
#include "game/demo.h"
#include "platform/program_hooks.h"

namespace {

// The demo lets go of the stick after this long, so that a game the
// autopilot keeps alive still comes to its end.
constexpr float DEMO_STEERING_SECONDS = 30.0f;

Autopilot gAutopilot;
Demo gDemo;

}  // namespace

const char* KLauncher::GetTitle() { return "Wumblez"; }

unsigned KLauncher::GetStartFlags() { return 0; }

KApp* KLauncher::MakeApp() {
  GameApp* game = new GameApp();
  gAutopilot.SetGame(game);
  HostRegisterAutopilot(&Autopilot::Input, &gAutopilot);
  if (const char* demoFolder = HostDemoDir()) {
    gAutopilot.SetPlayAgain(false);
    gAutopilot.SetSteeringLimit(DEMO_STEERING_SECONDS);
    gDemo.Start(game, demoFolder);
    HostAddFrameListener(&Demo::OnFrameShown, &gDemo);
  }
  return game;
}
