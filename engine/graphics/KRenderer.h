// KRenderer: the engine's one drawing object. It sets the graphics processor
// up, opens and closes every frame, caches the texture and blend state it
// last sent, and draws textured quads, untextured primitives, screenshots and,
// with the 3D option, textured triangles through the matrix stacks.
// Main thread only; every drawing call lies between BeginScene and EndScene.
#pragma once

#include "engine/graphics/KTexture.h"

// Frame buffer blend factors for SetTexBlend besides the library's own numbers
// (2 source alpha, 3 one minus source alpha, ...).
enum {
  BLEND_ZERO = 0x1000,
  BLEND_ONE = 0x1002,
};

// Placement argument of CreateTexture and LoadTexture.
enum {
  TEXTURE_MAIN_MEMORY = 0,
  TEXTURE_VIDEO_MEMORY = 1,
};

// A corner for RenderQuadPoints.
struct KPoint {
  PixelColor color;
  float x, y, z;
};

// Vertex of a textured quad strip, as written into the display list.
struct KQuadVertex {
  float u, v;
  PixelColor color;
  float x, y, z;
};
static_assert(sizeof(KQuadVertex) == 24, "quad vertex layout");

// Vertex of an untextured primitive.
struct KColorVertex {
  PixelColor color;
  float x, y, z;
};
static_assert(sizeof(KColorVertex) == 16, "primitive vertex layout");

// Three vertices drawn through the current matrices.
struct KTriangle3D {
  struct Vertex {
    float u, v;
    float x, y, z;
  } v[3];
};
static_assert(sizeof(KTriangle3D) == 60, "triangle layout");

// What an image decoder hands LoadTexture.
struct KLoadedImage {
  PixelColor* mBits = nullptr;
  int mWidth = 0, mHeight = 0;
  int mTexWidth = 0, mTexHeight = 0;
  bool mInVideoRam = false;
};

// Hook run on every freshly decoded image, with the finished buffer (in its
// final layout) and the image's own size. Not owned by the renderer.
class KImageFilter {
 public:
  virtual void ProcessImage(PixelColor* pixels, int width, int height) = 0;
  virtual ~KImageFilter() = default;
};

class KRenderer {
 public:
  static KRenderer* GetInstance();
  static void Destroy();
  // Chooses the 3D option for a renderer made afterwards.
  static void Set3D(bool enable);

  // Options
  void EnableVSync(bool enable);
  void EnableTextureFilter(bool enable);  // takes effect at the next BeginScene
  void SetImageFilter(KImageFilter* filter);

  // Frame
  void BeginScene();
  void EndScene();
  void ClearScreen(PixelColor color);

  // State and quads
  void SetClip(int x, int y, int width, int height);
  void SetTexBlend(int src, int dest);
  void BindTexture(KTexture* texture);
  void RenderQuad(KQuad* quad, float x, float y, float angle, float xScale, float yScale);
  // Corners in the order bottom-left, bottom-right, top-right, top-left.
  void RenderQuadPoints(KQuad* quad, const KPoint points[4]);

  // Textures and images (the caller owns what these return)
  KTexture* CreateTexture(int width, int height, int placement);
  KTexture* LoadTexture(const char* fileName, int placement);
  void LoadJpeg(KLoadedImage* image, const char* fileName, int placement);
  void LoadPng(KLoadedImage* image, const char* fileName, int placement);
  void LoadGif(KLoadedImage* image, const char* fileName, int placement);

  // Primitives (screen pixels, no transform)
  void PlotPixel(float x, float y, PixelColor color);
  void PlotPixels(const float* xs, const float* ys, int count, PixelColor color);
  void DrawLine(float x1, float y1, float x2, float y2, PixelColor color);
  void DrawThickLine(float x1, float y1, float x2, float y2, float halfWidth, PixelColor color);
  void DrawRect(float x, float y, float width, float height, PixelColor color);
  void FillRect(float x, float y, float width, float height, PixelColor color);
  // colors: top-left, bottom-left, bottom-right, top-right
  void FillGradientRect(float x, float y, float width, float height, const PixelColor colors[4]);
  void DrawPolygon(const float* xs, const float* ys, int count, PixelColor color);
  void FillPolygon(const float* xs, const float* ys, int count, PixelColor color);
  void DrawRegularPolygon(float x, float y, float size, float angle, int count, PixelColor color);
  void FillRegularPolygon(float x, float y, float size, float angle, int count, PixelColor color);
  void DrawCircle(float x, float y, float radius, PixelColor color);
  void FillCircle(float x, float y, float radius, PixelColor color);
  void FillRoundRect(float x, float y, float width, float height, float radius, PixelColor color);
  void FillRoundRectLines(float x, float y, float width, float height, float radius, PixelColor color);

  // The shown frame as a 480 x 272 RGB PNG: 0 when the file cannot be made or
  // written, otherwise the result of closing it (0 when it closed cleanly).
  int ScreenShot(const char* fileName);

  // 3D mode (with the 3D option)
  void Enable2DMode();
  void Enable3DMode();
  void SetFieldOfView(float degrees);
  void ResetModelView();
  void PushMatrix();
  void PopMatrix();
  void RotateX(float radians);
  void RotateY(float radians);
  void RotateZ(float radians);
  void Translate(float x, float y, float z);
  void RenderTriangles(KTexture* texture, const KTriangle3D* triangles, int start, int count);

  // Read by the image loaders and by BeginScene.
  int mSwizzle = 1;

 private:
  KRenderer();
  ~KRenderer();
  KRenderer(const KRenderer&) = delete;
  KRenderer& operator=(const KRenderer&) = delete;
  void SetUp();
  // Reserves `bytes` of video memory for buffer `slot` (0 draw, 1 display, 2
  // depth) and gives its offset from the start of video memory.
  void* ReserveBuffer(int slot, int bytes);
  // Sends the texture unless it is the one sent last in this frame; whether
  // it was sent.
  bool UseTexture(const KTexture* texture);
  // Whether drawing now reaches the frame (between BeginScene and
  // EndScene); otherwise the call is dropped and the first such call says so.
  bool DrawingAllowed();
  // The quad's texture and texture function, each sent only when it differs
  // from the one sent last in this frame.
  void UseQuadState(const KQuad* quad);
  // What UseQuadState found to differ, sent.
  void SendQuadState(const KQuad* quad);
  // RenderQuad's strips, for a quad past the usual case.
  void RenderStrips(const KQuad* quad, float x, float y, float angle, float xScale, float yScale);
  // Appends a quad given as the four vertices of a triangle strip; false
  // when the list cannot supply the memory.
  bool DrawQuadStrip(const KQuadVertex vertices[4]);
  // Appends the sprite between two opposite corners, in the strip's vertex
  // layout; false when the list cannot supply the memory.
  bool DrawQuadSprite(const KQuadVertex& topLeft, const KQuadVertex& bottomRight);
  // Vertex memory for count primitive vertices, or null when it cannot be had.
  KColorVertex* PrimitiveVertices(int count);
  void DrawPrimitive(int primitive, const KColorVertex* vertices, int count);

 public:
  // Renderer state; public so that tests and tools can read it.
  int mVideoMemoryOffset = 0;
  int mCurrentTextureId = -1;
  int mCurrentTexFunc = -1;
  bool mVSync = false;
  int mNextTextureId = 0;
  int mTextureFilter = 1;  // 1 bilinear, 2 nearest
  int mBlendSrc = -1, mBlendDest = -1;  // no pair cached
  KImageFilter* mImageFilter = nullptr;
  int mRenderMode = 0;  // 0 plain 2D, 1 3D-capable in 2D mode, 2 3D mode
  float mFieldOfView = 75.0f;
  float mSinTable[360];
  float mCosTable[360];

  static bool sEnable3D;

 private:
  static KRenderer* sInstance;
  // What set-up reserved from the video memory allocator (frame buffers and,
  // with the 3D option, the depth buffer); given back by Destroy.
  void* mReservedVideoMemory[3] = {nullptr, nullptr, nullptr};
  bool mInScene = false;
  bool mToldOutsideScene = false;
};
