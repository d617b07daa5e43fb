// The desktop program: reads the command line, chooses the back ends (window
// or headless video; device, null or WAV-capture sound; keyboard and gamepad,
// replay file or autopilot input), builds the start-argument block and calls
// the module entry as the handheld's system would. The process's main thread
// then runs the window (or waits, headless) until the program ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/KLauncher.h"
#include "host/controls.h"
#include "host/controls_file.h"
#include "host/input_sources.h"
#include "host/live_input.h"
#include "host/options.h"
#include "host/resource_failures.h"
#include "host/screenshots.h"
#include "host/stats.h"
#include "host/stop_signals.h"
#include "host/window.h"
#include "platform/common/ge/ge_host.h"
#include "platform/heap.h"
#include "platform/kernel.h"
#include "platform/host/host_control.h"
#include "platform/host/safe_file.h"
#include "platform/host/os/os.h"
#include "platform/host/save_folder.h"
#include "platform/module.h"
#include "platform/common/audio/host_audio.h"

namespace {

constexpr int EXIT_USAGE = 2;

// The program's name: its file's name without the folder, and without the
// ".exe" that Windows programs carry.
std::string ProgramName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
  return name;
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

void CloseWindow(void* context) { static_cast<Window*>(context)->Close(); }

// What the program chose and the objects that serve it. It lives until the
// process ends: the engine thread and the shutdown hooks reach it.
struct Program {
  explicit Program(const std::string& programName)
      : nameText(programName), name(nameText.c_str()), autopilot(name), window(controls) {}
  std::string nameText;
  const char* name;
  HostOptions options;
  Controls controls;
  ReplaySource replay;
  RecordingSource recording;
  AutopilotSource autopilot;
  Window window;
  ResourceFailures resourceFailures;
  bool windowed = false;
  StatsReport report;
  FrameLimit limit{0};
  std::unique_ptr<Screenshots> screenshots;
  std::vector<char> startArguments;
};

[[noreturn]] void Fail(const Program& p, const std::string& error) {
  host::os::ShowFatal(p.name, error);
  HostExitProcess(EXIT_USAGE);
}

// A window unless headless was asked for or no display is named; a display
// that is named but cannot be used, or a scale it cannot show, ends the
// program.
void ChooseVideo(Program& p, const std::string& programFolder) {
  std::string error;
  if (!p.options.headless) {
    KLauncher launcher;
    WindowSettings settings;
    settings.scale = p.options.scale;
    settings.fullscreen = p.options.fullscreen;
    settings.title = launcher.GetTitle();
    settings.iconPath = programFolder + "/Res/pspwumble.png";
    settings.controllerMappingsPath = ControllerMappingsFilePath();
    settings.volumePath = VolumeFilePath();
    settings.program = p.name;
    switch (p.window.Open(settings, &error)) {
      case WindowOpen::OPENED:
        p.windowed = true;
        break;
      case WindowOpen::NO_DISPLAY:
        std::fprintf(stderr, "%s: no display (%s); running headless%s\n", p.name, error.c_str(),
                     p.options.frames > 0 ? "" : " until Ctrl+C");
        break;
      case WindowOpen::FAILED:
        Fail(p, error);
    }
  }
  HostSetVideoMode(p.windowed ? HOST_VIDEO_WINDOW : HOST_VIDEO_HEADLESS);
  HostSetUncapped(p.options.uncapped);
  HostSetWatchResources(p.options.watch);
  if (!p.windowed && !p.options.demoDir.empty() && !HostSetDemoDir(p.options.demoDir.c_str()))
    Fail(p, "--demo-dir: the path is too long");
}

// The threads that draw a frame: the ones asked for, or one per core, except
// in a window paced at 60 Hz: there a frame drawn alone takes a small part of
// its period, and waking more threads for each would cost more than it saves.
void ChooseWorkers(const Program& p) {
  if (p.options.workers > 0) {
    GeHostSetWorkers(p.options.workers);
  } else if (p.windowed && !p.options.uncapped && !std::getenv("WUMBLEZ_GE_WORKERS")) {
    GeHostSetWorkers(1);
  }
}

// A replay, the autopilot (asked for, or the headless demo's), or the
// player; recorded when asked.
void ChooseInput(Program& p) {
  HostInputFn input = nullptr;
  void* context = nullptr;
  if (!p.options.replayPath.empty()) {
    input = &ReplaySource::Input;
    context = &p.replay;
  } else if (p.options.autoplay || HostDemoDir()) {
    input = &AutopilotSource::Input;
    context = &p.autopilot;
  } else if (p.windowed) {
    input = &LiveInput::Input;
    context = &p.window.Input();
  }
  if (!p.options.recordPath.empty()) {
    p.recording.SetInner(input, context);
    input = &RecordingSource::Input;
    context = &p.recording;
  }
  HostSetInputSource(input, context);
}

// The files the command line names, before any display is opened: the
// replay is read, the recording and the sound file are made.
void OpenOptionFiles(Program& p) {
  std::string error;
  if (!p.options.recordPath.empty() && !p.options.audioOutPath.empty() &&
      host::SameOutputFile(p.options.recordPath, p.options.audioOutPath))
    Fail(p, "--record and --audio-out name the same file: " + p.options.audioOutPath);
  if (!p.options.replayPath.empty() && !p.replay.Load(p.options.replayPath, &error))
    Fail(p, error);
  if (!p.options.recordPath.empty() &&
      !p.recording.Open(p.options.recordPath, nullptr, nullptr, &error))
    Fail(p, error);
  // The capture says which file and why.
  if (!p.options.audioOutPath.empty() && !HostAudioUseCapture(p.options.audioOutPath.c_str()))
    HostExitProcess(EXIT_USAGE);
}

// The WAV file when asked (already made), the sound device in a window
// (nothing heard when none opens), otherwise nothing.
void ChooseAudio(Program& p) {
  // Headless, the clock runs as fast as the frames are made, and handing each
  // period to the four channel threads and waiting for them cost a third of
  // the frame rate; the mixing thread fills the channels itself, with the
  // same samples. A window keeps the channel threads, paced by the device.
  if (!p.windowed) HostAudioSetChannelThreads(false);
  if (!p.options.audioOutPath.empty()) return;
  if (!p.windowed || !HostAudioUseDevice()) HostAudioUseNull();
}

}  // namespace

int main(int argc, char** argv) {
  // Every way out of the program goes through HostExitProcess, which leaves
  // without running destructors: the engine's threads may still run.
  host::os::TakeArguments(&argc, &argv);
  auto* program = new Program(ProgramName(argv[0]));
  Program& p = *program;
  const std::string cwd = host::os::CurrentFolder();
  std::string error;
  if (!ParseOptions(argc, argv, cwd, &p.options, &error)) Fail(p, error);
  if (p.options.help) {
    std::fputs(UsageText(p.name).c_str(), stdout);
    HostExitProcess(0);
  }
  if (p.options.version) {
    std::printf("%s %s\n", p.name, KHOST_VERSION);
    HostExitProcess(0);
  }
  // The save folder first: on some systems the settings are kept there.
  const std::string programPath = host::os::ProgramPath(argv[0], cwd);
  if (!HostSetSaveFolder(host::ChooseSaveFolder(FolderOf(programPath), p.name).c_str()))
    Fail(p, "the folder for saves has too long a path");
  host::os::SendMessagesTo(HostSaveFolder(), p.name);
  if (p.options.writeConfig) HostExitProcess(WriteDefaultControls(p.name));
  LoadControls(p.name, &p.controls);
  // Before the output files are begun, so that no signal leaves one behind.
  HandleStopSignals();
  OpenOptionFiles(p);
  ChooseVideo(p, FolderOf(programPath));
  p.resourceFailures.Attach(p.windowed ? &p.window : nullptr);
  ChooseWorkers(p);
  ChooseInput(p);
  // Shutdown hooks run newest first: the recording is finished and the sound
  // stopped before the window closes, and the report comes last.
  if (p.options.stats) HostAddShutdownHook(&StatsReport::OnShutdown, &p.report);
  if (p.windowed) HostAddShutdownHook(&CloseWindow, &p.window);
  ChooseAudio(p);
  if (!p.options.recordPath.empty()) HostAddShutdownHook(&RecordingSource::OnShutdown, &p.recording);

  // Frame listeners: timing first, then screenshots of the frame, then the
  // frame limit.
  if (p.options.stats) HostAddFrameListener(&FrameStats::OnFrameShown, &p.report.stats);
  if (p.windowed) HostAddFrameListener(&Overlay::OnFrameShown, &p.window.GetOverlay());
  p.screenshots.reset(new Screenshots(p.options.screenshots, HostSaveFolder()));
  HostAddFrameListener(&Screenshots::OnFrameShown, p.screenshots.get());
  HostAddRedrawListener(&Screenshots::OnFrameRedrawn, p.screenshots.get());
  HostAddShutdownHook(&Screenshots::OnShutdown, p.screenshots.get());
  if (p.windowed) p.screenshots->SetNoticeListener(&Window::OnNotice, &p.window);
  if (p.options.frames > 0) {
    p.limit.frames = p.options.frames;
    HostAddFrameListener(&FrameLimit::OnFrameShown, &p.limit);
  }

  if (p.windowed) {
    HostSetPresenter(&Window::OnPresent, &p.window);
    HostAttachFrontEnd(&Window::OnWake, &p.window);
  } else {
    HostAttachFrontEnd(nullptr, nullptr);
  }

  p.startArguments = StartArguments(programPath, argc, argv);
  p.report.stats.Start();
  module_start(static_cast<SceSize>(p.startArguments.size()), p.startArguments.data());

  if (p.windowed) {
    p.window.Run(p.screenshots.get());
  } else {
    HostWaitForExit(-1);
  }
  HostExitProcess(0);
}
