// The user's settings files: the controls file, $XDG_CONFIG_HOME/wumblez/controls.ini (else
// ~/.config/wumblez/controls.ini), and the controller mappings beside it
// (gamecontrollerdb.txt).
#pragma once

#include <string>

#include "host/controls.h"

std::string ControlsFilePath();           // empty when no config folder can be told
std::string ControllerMappingsFilePath();  // gamecontrollerdb.txt beside it
std::string VolumeFilePath();              // volume.ini, which the program keeps

// Makes each missing folder of an absolute path; false when one cannot be.
bool MakeFolders(const std::string& path);

// Applies the controls file over the defaults when there is one; each line
// it cannot use, or a file it cannot read, is reported on standard error
// (naming the file), and the rest applies.
void LoadControls(const char* program, Controls* controls);

// --write-config: writes the documented defaults to the controls file,
// making its folder; never replaces a file that is there. The exit status:
// 0 written, 2 not (with the reason on standard error).
int WriteDefaultControls(const char* program);
