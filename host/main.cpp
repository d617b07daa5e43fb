// The desktop program: reads the command line, chooses the back ends (window
// or headless video; device, null or WAV-capture sound; keyboard and gamepad,
// replay file or autopilot input), builds the start-argument block and calls
// the module entry as the handheld's system would. The process's main thread
// then runs the window (or waits, headless) until the program ends.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/KLauncher.h"
#include "host/input_sources.h"
#include "host/live_input.h"
#include "host/options.h"
#include "host/screenshots.h"
#include "host/stats.h"
#include "host/window.h"
#include "platform/heap.h"
#include "platform/kernel.h"
#include "platform/host/host_control.h"
#include "platform/module.h"
#if KHOST_HAVE_AUDIO
#include "platform/host/audio/host_audio.h"
#endif

namespace {

constexpr int EXIT_USAGE = 2;

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

std::string CurrentFolder() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// The absolute path of the running program.
std::string ProgramPath(const char* argv0, const std::string& cwd) {
  char buffer[PATH_MAX];
  if (realpath("/proc/self/exe", buffer)) return buffer;
  if (argv0[0] == '/' || cwd.empty()) return argv0;
  return cwd + "/" + argv0;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// NUL-terminated strings one after another: the program path, then the
// arguments as given.
std::vector<char> StartArguments(const std::string& programPath, int argc, char** argv) {
  std::vector<char> block(programPath.begin(), programPath.end());
  block.push_back('\0');
  for (int i = 1; i < argc; ++i) {
    block.insert(block.end(), argv[i], argv[i] + std::strlen(argv[i]) + 1);
  }
  return block;
}

// Ends the run after the last frame asked for, as on the system's exit
// request. The engine thread stops right there, so a run of N frames has
// exactly N updates whichever thread the exit handler races with.
struct FrameLimit {
  uint64_t frames;
  static void OnFrameShown(uint64_t framesShown, void* context) {
    if (framesShown != static_cast<FrameLimit*>(context)->frames) return;
    HostRequestExit();
    for (;;) sceKernelDelayThread(1000000);
  }
};

struct StatsReport {
  FrameStats stats;
  static void OnShutdown(void* context) {
    static_cast<StatsReport*>(context)->stats.Print(stdout, HostFramesShown(), HeapHighWater());
  }
};

constexpr int STOP_SIGNAL_POLL_MS = 100;
volatile std::sig_atomic_t gStopSignal = 0;

void OnStopSignal(int signal) {
  gStopSignal = 1;
  std::signal(signal, SIG_DFL);
}

void CloseWindow(void* context) { static_cast<Window*>(context)->Close(); }

// Objects that live until the process ends; they are reached from the
// engine thread and from the shutdown hooks, so they are never destroyed.
struct Program {
  explicit Program(const char* name) : autopilot(name) {}
  HostOptions options;
  ReplaySource replay;
  RecordingSource recording;
  AutopilotSource autopilot;
  Window window;
  StatsReport report;
  FrameLimit limit{0};
  std::unique_ptr<Screenshots> screenshots;
  std::vector<char> startArguments;
};

}  // namespace

int main(int argc, char** argv) {
  const char* program = BaseName(argv[0]);
  const std::string cwd = CurrentFolder();
  // Every way out of the program goes through HostExitProcess, which leaves
  // without running destructors: the engine's threads may still run.
  Program* p = new Program(program);
  std::string error;

  if (!ParseOptions(argc, argv, cwd, &p->options, &error)) {
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    HostExitProcess(EXIT_USAGE);
  }
  const HostOptions& options = p->options;
  if (options.help) {
    std::fputs(UsageText(program).c_str(), stdout);
    HostExitProcess(0);
  }
  if (options.version) {
    std::printf("%s %s\n", program, KHOST_VERSION);
    HostExitProcess(0);
  }
  if (!options.replayPath.empty() && !p->replay.Load(options.replayPath, &error)) {
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    HostExitProcess(EXIT_USAGE);
  }

  // Video: a window unless headless was asked for or no display opens.
  bool windowed = false;
  if (!options.headless) {
    KLauncher launcher;
    if (p->window.Open(options.scale, options.fullscreen, launcher.GetTitle(), &error)) {
      windowed = true;
    } else {
      std::fprintf(stderr, "%s: no display (%s); running headless\n", program, error.c_str());
    }
  }
  HostSetVideoMode(windowed ? HOST_VIDEO_WINDOW : HOST_VIDEO_HEADLESS);
  HostSetUncapped(options.uncapped);
  const bool demo = !windowed && !options.demoDir.empty();
  if (demo) HostSetDemoDir(options.demoDir.c_str());

  // Input: a replay, the autopilot, or the player; recorded when asked.
  HostInputFn input = nullptr;
  void* inputContext = nullptr;
  if (!options.replayPath.empty()) {
    input = &ReplaySource::Input;
    inputContext = &p->replay;
  } else if (options.autoplay || demo) {
    input = &AutopilotSource::Input;
    inputContext = &p->autopilot;
  } else if (windowed) {
    input = &LiveInput::Input;
    inputContext = &p->window.Input();
  }
  if (!options.recordPath.empty()) {
    if (!p->recording.Open(options.recordPath, input, inputContext, &error)) {
      std::fprintf(stderr, "%s: %s\n", program, error.c_str());
      HostExitProcess(EXIT_USAGE);
    }
    input = &RecordingSource::Input;
    inputContext = &p->recording;
  }
  HostSetInputSource(input, inputContext);

  // Shutdown hooks run newest first: the recording is finished and the sound
  // stopped before the window closes, and the report comes last.
  if (options.stats) HostAddShutdownHook(&StatsReport::OnShutdown, &p->report);
  if (windowed) HostAddShutdownHook(&CloseWindow, &p->window);

#if KHOST_HAVE_AUDIO
  if (!options.audioOutPath.empty()) {
    if (!HostAudioUseCapture(options.audioOutPath.c_str())) {
      std::fprintf(stderr, "%s: cannot write the sound file %s\n", program,
                   options.audioOutPath.c_str());
      HostExitProcess(EXIT_USAGE);
    }
  } else if (windowed) {
    if (!HostAudioUseDevice()) HostAudioUseNull();
  } else {
    HostAudioUseNull();
  }
#else
  if (!options.audioOutPath.empty()) {
    std::fprintf(stderr, "%s: --audio-out: this build has no sound output\n", program);
    HostExitProcess(EXIT_USAGE);
  }
#endif
  if (!options.recordPath.empty()) HostAddShutdownHook(&RecordingSource::OnShutdown, &p->recording);

  // Frame listeners: timing first, then screenshots of the frame, then the
  // frame limit.
  if (options.stats) HostAddFrameListener(&FrameStats::OnFrameShown, &p->report.stats);
  const std::string programPath = ProgramPath(argv[0], cwd);
  p->screenshots.reset(new Screenshots(options.screenshots, FolderOf(programPath)));
  HostAddFrameListener(&Screenshots::OnFrameShown, p->screenshots.get());
  if (options.frames > 0) {
    p->limit.frames = options.frames;
    HostAddFrameListener(&FrameLimit::OnFrameShown, &p->limit);
  }

  if (windowed) {
    HostSetPresenter(&Window::OnPresent, &p->window);
    HostAttachFrontEnd(&Window::OnWake, &p->window);
  } else {
    HostAttachFrontEnd(nullptr, nullptr);
  }

  p->startArguments = StartArguments(programPath, argc, argv);
  p->report.stats.Start();
  module_start(static_cast<SceSize>(p->startArguments.size()), p->startArguments.data());

  if (windowed) {
    p->window.Run(p->screenshots.get());
  } else {
    // Ctrl+C or a termination request ends a headless run as the system's
    // exit request would (recordings and sound files are finished); a second
    // one ends it at once.
    std::signal(SIGINT, &OnStopSignal);
    std::signal(SIGTERM, &OnStopSignal);
    while (!HostWaitForExit(STOP_SIGNAL_POLL_MS)) {
      if (gStopSignal) {
        gStopSignal = 0;
        HostRequestExit();
      }
    }
  }
  HostExitProcess(0);
}
