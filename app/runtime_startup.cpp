// The runtime start-up of the main thread.
//
// On the desktop the C++ runtime has run the static constructors before the
// module entry, and registered the static destructors with the C library.
// The program never runs them: it ends through sceKernelExitGame, which
// leaves the process while the other threads may still be running, as the
// handheld does.
#include <cstring>
#include <string>

#include "app/startup.h"
#include "platform/io.h"
#include "platform/kernel.h"

int BuildArgumentVector(SceSize argSize, const void* argp, char* argv[MAX_ARGUMENTS + 1]) {
  int argc = 0;
  auto* block = static_cast<char*>(const_cast<void*>(argp));
  SceSize offset = 0;
  while (block && offset < argSize && argc < MAX_ARGUMENTS) {
    char* text = block + offset;
    const void* end = std::memchr(text, '\0', argSize - offset);
    if (!end) break;
    argv[argc++] = text;
    offset += static_cast<SceSize>(static_cast<const char*>(end) - text) + 1;
  }
  argv[argc] = nullptr;
  return argc;
}

bool EnterProgramFolder(const char* programPath) {
  if (!programPath) return false;
  const char* slash = std::strrchr(programPath, '/');
  if (!slash) return false;
  const std::string folder(programPath, static_cast<std::size_t>(slash - programPath) + 1);
  return sceIoChdir(folder.c_str()) == 0;
}

int MainThreadEntry(SceSize argSize, void* argp) {
  static char* argv[MAX_ARGUMENTS + 1];
  const int argc = BuildArgumentVector(argSize, argp, argv);
  if (argc > 0) EnterProgramFolder(argv[0]);
  AppMain(argc, argv);
  // The main routine leaves through sceKernelExitGame; a routine that came
  // back would end the program the same way.
  sceKernelExitGame();
}
