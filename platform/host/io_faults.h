// A test mode of the desktop file access: every sceIoRead gives back at most
// a few bytes, as a pipe, a network file system or a signal can make a read
// come back short, so that a test can show every reader asks again.
#pragma once

extern "C" {

// From now on a read delivers at most maxBytes (at least 1); 0 ends the mode.
void HostIoShortReads(int maxBytes);

}  // extern "C"
