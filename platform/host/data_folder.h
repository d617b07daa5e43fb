// Where the desktop program keeps what it writes for the player (saves,
// the high score, screenshots): the program's own folder when it is writable
// (a portable folder), otherwise the user's data folder,
// $XDG_DATA_HOME/<program> or ~/.local/share/<program>.
#pragma once

#include <string>

namespace host {

// The folder, made when missing, without a trailing '/'; empty when no
// folder can be had (the reason is in *error when error is not null).
std::string DataFolder(std::string* error);

// The rule itself, without touching the disk: programFolder when writable,
// else <xdgDataHome>/<program> when xdgDataHome is absolute, else
// <home>/.local/share/<program> when home is absolute, else empty.
std::string ChooseDataFolder(const std::string& programFolder, bool writable,
                             const std::string& program, const char* xdgDataHome,
                             const char* home);

}  // namespace host
