#include "engine/text/KDoubleByteFont.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "engine/files/KFileSystem.h"
#include "engine/files/resource_report.h"
#include "engine/graphics/KRenderer.h"
#include "platform/gu.h"
#include "platform/kernel.h"

KRenderer* KDoubleByteFont::sRenderer = nullptr;

namespace {

constexpr PixelColor INK = 0xFFFFFFFF;
constexpr PixelColor CLEAR = 0;

// Kerning steps between the two widths, in sixteenths of a cell: a
// single-byte glyph after a double-byte one moves 3/16 left, a double-byte
// glyph after a single-byte one 5/16 right.
constexpr float KERN_TO_SINGLE = 3 * -0.0625f;
constexpr float KERN_TO_DOUBLE = 5 * 0.0625f;

// Reads a whole resource into a new array; false when it cannot be opened,
// allocated or read. An empty file gives a null array of 0 bytes.
bool ReadWholeFile(const char* name, unsigned char** data, int* bytes) {
  KFileSystem* files = KFileSystem::GetInstance();
  if (!name || !files->OpenFile(name)) return false;
  const int size = files->GetFileSize();
  if (size <= 0) {
    files->CloseFile();
    *data = nullptr;
    *bytes = 0;
    return size == 0;
  }
  unsigned char* buffer = new (std::nothrow) unsigned char[size];
  if (!buffer) {
    ReportResourceFailure(files->GetResourceRoot().c_str(), name, "no memory for it");
    files->CloseFile();
    return false;
  }
  int done = 0;
  while (done < size) {
    const int got = files->ReadFile(buffer + done, size - done);
    if (got <= 0) break;
    done += got;
  }
  files->CloseFile();
  if (done != size) {
    ReportResourceFailure(files->GetResourceRoot().c_str(), name, "cannot be read to its end");
    delete[] buffer;
    return false;
  }
  *data = buffer;
  *bytes = size;
  return true;
}

}  // namespace

KDoubleByteFont::KDoubleByteFont() { sRenderer = KRenderer::GetInstance(); }

KDoubleByteFont::~KDoubleByteFont() { Release(); }

void KDoubleByteFont::Release() {
  delete[] mDoubleByteGlyphs;
  delete[] mSingleByteGlyphs;
  mDoubleByteGlyphs = mSingleByteGlyphs = nullptr;
  mDoubleByteBytes = mSingleByteBytes = 0;
  delete mTexture;
  mTexture = nullptr;
  if (mCells) {
    for (int k = 0; k < mCellCount; k++) delete mCells[k];
  }
  delete[] mCells;
  mCells = nullptr;
  delete[] mCellCodes;
  mCellCodes = nullptr;
  mNextCell = 0;
}

bool KDoubleByteFont::Load(const char* singleByteFile, const char* doubleByteFile, int size,
                           bool halfWidth) {
  Release();
  // 256 / size cells per row: a size above 256 leaves no cell at all.
  if (size < 1 || size > CACHE_SIZE) return false;

  mCacheWidth = mCacheHeight = CACHE_SIZE;
  mHalfWidth = halfWidth;
  mSize = size;
  mCellsPerRow = mCellsPerColumn = CACHE_SIZE / size;
  mRowBytes = (size + 7) / 8;
  mCellCount = mCellsPerRow * mCellsPerColumn;
  mGlyphBytes = mRowBytes * size;

  mCells = new (std::nothrow) KQuad*[mCellCount]();
  mCellCodes = new (std::nothrow) int[mCellCount];
  mTexture = sRenderer->CreateTexture(CACHE_SIZE, CACHE_SIZE, TEXTURE_VIDEO_MEMORY);
  if (!mCells || !mCellCodes || !mTexture) {
    Release();
    return false;
  }
  for (int k = 0; k < mCellCount; k++) {
    const int column = k % mCellsPerRow, row = k / mCellsPerRow;
    KQuad* quad = new (std::nothrow) KQuad(mTexture, float(column * size), float(row * size),
                                           float(size), float(size));
    if (!quad) {
      Release();
      return false;
    }
    quad->SetHotSpot(float(size / 2), float(size / 2));
    mCells[k] = quad;
    mCellCodes[k] = -1;
  }

  if (!ReadWholeFile(singleByteFile, &mSingleByteGlyphs, &mSingleByteBytes) ||
      !ReadWholeFile(doubleByteFile, &mDoubleByteGlyphs, &mDoubleByteBytes)) {
    Release();
    return false;
  }
  return true;
}

int KDoubleByteFont::CharacterLength(const unsigned char* position) {
  if (position[0] <= MAX_SINGLE_BYTE) return 1;
  return position[1] ? 2 : 0;
}

int KDoubleByteFont::CharacterCode(const char* position) const {
  const auto* p = reinterpret_cast<const unsigned char*>(position);
  const int lead = p[0];
  if (lead <= MAX_SINGLE_BYTE) {
    const int64_t end = int64_t(lead + 1) * SingleByteGlyphBytes();
    return end <= mSingleByteBytes ? DBFONT_SINGLE_BYTE_CODE + lead : DBFONT_MISSING_GLYPH_CODE;
  }
  const int trail = p[1];
  // Outside the grid a code would alias another lead's glyph or fall before
  // the file (a lead byte ending the text has the terminator as its trail).
  if (lead > LEAD_LAST || trail < TRAIL_FIRST || trail > TRAIL_LAST) {
    return DBFONT_MISSING_GLYPH_CODE;
  }
  const int code = lead * TRAILS_PER_LEAD + trail - 24703;  // (lead - 0x81) * 191 + (trail - 0x40)
  const int64_t end = int64_t(code + 1) * mGlyphBytes;
  return end <= mDoubleByteBytes ? code : DBFONT_MISSING_GLYPH_CODE;
}

int KDoubleByteFont::CacheGlyph(const char* position) {
  if (!Loaded() || !position) return -1;
  const int code = CharacterCode(position);

  const int cell = mNextCell;
  // Until the cache has been filled once through, every request takes the
  // next cell without a search, repeated characters included.
  if (mCellCodes[cell] != -1) {
    for (int k = 0; k < mCellCount; k++) {
      if (mCellCodes[k] == code) return k;
    }
  }
  mNextCell = cell + 1 == mCellCount ? 0 : cell + 1;
  // A draw recorded earlier in the frame may still read the cell's old
  // glyph (the processor draws while the list is recorded).
  if (mCellCodes[cell] != -1) sceGuSync(GU_SYNC_FINISH, GU_SYNC_WAIT);
  RenderGlyph(cell, code);
  mCellCodes[cell] = code;
  sceKernelDcacheWritebackAll();
  return cell;
}

// Writes every pixel of the cell: the glyph's ink where it has bits, clear
// everywhere else, so nothing of the cell's previous glyph survives.
void KDoubleByteFont::RenderGlyph(int cell, int code) {
  const int cx = (cell % mCellsPerRow) * mSize;
  const int cy = (cell / mCellsPerRow) * mSize;
  const unsigned rowBytes = unsigned(mTexture->mTexWidth) * 4;
  void* bits = mTexture->mBits;

  const unsigned char* glyph = nullptr;
  int glyphRowBytes = 0;
  int inkLeft = 0, inkWidth = 0;  // columns of the cell the glyph's bits cover
  if (code == DBFONT_MISSING_GLYPH_CODE) {
    // blank
  } else if (code >= DBFONT_SINGLE_BYTE_CODE) {
    const int b = code - DBFONT_SINGLE_BYTE_CODE;
    glyph = mSingleByteGlyphs + b * SingleByteGlyphBytes();
    if (mSize <= 16) {
      // 8 pixels a row, centred: (mSize - 8) / 2 clear columns on the left.
      glyphRowBytes = 1;
      inkLeft = std::max(0, (mSize - 8) / 2);
      inkWidth = std::min(8, mSize);
    } else {
      glyphRowBytes = 2;
      inkWidth = 16;
    }
  } else {
    glyph = mDoubleByteGlyphs + int64_t(code) * mGlyphBytes;
    glyphRowBytes = mRowBytes;
    inkWidth = mSize;
  }

  for (int r = 0; r < mSize; r++) {
    const unsigned char* row = glyph ? glyph + r * glyphRowBytes : nullptr;
    for (int i = 0; i < mSize; i++) {
      PixelColor value = CLEAR;
      const int bit = i - inkLeft;
      if (row && bit >= 0 && bit < inkWidth && (row[bit >> 3] & (0x80 >> (bit & 7)))) value = INK;
      SetSwizzledPixel(bits, value, 4 * (cx + i), cy + r, rowBytes);
    }
  }
}

void KDoubleByteFont::DrawCell(int cell, float x, float y) {
  if (mCellCodes[cell] == DBFONT_MISSING_GLYPH_CODE) return;
  KQuad* quad = mCells[cell];
  quad->SetColor(mColor);
  sRenderer->RenderQuad(quad, x, y, mRotation, mScale, mScale);
}

void KDoubleByteFont::Walk(const char* text, float x0, float y, bool draw, float* widest,
                           float* endY) {
  const float lineH = float(mSize) * mScale;
  float penX = x0, penY = y;
  float widestLine = 0.0f;
  bool prevDouble = true;
  auto newLine = [&]() {
    widestLine = std::max(widestLine, penX);
    penX = x0;
    penY += lineH;
  };

  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    const unsigned b = *p;
    const int length = CharacterLength(p);
    if (length == 0) break;

    if (penY + float(mSize) < 0.0f) {
      // A line above the screen: walked a full cell per character, with no
      // kerning and no half width, and nothing cached.
      if (b < 32) {
        if (b == '\n') newLine();
        p++;
        continue;
      }
      p += length;
      penX += lineH;
      if (penX >= float(SCREEN_WIDTH)) newLine();
      continue;
    }
    if (penY > float(SCREEN_HEIGHT)) break;
    if (b < 32) {
      if (b == '\n') newLine();
      p++;
      continue;
    }

    const bool single = length == 1;
    if (single && prevDouble) {
      penX += lineH * KERN_TO_SINGLE;
      prevDouble = false;
    } else if (!single && !prevDouble) {
      penX += lineH * KERN_TO_DOUBLE;
      prevDouble = true;
    }
    if (draw) DrawCell(CacheGlyph(reinterpret_cast<const char*>(p)), penX, penY);
    p += length;
    penX += (single && mHalfWidth) ? lineH * 0.5f : lineH;
    if (penX >= float(SCREEN_WIDTH)) newLine();
  }
  *widest = std::max(widestLine, penX);
  *endY = penY;
}

void KDoubleByteFont::RenderString(const char* text, int align, float x, float y) {
  if (!Loaded() || !text) return;
  // Only a centred or right-aligned string needs its width before it is drawn.
  float x0 = x;
  if (align == DBFONT_ALIGN_CENTER) x0 = x - float(GetWidth(text) / 2);
  else if (align == DBFONT_ALIGN_RIGHT) x0 = x - float(GetWidth(text));
  sRenderer->BindTexture(mTexture);
  float widest, endY;
  Walk(text, x0, y, true, &widest, &endY);
}

void KDoubleByteFont::Measure(const char* text, int* width, int* height) {
  float widest = 0.0f, endY = 0.0f;
  if (Loaded() && text) Walk(text, 0.0f, float(mSize) * mScale, false, &widest, &endY);
  if (width) *width = int(widest);
  if (height) *height = int(endY);
}

int KDoubleByteFont::GetWidth(const char* text) {
  int width;
  Measure(text, &width, nullptr);
  return width;
}

int KDoubleByteFont::GetHeight(const char* text) {
  int height;
  Measure(text, nullptr, &height);
  return height;
}

// Nothing is bound here: preparing usually happens outside a frame, where a
// bind would leave the renderer believing the texture already sent and the
// first frame drawn from the list would go out without it.
int KDoubleByteFont::PrepareString(const char* text, int* entries) {
  if (!Loaded() || !text || !entries) return 0;
  int count = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    const int length = CharacterLength(p);
    if (length == 0) break;
    if (*p < 32) {
      entries[count++] = DBFONT_ENTRY_CONTROL + *p;
    } else {
      const int cell = CacheGlyph(reinterpret_cast<const char*>(p));
      entries[count++] = length == 1 ? cell | DBFONT_ENTRY_SINGLE_BYTE : cell;
    }
    p += length;
  }
  return count;
}

void KDoubleByteFont::RenderPrepared(const int* entries, int count, float x, float y) {
  if (!Loaded() || !entries) return;
  const float lineH = float(mSize) * mScale;
  float penX = x, penY = y;
  for (int n = 0; n < count; n++) {
    const int entry = entries[n];
    if (entry & DBFONT_ENTRY_CONTROL) {
      if (entry == DBFONT_ENTRY_LINE_FEED) {
        penX = x;
        penY += lineH;
      }
      continue;
    }
    const int cell = entry & DBFONT_ENTRY_CELL_MASK;
    if (entry < 0 || cell >= mCellCount) continue;  // not an entry of this font
    DrawCell(cell, penX, penY);
    const bool single = (entry & DBFONT_ENTRY_SINGLE_BYTE) != 0;
    penX += (single && mHalfWidth) ? lineH * 0.5f : lineH;
    if (penX >= float(SCREEN_WIDTH)) {
      penX = x;
      penY += lineH;
    }
  }
}
