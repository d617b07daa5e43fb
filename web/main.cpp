// The web program: what the desktop program (host/main.cpp) is to a window,
// this is to a page. The page (shell.html, page.js) turns its address into a
// command line of the desktop's options and starts main() on a thread of its
// own (the browser's main thread stays with the page). main() chooses the back
// ends, builds the start-argument block and calls the module entry as the
// handheld's system would, then waits until the program ends.
//
// The page's options are the desktop's: --replay FILE (with --headless, the
// virtual clock: the same input gives the same frames), --frames N,
// --screenshot-at N:FILE, --autoplay, --stats. Without --headless the page
// plays: the picture is shown as it is drawn, the controller comes from the
// page's keyboard and game controllers, the sound goes to Web Audio.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/input_sources.h"
#include "host/options.h"
#include "host/screenshots.h"
#include "host/stats.h"
#include "platform/ge.h"
#include "platform/heap.h"
#include "platform/common/audio/host_audio.h"
#include "platform/common/ge/ge_host.h"
#include "platform/host/host_control.h"
#include "platform/host/save_folder.h"
#include "platform/kernel.h"
#include "platform/module.h"
#include "web/page_bridge.h"

extern "C" unsigned WebAudioUnderruns(void);

namespace {

constexpr int EXIT_USAGE = 2;

// The worklet's underruns (platform/web/audio_output_web.cpp), with the
// frame statistics.
void PrintAudioUnderruns(void*) {
  std::printf("audio underruns: %u\n", WebAudioUnderruns());
  std::fflush(stdout);
}

// The program's folder in the page's file system: its resources are put
// under it before main() starts; it is also the folder for saves, whose files
// the page keeps in the browser's storage (platform/web/storage.js).
constexpr const char* PROGRAM_FOLDER = "/wumblez";

struct Program {
  explicit Program(const char* programName) : name(programName), autopilot(programName) {}
  const char* name;
  HostOptions options;
  ReplaySource replay;
  AutopilotSource autopilot;
  StatsReport report;
  FrameLimit limit{0};
  std::unique_ptr<Screenshots> screenshots;
  std::vector<char> startArguments;
};

[[noreturn]] void Fail(const Program& p, const std::string& error) {
  std::fprintf(stderr, "%s: %s\n", p.name, error.c_str());
  HostExitProcess(EXIT_USAGE);
}

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

std::vector<char> StartArguments(const std::string& programPath, int argc, char** argv) {
  std::vector<char> block(programPath.begin(), programPath.end());
  block.push_back('\0');
  for (int i = 1; i < argc; ++i) block.insert(block.end(), argv[i], argv[i] + std::strlen(argv[i]) + 1);
  return block;
}

}  // namespace

int main(int argc, char** argv) {
  auto* program = new Program(BaseName(argv[0]));
  Program& p = *program;
  std::string error;
  // The graphics library tells offsets into video memory from pointers into
  // it by address: they must not overlap (KENGINE_WEB_LAYOUT_OPTIONS).
  if (reinterpret_cast<uintptr_t>(sceGeEdramGetAddr()) < sceGeEdramGetSize()) {
    Fail(p, "video memory lies below its own size in the address space; link with -sGLOBAL_BASE=2097152");
  }
  if (!ParseOptions(argc, argv, PROGRAM_FOLDER, &p.options, &error)) Fail(p, error);
  if (!p.options.replayPath.empty() && !p.replay.Load(p.options.replayPath, &error)) Fail(p, error);

  // Headless: the virtual clock, no sound (a replay gives the same frames on
  // every run). Otherwise the page is the window.
  HostSetVideoMode(p.options.headless ? HOST_VIDEO_HEADLESS : HOST_VIDEO_WINDOW);
  // One drawing thread unless the page asks for more (?workers=N): handing a
  // stripe of the frame to another thread wakes a Web Worker, which costs
  // more than the stripe saves on frames as light as these (make bench-web
  // compares both). Every count draws the same bits.
  if (!std::getenv("WUMBLEZ_GE_WORKERS")) GeHostSetWorkers(1);
  HostSetUncapped(p.options.uncapped);

  HostInputFn input = &PageBridge::Input;
  void* inputContext = nullptr;
  if (!p.options.replayPath.empty()) {
    input = &ReplaySource::Input;
    inputContext = &p.replay;
  } else if (p.options.autoplay) {
    input = &AutopilotSource::Input;
    inputContext = &p.autopilot;
  }
  HostSetInputSource(input, inputContext);

  if (p.options.stats) {
    HostAddShutdownHook(&PrintAudioUnderruns, nullptr);
    HostAddShutdownHook(&StatsReport::OnShutdown, &p.report);
  }
  if (p.options.headless || !HostAudioUseDevice()) HostAudioUseNull();
  // The thread that mixes a period fills the four channels itself: a period
  // handed to four channel threads would wake four Web Workers and wait for
  // each, which costs more than the fills (the same samples either way).
  HostAudioSetChannelThreads(false);

  if (p.options.stats) HostAddFrameListener(&FrameStats::OnFrameShown, &p.report.stats);
  HostSetSaveFolder(PROGRAM_FOLDER);
  p.screenshots.reset(new Screenshots(p.options.screenshots, HostSaveFolder()));
  HostAddFrameListener(&Screenshots::OnFrameShown, p.screenshots.get());
  HostAddRedrawListener(&Screenshots::OnFrameRedrawn, p.screenshots.get());
  HostAddShutdownHook(&Screenshots::OnShutdown, p.screenshots.get());
  HostAddShutdownHook(&Screenshots::OnShutdown, p.screenshots.get());
  PageBridge::Attach(p.screenshots.get());
  if (p.options.frames > 0) {
    p.limit.frames = p.options.frames;
    HostAddFrameListener(&FrameLimit::OnFrameShown, &p.limit);
  }
  HostAttachFrontEnd(nullptr, nullptr);

  const std::string programPath = std::string(PROGRAM_FOLDER) + "/" + p.name;
  p.startArguments = StartArguments(programPath, argc, argv);
  p.report.stats.Start();
  module_start(static_cast<SceSize>(p.startArguments.size()), p.startArguments.data());

  HostWaitForExit(-1);
  HostExitProcess(0);
}
