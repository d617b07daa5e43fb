// Stands in for the display service while the desktop host's own display is
// not part of the build; the host's definition replaces it when it is.
#include "platform/display.h"

extern "C" __attribute__((weak)) int sceDisplaySetFrameBuf(void*, int, int, int) { return 0; }
