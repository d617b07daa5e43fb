// How the engine says that a resource could not be loaded: one line on
// standard error per file, the first time ("cannot load Res/pspbg.png: No
// such file or directory"); later failures of the same file stay quiet, so a
// game that retries a load every frame does not flood the terminal. The
// load itself still fails by its return value. Any thread.
#pragma once

#include <string>

// path: the resource as the file system read it (root and name).
void ReportResourceFailure(const std::string& path, const std::string& reason);

// Says once that the resource folder is missing, with the folder it was
// looked for in; later failures under it stay quiet.
void ReportMissingResourceFolder(const std::string& root);
