// The main routine: launcher, engine, application, frame loop, teardown.
#include "app/KLauncher.h"
#include "app/startup.h"
#include "engine/core/KApp.h"
#include "engine/core/KEngine.h"
#include "engine/graphics/KRenderer.h"
#include "platform/kernel.h"

KEngine* gEngine = nullptr;
KApp* gApp = nullptr;
std::mutex gHandlerLock;

int AppMain(int argc, char* argv[]) {
  StartCallbackThread();
  {
    std::lock_guard<std::mutex> lock(gHandlerLock);
    gEngine = nullptr;
  }

  KLauncher* launcher = new KLauncher();
  if (launcher->GetStartFlags() & LAUNCH_FLAG_3D) KRenderer::Set3D(true);

  KEngine* engine = KEngine::GetInstance();
  {
    std::lock_guard<std::mutex> lock(gHandlerLock);
    gEngine = engine;
  }
  KApp* app = launcher->MakeApp();
  {
    std::lock_guard<std::mutex> lock(gHandlerLock);
    gApp = app;
  }
  app->Create();
  engine->SetApp(app);
  engine->Run();

  {
    // Held from the application's Destroy until gEngine is null: a handler
    // either finished with the engine before, or finds it gone after.
    std::lock_guard<std::mutex> lock(gHandlerLock);
    app->Destroy();
    engine->SetApp(nullptr);
    delete app;
    gApp = nullptr;
    delete launcher;
    gEngine = nullptr;
  }
  KEngine::Destroy();
  sceKernelExitGame();
}
