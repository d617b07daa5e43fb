/*
 * Gives every example its shared helpers: a resource root set on the file system, one caption font
 * made on first use and shared by all callers, a button-name table, and the title bar. The title
 * bar builds its key hint in a fixed buffer, measures it against the room the title leaves, and
 * renders both with the shared font. Because that font is shared, ExampleCaptionFont resets its
 * colour and scale on each call, and ExampleDrawTitle puts its width factor and colour back before
 * returning.
 */
#include "examples/common/ExampleCommon.h"

#include <cstring>

#include "engine/core/KEngine.h"
#include "engine/files/KFileSystem.h"
#include "engine/graphics/KRenderer.h"
#include "engine/text/KBitmapFont.h"
#include "platform/ctrl.h"
#include "platform/screenshot.h"

namespace {

constexpr int TITLE_BAR_HEIGHT = 18;
constexpr PixelColor TITLE_BAR_COLOR = 0xE0301810;  // dark blue, mostly opaque
constexpr PixelColor TITLE_COLOR = 0xFFFFFFFF;
constexpr PixelColor HINT_COLOR = 0xFFB0D0E0;
constexpr float TITLE_MARGIN = 6;
constexpr float TITLE_GAP = 12;  // least room between the title and the keys

// Each button by its name on the handheld and the desktop's default key for
// it (the first one host/controls.cpp gives).
struct ButtonName {
  unsigned button;
  const char* name;
};
constexpr ButtonName BUTTON_NAMES[] = {
    {PSP_CTRL_CROSS, "Cross [X]"},     {PSP_CTRL_CIRCLE, "Circle [O]"},
    {PSP_CTRL_SQUARE, "Square [Z]"},   {PSP_CTRL_TRIANGLE, "Triangle [T]"},
    {PSP_CTRL_LTRIGGER, "L [Q]"},      {PSP_CTRL_RTRIGGER, "R [E]"},
    {PSP_CTRL_START, "Start [P]"},     {PSP_CTRL_SELECT, "Select [Tab]"},
    {PSP_CTRL_UP, "Up [Up]"},          {PSP_CTRL_DOWN, "Down [Down]"},
    {PSP_CTRL_LEFT, "Left [Left]"},    {PSP_CTRL_RIGHT, "Right [Right]"},
};

// Owned here and never deleted; every caller of ExampleCaptionFont gets this same object.
KBitmapFont* gCaption = nullptr;

// Appends text to the hint, cut short when it is full.
void Append(char* hint, std::size_t capacity, const char* text) {
  const std::size_t used = std::strlen(hint);
  // strncat writes at most capacity - used - 1 characters and then the terminator. With 256 bytes
  // and 250 used, at most 5 are added and the last byte holds the terminator. Once only the
  // terminator's byte is left, nothing is added.
  if (used + 1 < capacity) std::strncat(hint, text, capacity - used - 1);
}

}  // namespace

void ExampleUseResources() { KFileSystem::GetInstance()->SetResourceRoot(EXAMPLE_RESOURCE_ROOT); }

KBitmapFont* ExampleCaptionFont() {
  if (!gCaption) gCaption = new KBitmapFont("caption.fnt");
  gCaption->SetColor(0xFFFFFFFF);
  gCaption->SetScale(1.0f);
  return gCaption;
}

// This is a linear search for an exact match, so a mask of two buttons, or any button not in the
// table, gets "?".
const char* ExampleButtonName(unsigned button) {
  for (const ButtonName& b : BUTTON_NAMES) {
    if (b.button == button) return b.name;
  }
  return "?";
}

void ExampleDrawTitle(const char* title, std::initializer_list<ExampleKey> keys) {
  char hint[256] = "";
  for (const ExampleKey& key : keys) {
    Append(hint, sizeof hint, ExampleButtonName(key.button));
    Append(hint, sizeof hint, " ");
    Append(hint, sizeof hint, key.action);
    Append(hint, sizeof hint, "   ");
  }
  Append(hint, sizeof hint, ExampleButtonName(PSP_CTRL_SELECT));
  Append(hint, sizeof hint, " or [F12] screenshot   ");
  Append(hint, sizeof hint, ExampleButtonName(PSP_CTRL_START));
  Append(hint, sizeof hint, " quit");

  KRenderer* renderer = KRenderer::GetInstance();
  renderer->FillRect(0, 0, EXAMPLE_SCREEN_WIDTH, TITLE_BAR_HEIGHT, TITLE_BAR_COLOR);
  KBitmapFont* font = ExampleCaptionFont();
  font->SetColor(TITLE_COLOR);
  font->Render(ALIGN_LEFT, title, TITLE_MARGIN, 2);
  // A long list of keys is narrowed rather than run into the title.
  const float room = EXAMPLE_SCREEN_WIDTH - 2 * TITLE_MARGIN - TITLE_GAP - font->GetStringWidth(title);
  const float width = font->GetStringWidth(hint);
  // For example, a title 40 wide leaves 480 - 12 - 12 - 40 = 416 of room, so a hint 520 wide is
  // drawn at 416 / 520 = 0.8 of its width.
  if (width > room) font->SetWidthFactor(room / width);
  font->SetColor(HINT_COLOR);
  font->Render(ALIGN_RIGHT, hint, EXAMPLE_SCREEN_WIDTH - TITLE_MARGIN, 2);
  // Restored because the font is shared, so no later user of it inherits the narrowing.
  font->SetWidthFactor(1.0f);
  font->SetColor(0xFFFFFFFF);
}

void ExampleScreenshotKey() {
  if (KEngine::GetInstance()->IsButtonPressed(PSP_CTRL_SELECT)) HostRequestScreenshot();
}
