#include "engine/text/KBitmapFont.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "engine/files/KFileSystem.h"
#include "engine/files/KResourceWatch.h"
#include "engine/files/resource_report.h"
#include "engine/graphics/KRenderer.h"

char KBitmapFont::sTextBuffer[KBitmapFont::TEXT_BUFFER_SIZE];

namespace {

constexpr char FONT_HEADER[] = "[HGEFONT]";
constexpr int LINE_BUFFER_SIZE = KBitmapFont::MAX_LINE_LENGTH + 1;

bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

// Copies the line at pos into line (terminated) and returns the start of the
// next one, past every line break that follows; null when pos is at the end,
// leaving line untouched. A line too long for the buffer comes back empty, so
// it matches no key and is ignored.
const char* ReadLine(const char* pos, char (&line)[LINE_BUFFER_SIZE]) {
  if (*pos == '\0') return nullptr;
  const char* end = pos;
  while (*end != '\0' && !IsLineBreak(*end)) ++end;
  const std::size_t length = static_cast<std::size_t>(end - pos);
  if (length < sizeof line) {
    std::memcpy(line, pos, length);
    line[length] = '\0';
  } else {
    line[0] = '\0';
  }
  while (IsLineBreak(*end)) ++end;
  return end;
}

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Reads " , %d" as scanf would: optional white space, a comma, then a decimal
// integer with its own leading white space and sign. Values beyond int are
// held at its ends.
bool ReadCommaInt(const char** pos, int* value) {
  const char* p = *pos;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  if (*p != ',') return false;
  ++p;
  char* end = nullptr;
  const long v = std::strtol(p, &end, 10);
  if (end == p) return false;
  *value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  *pos = end;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

KBitmapFont::KBitmapFont(const char* fileName) {
  if (!fileName) return;
  Load(fileName);
  KResourceWatch::Add(fileName, this, &KBitmapFont::Reload);
}

// --watch: the description is read into a new font, whose glyphs and
// pictures then change places with this one's; scale, colour and the other
// settings stay. A description that gives no glyph keeps the old font.
bool KBitmapFont::Reload(void* object, const char* fileName) {
  auto* font = static_cast<KBitmapFont*>(object);
  KBitmapFont fresh(fileName);
  bool any = false;
  for (const KQuad* glyph : fresh.mGlyphs) any = any || glyph;
  if (!any) return false;
  std::swap(font->mTexture, fresh.mTexture);
  std::swap(font->mGlyphs, fresh.mGlyphs);
  std::swap(font->mSpaceBefore, fresh.mSpaceBefore);
  std::swap(font->mSpaceAfter, fresh.mSpaceAfter);
  std::swap(font->mHeight, fresh.mHeight);
  std::swap(font->mOldTextures, fresh.mOldTextures);
  font->SetColor(font->mColor);
  return true;  // fresh goes with the old glyphs and pictures
}

KBitmapFont::~KBitmapFont() {
  KResourceWatch::Remove(this);
  for (KQuad*& glyph : mGlyphs) {
    delete glyph;
    glyph = nullptr;
  }
  delete mTexture;
  for (KTexture* texture : mOldTextures) delete texture;
}

void KBitmapFont::Load(const char* fileName) {
  KFileSystem* files = KFileSystem::GetInstance();
  if (!files->OpenFile(fileName)) return;
  const int size = files->GetFileSize();
  char* buffer = nullptr;
  if (size > 0 && size <= MAX_FILE_SIZE) buffer = new (std::nothrow) char[size + 1];
  const bool noMemory = size > 0 && size <= MAX_FILE_SIZE && !buffer;
  int filled = 0;
  while (buffer && filled < size) {
    const int n = files->ReadFile(buffer + filled, size - filled);
    if (n < 0) {
      delete[] buffer;
      buffer = nullptr;
    } else if (n == 0) {
      break;
    } else {
      filled += n;
    }
  }
  files->CloseFile();
  const char* root = files->GetResourceRoot().c_str();
  if (!buffer) {
    ReportResourceFailure(root, fileName,
                          size > MAX_FILE_SIZE ? "refused as too large for a font description"
                          : noMemory           ? "no memory to read it"
                                               : "cannot be read, or empty");
    return;
  }
  buffer[filled] = '\0';

  char line[LINE_BUFFER_SIZE];
  const char* pos = ReadLine(buffer, line);
  if (!pos || std::strcmp(line, FONT_HEADER) != 0)
    ReportResourceFailure(root, fileName, "not a font description (its first line is not [HGEFONT])");
  if (pos && std::strcmp(line, FONT_HEADER) == 0) {
    bool stop = false;
    while (!stop && (pos = ReadLine(pos, line)) != nullptr) {
      if (StartsWith(line, "Bitmap")) {
        ReadBitmapLine(line, fileName, &stop);
      } else if (StartsWith(line, "Char") && !ReadCharLine(line)) {
        // A font with some glyphs missing would draw other text than asked:
        // without memory for one, the font has none.
        DropGlyphs();
        ReportResourceFailure(root, fileName, "no memory for its glyphs");
        stop = true;
      }
    }
  }
  delete[] buffer;
}

void KBitmapFont::DropGlyphs() {
  for (KQuad*& glyph : mGlyphs) {
    delete glyph;
    glyph = nullptr;
  }
  for (float& space : mSpaceBefore) space = 0.0f;
  for (float& space : mSpaceAfter) space = 0.0f;
  mHeight = 0.0f;
  delete mTexture;
  mTexture = nullptr;
  for (KTexture* texture : mOldTextures) delete texture;
  mOldTextures.clear();
}

void KBitmapFont::ReadBitmapLine(const char* line, const char* fileName, bool* stop) {
  char name[LINE_BUFFER_SIZE];
  if (std::sscanf(line, "Bitmap = %255s", name) != 1) return;

  // The picture lies in the description's folder: keep fileName up to its last
  // backslash, or else its last slash.
  const char* slash = std::strrchr(fileName, '\\');
  if (!slash) slash = std::strrchr(fileName, '/');
  const std::size_t folderLength = slash ? static_cast<std::size_t>(slash - fileName) + 1 : 0;
  const std::size_t nameLength = std::strlen(name);
  if (folderLength + nameLength > static_cast<std::size_t>(MAX_PATH_LENGTH)) {
    *stop = true;  // a path that long names no picture that can be loaded
    return;
  }
  char path[MAX_PATH_LENGTH + 1];
  std::memcpy(path, fileName, folderLength);
  std::memcpy(path + folderLength, name, nameLength + 1);

  KTexture* texture = KRenderer::GetInstance()->LoadTexture(path, TEXTURE_MAIN_MEMORY);
  if (!texture) {
    *stop = true;
    return;
  }
  if (!RetireTexture()) {
    delete texture;
    DropGlyphs();
    ReportResourceFailure(KFileSystem::GetInstance()->GetResourceRoot().c_str(), fileName,
                          "no memory for its glyphs");
    *stop = true;
    return;
  }
  mTexture = texture;
}

bool KBitmapFont::RetireTexture() {
  // Glyphs made before a later "Bitmap" line keep drawing from the picture
  // they were cut from, so it lives as long as one of them uses it.
  std::size_t kept = 0;
  for (KTexture* old : mOldTextures) {
    if (GlyphsUse(old)) {
      mOldTextures[kept++] = old;
    } else {
      delete old;
    }
  }
  mOldTextures.resize(kept);
  if (!mTexture) return true;
  if (GlyphsUse(mTexture)) {
    try {
      mOldTextures.push_back(mTexture);
    } catch (const std::bad_alloc&) {
      return false;
    }
  } else {
    delete mTexture;
  }
  mTexture = nullptr;
  return true;
}

bool KBitmapFont::GlyphsUse(const KTexture* texture) const {
  for (const KQuad* glyph : mGlyphs) {
    if (glyph && glyph->mTex == texture) return true;
  }
  return false;
}

bool KBitmapFont::ReadCharLine(const char* line) {
  const char* p = std::strchr(line, '=');
  if (!p) return true;
  ++p;
  while (*p == ' ') ++p;

  int code = 0;
  if (*p == '"') {
    // The character's own byte and then the closing quote, whatever stands there.
    if (p[1] == '\0' || p[2] == '\0') return true;
    code = static_cast<unsigned char>(p[1]);
    p += 3;
  } else {
    for (int digit; (digit = HexDigit(*p)) >= 0; ++p) {
      code = code * 16 + digit;
      if (code >= GLYPH_COUNT) return true;
    }
  }

  int values[6];
  for (int& value : values) {
    if (!ReadCommaInt(&p, &value)) return true;
  }
  return SetGlyph(code, values[0], values[1], values[2], values[3], values[4], values[5]);
}

bool KBitmapFont::SetGlyph(int code, int x, int y, int width, int height, int before,
                           int after) {
  KQuad* glyph = new (std::nothrow) KQuad(mTexture, static_cast<float>(x), static_cast<float>(y),
                                          static_cast<float>(width), static_cast<float>(height));
  if (!glyph) return false;
  glyph->SetColor(mColor);
  delete mGlyphs[code];  // a glyph defined twice keeps its last definition
  mGlyphs[code] = glyph;
  mSpaceBefore[code] = static_cast<float>(before);
  mSpaceAfter[code] = static_cast<float>(after);
  if (static_cast<float>(height) > mHeight) mHeight = static_cast<float>(height);
  return true;
}

void KBitmapFont::SetColor(PixelColor color) {
  mColor = color;
  for (KQuad* glyph : mGlyphs) {
    if (glyph) glyph->SetColor(color);
  }
}

KQuad* KBitmapFont::GlyphFor(unsigned char c, float* before, float* after) const {
  if (!mGlyphs[c]) c = '?';
  *before = mSpaceBefore[c];
  *after = mSpaceAfter[c];
  return mGlyphs[c];
}

float KBitmapFont::LineWidth(const char* begin, const char* end) const {
  float sum = 0.0f;
  for (const char* p = begin; p < end; ++p) {
    float before, after;
    if (const KQuad* glyph = GlyphFor(static_cast<unsigned char>(*p), &before, &after)) {
      sum += glyph->mWidth + before + after + mTracking;
    }
  }
  return sum;
}

float KBitmapFont::GetStringWidth(const char* text) const {
  if (!text) return 0.0f;
  float widest = 0.0f;
  const char* p = text;
  while (*p != '\0') {
    const char* end = p;
    while (*end != '\0' && *end != '\n') ++end;
    const float width = LineWidth(p, end);
    if (width > widest) widest = width;
    // A carriage return inside a line is a character; only those right after
    // a line feed are part of the break.
    while (IsLineBreak(*end)) ++end;
    p = end;
  }
  return widest * mScale * mWidthFactor;
}

float KBitmapFont::PenStart(int align, const char* text, float x) const {
  switch (align & 3) {
    case ALIGN_RIGHT:
      return x - GetStringWidth(text);
    case ALIGN_CENTER:
      return x - std::trunc(GetStringWidth(text) * 0.5f);
    default:
      return x;
  }
}

void KBitmapFont::Render(int align, const char* text, float x, float y) {
  if (!text) return;
  KRenderer* renderer = KRenderer::GetInstance();
  const float xScale = mScale * mWidthFactor;
  float pen = PenStart(align, text, x);
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') {
      y += std::trunc(mHeight * mScale * mLineSpacing);
      pen = PenStart(align, p + 1, x);
      continue;
    }
    float before, after;
    KQuad* glyph = GlyphFor(static_cast<unsigned char>(*p), &before, &after);
    if (!glyph) continue;
    pen += before * xScale;
    // A glyph defined before any picture was loaded has nothing to draw
    // from; it keeps its place in the line.
    if (glyph->mTex) renderer->RenderQuad(glyph, pen, y, mRotation, xScale, mScale);
    pen += (glyph->mWidth + after + mTracking) * xScale;
  }
}

void KBitmapFont::Printf(int align, float x, float y, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // vsnprintf cuts what does not fit and always terminates.
  if (!format || std::vsnprintf(sTextBuffer, sizeof sTextBuffer, format, args) < 0) {
    sTextBuffer[0] = '\0';
  }
  va_end(args);
  Render(align, sTextBuffer, x, y);
}

void KBitmapFont::Wrap(char* text, float width) const {
  // Breaks replace spaces in place. A word runs from p to e, the first space,
  // line feed or terminator at or after p; a run of spaces gives empty words.
  char* lineStart = text;
  char* lastSpace = nullptr;  // the space that ended the previous word on this line
  char* p = text;
  for (;;) {
    char* e = p;
    while (*e != '\0' && *e != ' ' && *e != '\n') ++e;
    if (LineWidth(lineStart, e) * mScale * mWidthFactor > width) {
      if (p == lineStart) {
        if (*e == ' ') *e = '\n';  // the word fills its own line
      } else {
        *lastSpace = '\n';  // the word opens the next line
        lineStart = lastSpace + 1;
      }
    }
    if (*e == '\n') {
      lineStart = p = e + 1;
    } else if (*e == '\0') {
      return;
    } else {
      lastSpace = e;
      p = e + 1;
    }
  }
}

void KBitmapFont::PrintfBox(int align, float x, float y, float width, float height,
                            const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (!format || std::vsnprintf(sTextBuffer, sizeof sTextBuffer, format, args) < 0) {
    sTextBuffer[0] = '\0';
  }
  va_end(args);

  Wrap(sTextBuffer, width);
  int lines = 1;
  for (const char* p = sTextBuffer; *p != '\0'; ++p) lines += *p == '\n';

  float originX = x;
  switch (align & 3) {
    case ALIGN_RIGHT:
      originX = x + width;
      break;
    case ALIGN_CENTER:
      originX = x + std::trunc(width * 0.5f);
      break;
  }
  const float blockHeight = mHeight * mLineSpacing * mScale * static_cast<float>(lines);
  float originY = y;
  switch (align & 12) {
    case ALIGN_BOTTOM:
      originY = y + (height - blockHeight);
      break;
    case ALIGN_MIDDLE:
      originY = y + std::trunc((height - blockHeight) * 0.5f);
      break;
  }
  Render(align, sTextBuffer, originX, originY);
}
