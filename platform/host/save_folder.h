// Where the program keeps what it saves for the player: the best score,
// screenshots, a game's named saves.
//
// Beside the program when its folder can be written (a portable install kept
// in a folder of its own), else in the user's data folder, as desktop
// programs installed for every user do: $XDG_DATA_HOME/<program>, or
// ~/.local/share/<program> when that variable is unset or not an absolute
// path; on Windows %APPDATA%\<program> (os/os.h: UserDataFolder). The files
// are the same in either place.
#pragma once

#include <string>

extern "C" {

// The folder chosen with HostSetSaveFolder, without a trailing slash; "."
// until one is chosen, which is the working directory (start-up makes it the
// program's folder).
const char* HostSaveFolder(void);
// Copies folder (null: back to "."). False for a path of 4096 bytes or more.
bool HostSetSaveFolder(const char* folder);

}  // extern "C"

namespace host {

// The rule above, for a program named programName whose folder is
// programFolder; xdgDataHome and home are the values of those environment
// variables (null when unset). The user's folder is made (mode 0700, with its
// parents) when it is the one chosen. With neither variable usable the
// program's folder is kept, and a save there fails with a message naming it.
std::string ChooseSaveFolder(const std::string& programFolder, const std::string& programName,
                             const char* xdgDataHome, const char* home);

// ChooseSaveFolder with the process's environment, on any system.
std::string ChooseSaveFolder(const std::string& programFolder, const std::string& programName);

}  // namespace host
