// Pixels the renderer's quads put on screen.
#include "graphics_test_support.h"
