// KLauncher: what a program built on the engine tells the start-up code. Each
// program (the game, every example) defines these three operations.
#pragma once

class KApp;

enum : unsigned {
  LAUNCH_FLAG_3D = 1u << 0,  // the renderer's 3D option
};

class KLauncher {
 public:
  const char* GetTitle();
  unsigned GetStartFlags();
  // A new application; the caller owns it.
  KApp* MakeApp();
};
