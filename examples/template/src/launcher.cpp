// What the start-up code asks of a program: its title, its start flags (bit
// 0, LAUNCH_FLAG_3D, turns on the renderer's 3D mode) and its application.
#include "MyGame.h"
#include "app/KLauncher.h"

const char* KLauncher::GetTitle() { return "My Game"; }
unsigned KLauncher::GetStartFlags() { return 0; }
KApp* KLauncher::MakeApp() { return new MyGame(); }
