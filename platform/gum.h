// The matrix stacks of the graphics library: projection, view and model.
// Changed matrices are uploaded when sceGumDrawArray draws.
#pragma once

#include "platform/types.h"

struct ScePspFVector3 {
  float x, y, z;
};

enum {
  GU_PROJECTION = 0,
  GU_VIEW = 1,
  GU_MODEL = 2,
};

extern "C" {
void sceGumMatrixMode(int mode);
void sceGumLoadIdentity(void);
void sceGumPerspective(float fovy, float aspect, float nearZ, float farZ);
void sceGumPushMatrix(void);
void sceGumPopMatrix(void);
void sceGumRotateX(float angle);
void sceGumRotateY(float angle);
void sceGumRotateZ(float angle);
void sceGumTranslate(const ScePspFVector3* v);
// Draws with the current projection, view and model matrices (prim 3 triangles).
void sceGumDrawArray(int prim, int vtype, int count, const void* indices, const void* vertices);
}
