// Screenshots the player asks for. Each host keeps them where its users
// expect and saves them the one way its own screenshot key does (the desktop:
// screenshots/shot-NNNN.png in its save folder, each said on standard error
// as "screenshot: saved PATH", or which file could not be saved and why). A
// program that offers a screenshot button of its own asks through these
// calls, so its shots and the host's are the same.
#pragma once

#include <cstddef>

extern "C" {

// Asks for the next frame shown to be saved as the player's screenshot.
// Returns at once; the host saves the picture right after it shows that
// frame. Requests made before then are one screenshot.
void HostRequestScreenshot(void);

// How many of the player's screenshots were saved in this run. When one was
// and path is not null, the newest one's path is copied into path (cut to
// capacity - 1 bytes and terminated).
unsigned HostScreenshotsSaved(char* path, std::size_t capacity);

}  // extern "C"
