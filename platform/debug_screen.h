// The debug text screen: 68 columns by 34 rows of an 8 x 8 font printed
// straight into the frame buffer that is shown.
#pragma once

enum {
  PSP_DEBUG_SCREEN_COLUMNS = 68,
  PSP_DEBUG_SCREEN_ROWS = 34,
};

extern "C" {
void pspDebugScreenInit(void);
void pspDebugScreenSetXY(int x, int y);
void pspDebugScreenPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints size bytes of text literally (no format conversions).
int pspDebugScreenPrintData(const char* text, int size);
}
