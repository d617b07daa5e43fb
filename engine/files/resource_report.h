// How the engine says that a resource could not be loaded: one line on
// standard error per file, the first time ("cannot load Res/pspbg.png: No
// such file or directory"); later failures of the same file stay quiet, so a
// game that retries a load every frame does not flood the terminal. The
// load itself still fails by its return value. Any thread.
#pragma once

// The resource is named by the root and the name the file system joined
// (either may be empty); nothing is allocated, so a load that failed for want
// of memory can still say so.
void ReportResourceFailure(const char* root, const char* name, const char* reason);

// Says once that the resource folder is missing, with the folder it was
// looked for in; later failures under it stay quiet.
void ReportMissingResourceFolder(const char* root);

// A program's front end may show these reports where its user looks (a
// window): fn is called after each line is written, with the line (without
// its newline) and whether it says the resource folder is missing, on the
// thread that failed to load. Null stops it.
using ResourceReportFn = void (*)(const char* line, bool folderMissing, void* context);
void SetResourceReportListener(ResourceReportFn fn, void* context);
