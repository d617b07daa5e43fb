// What differs between the operating systems the desktop host runs on
// (POSIX: Linux; Windows), behind one list of calls: files and folders by
// path, the program's own path, the user's folders, the clock's page size,
// thread names, the program's messages. Every path is UTF-8 and uses '/'
// between its parts (Windows takes '/' as well as '\'; the Windows side turns
// what the system gives into this form and calls the system's wide-character
// functions, so any name works). posix_*.cpp and windows_*.cpp implement it;
// nothing outside platform/host includes an operating system's header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace host {
namespace os {

// fopen with a UTF-8 path; the file is not inherited by programs started
// later. Null with errno set on failure.
std::FILE* OpenStream(const std::string& path, const char* mode);
// open() with a UTF-8 path (flags O_RDONLY, O_WRONLY, O_RDWR, O_CREAT,
// O_TRUNC, O_APPEND); binary, not inherited. -1 with errno set on failure.
// It takes the caller's text as it is and throws nothing: the file services
// the engine calls must fail by their return value, out of memory too.
int OpenDescriptor(const char* path, int flags, int mode);
// Opens path for reading only, without waiting when it is a pipe no one
// writes to (POSIX O_NONBLOCK). -1 with errno set on failure.
int OpenForReading(const char* path);

enum class PathKind { MISSING, FILE, FOLDER, OTHER };
// What path names (links followed); MISSING with errno for a path that cannot be examined.
PathKind KindOf(const std::string& path);
// The size of the file path names in bytes; -1 when there is none.
long long FileSize(const std::string& path);
// Makes folder (not its parents); true when it exists afterwards as a folder.
// private: only the user may enter it (POSIX mode 0700, else 0755).
bool MakeFolder(const std::string& folder, bool privateToUser = false);
// True when a file can be made in folder by this user.
bool CanWriteIn(const std::string& folder);
// A stamp that changes when the file changes (its time and size); 0: no file.
std::uint64_t FileStamp(const std::string& path);

// An absolute path: "/x" on POSIX; "C:/x", "//server/x" or "/x" (on the
// current drive) on Windows.
bool IsAbsolute(const std::string& path);
std::string CurrentFolder();  // empty when it cannot be read
bool ChangeFolder(const char* folder);  // throws nothing, as OpenDescriptor
// The absolute path of the running program (argv0 when the system cannot say).
std::string ProgramPath(const char* argv0, const std::string& currentFolder);
// The folder a program installed for this user keeps its data in, without a
// trailing '/': $XDG_DATA_HOME or ~/.local/share on POSIX, %APPDATA% on
// Windows; empty when there is none.
std::string UserDataFolder();
// The same for settings: $XDG_CONFIG_HOME or ~/.config; %APPDATA% on Windows.
std::string UserConfigFolder();

// The name of the calling thread as tools show it (cut to 15 bytes).
void NameThisThread(const char* name);
// The memory page size, for stacks.
std::size_t PageSize();
// The most memory the process has held resident so far, in bytes.
std::size_t PeakResidentBytes();

// Blocks of the program's heap (heap.cpp): alignment is a power of two of
// at least 16; BlockSize is what the block really holds, at least the size asked.
void* AllocateBlock(std::size_t size, std::size_t alignment);
std::size_t BlockSize(void* block);
void FreeBlock(void* block);

// Settings (the controls file, the volume) are kept in the save folder
// (Windows: a portable copy carries them) rather than in UserConfigFolder.
bool SettingsBesideSaves();
// Quiets the messages a sound library prints on its own (ALSA's on Linux).
void QuietSoundLibraries();

// The display a window opens on. False, with the reason, when there is none
// (POSIX: neither DISPLAY nor WAYLAND_DISPLAY is set; Windows always has its
// desktop). name: what messages call it; driver: the SDL video driver to
// ask for, or null for SDL's own choice.
bool FindDisplay(std::string* name, const char** driver, std::string* whyNone);

// The program's start, before anything else: on Windows the arguments are
// taken from the wide command line as UTF-8 (argv is replaced); POSIX
// leaves them as they are.
void TakeArguments(int* argc, char*** argv);
// Where messages go once the save folder is known: on Windows, a program
// started without a standard error (a GUI program started from the desktop)
// writes them to <saveFolder>/<program>.log; POSIX keeps standard error.
void SendMessagesTo(const std::string& saveFolder, const std::string& programName);
// A failure that ends the program: said on standard error and, on Windows,
// in a message box as well (a player sees no console).
void ShowFatal(const std::string& programName, const std::string& message);
// Ctrl+C, a termination request and a closed terminal (POSIX signals
// SIGINT, SIGTERM, SIGHUP; the console's control events on Windows): the
// first calls first; a second calls second and then ends the program as the
// request's default action does. Both are called where only atomics and the
// system's plain file calls may be used.
void OnStopRequests(void (*first)(), void (*second)());

}  // namespace os
}  // namespace host
