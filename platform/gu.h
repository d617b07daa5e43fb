// The command-list graphics library. Calls append commands to the current
// display list; the graphics processor draws the list as it is recorded and
// after sceGuFinish, and sceGuSync waits until it has. Colours are 32-bit words with red in the low
// byte (the processor's 8888 order).
#pragma once

#include "platform/types.h"

// Primitives
enum {
  GU_POINTS = 0,
  GU_LINES = 1,
  GU_LINE_STRIP = 2,
  GU_TRIANGLES = 3,
  GU_TRIANGLE_STRIP = 4,
  GU_TRIANGLE_FAN = 5,
  GU_SPRITES = 6,
};

// Vertex type bits; fields lie in the vertex in the order texture, colour,
// normal, position.
enum : int {
  GU_TEXTURE_32BITF = 3 << 0,
  GU_COLOR_8888 = 7 << 2,
  GU_NORMAL_32BITF = 3 << 5,
  GU_VERTEX_32BITF = 3 << 7,
  GU_TRANSFORM_3D = 0 << 23,
  GU_TRANSFORM_2D = 1 << 23,  // positions are screen pixels
};

// States for sceGuEnable / sceGuDisable
enum {
  GU_ALPHA_TEST = 0,
  GU_DEPTH_TEST = 1,
  GU_SCISSOR_TEST = 2,
  GU_STENCIL_TEST = 3,
  GU_BLEND = 4,
  GU_CULL_FACE = 5,
  GU_DITHER = 6,
  GU_FOG = 7,
  GU_CLIP_PLANES = 8,
  GU_TEXTURE_2D = 9,
};

// Pixel formats
enum {
  GU_PSM_5650 = 0,
  GU_PSM_5551 = 1,
  GU_PSM_4444 = 2,
  GU_PSM_8888 = 3,
};

enum { GU_CCW = 0, GU_CW = 1 };  // sceGuFrontFace: which winding on screen faces the viewer
enum { GU_FLAT = 0, GU_SMOOTH = 1 };

// Texture filters and wrap modes
enum { GU_NEAREST = 0, GU_LINEAR = 1 };
enum { GU_REPEAT = 0, GU_CLAMP = 1 };

// Texture functions and their alpha component
enum {
  GU_TFX_MODULATE = 0,
  GU_TFX_DECAL = 1,
  GU_TFX_BLEND = 2,
  GU_TFX_REPLACE = 3,
  GU_TFX_ADD = 4,
};
enum { GU_TCC_RGB = 0, GU_TCC_RGBA = 1 };

// Blend operations and factors. As source factor, 0 and 1 stand for the
// destination colour (GU_DST_COLOR, GU_ONE_MINUS_DST_COLOR); as destination
// factor, for the source colour. GU_FIX takes the fixed colour given with the
// factor (sceGuBlendFunc's srcfix / destfix, 24-bit).
enum {
  GU_ADD = 0,
  GU_SUBTRACT = 1,
  GU_REVERSE_SUBTRACT = 2,
  GU_MIN = 3,
  GU_MAX = 4,
  GU_ABS = 5,
};
enum {
  GU_SRC_COLOR = 0,
  GU_ONE_MINUS_SRC_COLOR = 1,
  GU_SRC_ALPHA = 2,
  GU_ONE_MINUS_SRC_ALPHA = 3,
  GU_DST_ALPHA = 4,
  GU_ONE_MINUS_DST_ALPHA = 5,
  GU_DST_COLOR = 0,
  GU_ONE_MINUS_DST_COLOR = 1,
  GU_FIX = 10,
};

// Depth functions
enum {
  GU_NEVER = 0,
  GU_ALWAYS = 1,
  GU_EQUAL = 2,
  GU_NOTEQUAL = 3,
  GU_LESS = 4,
  GU_LEQUAL = 5,
  GU_GREATER = 6,
  GU_GEQUAL = 7,
};

// sceGuClear flags
enum {
  GU_COLOR_BUFFER_BIT = 1,
  GU_STENCIL_BUFFER_BIT = 2,
  GU_DEPTH_BUFFER_BIT = 4,
};

enum { GU_DIRECT = 0 };             // sceGuStart context
// The list memory given to sceGuStart must hold this many bytes.
enum { GU_LIST_BYTES = 1 << 20 };
enum { GU_SYNC_FINISH = 0 };        // sceGuSync mode
enum { GU_SYNC_WAIT = 0 };          // sceGuSync what
enum { GU_FALSE = 0, GU_TRUE = 1 };  // sceGuDisplay

extern "C" {

void sceGuInit(void);
void sceGuTerm(void);

// Opens a list in the given memory (the renderer's one 1 MiB list).
void sceGuStart(int context, void* list);
// Closes the list and hands it to the graphics processor; returns the bytes used.
int sceGuFinish(void);
// Waits until the processor has drawn everything recorded: the finished
// list, or within a list the commands so far (so that the caller may then
// change memory they read, such as a texture's pixels).
int sceGuSync(int mode, int what);
// Scratch memory inside the current list (16-byte aligned), valid until the
// list has been drawn. A list that fills up is drawn as far as it goes and
// refilled from its start, so no command and no vertex is lost: a block not
// yet named by a draw is kept until its draw has run, and so is a block named
// again by a draw before the refill has passed over it; blocks already drawn
// are reused. A request that can never fit (larger than the list, or
// negative) returns null: the caller skips its draw.
void* sceGuGetMemory(int size);

void sceGuDrawArray(int prim, int vtype, int count, const void* indices, const void* vertices);

// Buffer offsets count from the start of video memory; strides are in pixels.
// Drawing goes to 32-bit (GU_PSM_8888) buffers.
void sceGuDrawBuffer(int psm, void* fbp, int frameWidth);
void sceGuDispBuffer(int width, int height, void* dispbp, int dispbw);
void sceGuDepthBuffer(void* zbp, int zbw);
// Exchanges the draw and display buffers; returns the new draw buffer's offset.
void* sceGuSwapBuffers(void);
int sceGuDisplay(int state);

void sceGuOffset(unsigned int x, unsigned int y);
void sceGuViewport(int cx, int cy, int width, int height);
void sceGuScissor(int x, int y, int width, int height);

void sceGuEnable(int state);
void sceGuDisable(int state);
void sceGuFrontFace(int order);
void sceGuShadeModel(int mode);

void sceGuTexMode(int tpsm, int maxmips, int a2, int swizzle);
void sceGuTexImage(int mipmap, int width, int height, int tbw, const void* tbp);
void sceGuTexFilter(int min, int mag);
void sceGuTexWrap(int u, int v);
void sceGuTexEnvColor(unsigned int color);
void sceGuTexScale(float u, float v);
void sceGuTexOffset(float u, float v);
void sceGuTexFunc(int tfx, int tcc);
void sceGuTexFlush(void);

void sceGuBlendFunc(int op, int src, int dest, unsigned int srcfix, unsigned int destfix);

void sceGuClearColor(unsigned int color);
void sceGuClearDepth(unsigned int depth);
void sceGuClear(int flags);
void sceGuAmbientColor(unsigned int color);
void sceGuColor(unsigned int color);
void sceGuDepthRange(int nearZ, int farZ);
void sceGuDepthFunc(int function);

}  // extern "C"
