// The program's start, messages, stop requests and thread names on Windows.
#include <windows.h>
#include <shellapi.h>
#include <io.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/os/os.h"
#include "platform/host/os/windows_text.h"

namespace {

void (*gFirstStop)() = nullptr;
void (*gSecondStop)() = nullptr;
std::atomic<int> gStopRequests{0};
// Started without a standard error (from the desktop, not from a console or
// a script): messages go to the log, failures that end the program to a
// message box as well.
bool gNoConsole = false;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      if (gStopRequests.fetch_add(1) == 0) {
        if (gFirstStop) gFirstStop();
        return TRUE;
      }
      // A second request ends the program at once: the default handler does.
      if (gSecondStop) gSecondStop();
      return FALSE;
    default:
      return FALSE;
  }
}

// A stream with somewhere to go: a GUI program started from the desktop has
// no standard handles, and the C library's streams then lead nowhere.
bool HasStream(std::FILE* stream, DWORD standardHandle) {
  const HANDLE handle = GetStdHandle(standardHandle);
  return _fileno(stream) >= 0 && handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

namespace host {
namespace os {

void TakeArguments(int* argc, char*** argv) {
  gNoConsole = !HasStream(stderr, STD_ERROR_HANDLE);
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return;
  // Kept for the life of the process, as the C runtime keeps its own argv.
  static std::vector<std::string> arguments;
  static std::vector<char*> pointers;
  arguments.clear();
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide[i]));
  LocalFree(wide);
  pointers.clear();
  for (std::string& a : arguments) pointers.push_back(&a[0]);
  pointers.push_back(nullptr);
  *argc = count;
  *argv = pointers.data();
}

void SendMessagesTo(const std::string& saveFolder, const std::string& programName) {
  const bool hasError = HasStream(stderr, STD_ERROR_HANDLE);
  const bool hasOutput = HasStream(stdout, STD_OUTPUT_HANDLE);
  if (hasError && hasOutput) return;
  const std::wstring log = Wide(saveFolder + "/" + programName + ".log");
  // One log a run: the last run's messages.
  if (!hasError && _wfreopen(log.c_str(), L"w", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
  if (!hasOutput) _wfreopen(log.c_str(), L"a", stdout);
}

void ShowFatal(const std::string& programName, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", programName.c_str(), message.c_str());
  std::fflush(stderr);
  if (gNoConsole) MessageBoxW(nullptr, Wide(message).c_str(), Wide(programName).c_str(), MB_OK | MB_ICONERROR);
}

void OnStopRequests(void (*first)(), void (*second)()) {
  gFirstStop = first;
  gSecondStop = second;
  SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

// A copy kept in a folder of its own carries its settings with it.
bool SettingsBesideSaves() { return true; }

// The sound libraries SDL uses on Windows print nothing of their own.
void QuietSoundLibraries() {}

bool FindDisplay(std::string* name, const char** driver, std::string*) {
  *name = "the Windows desktop";
  *driver = "windows";
  return true;
}

void NameThisThread(const char* name) {
  // SetThreadDescription came with Windows 10 1607; older systems go without.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto setDescription = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (setDescription) setDescription(GetCurrentThread(), Wide(name).c_str());
}

}  // namespace os
}  // namespace host
