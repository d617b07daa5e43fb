// What every example shares: its resources, a caption font, a title bar that
// names its keys and the screenshot key.
//
// The examples' resources are made at build time by the project's tools and
// lie in examples/Res/ beside the programs (the game owns Res/), so each
// example points the file system there before it loads anything.
#pragma once

#include <initializer_list>

#include "engine/graphics/KTexture.h"

class KBitmapFont;

constexpr const char* EXAMPLE_RESOURCE_ROOT = "examples/Res/";
constexpr int EXAMPLE_SCREEN_WIDTH = 480;
constexpr int EXAMPLE_SCREEN_HEIGHT = 272;

// Points the file system at the examples' resources.
void ExampleUseResources();

// The caption font (DejaVu Sans, 11 pixels), loaded on first use
// and kept for the program's life; its colour is reset to white at each use.
KBitmapFont* ExampleCaptionFont();

// A button an example answers to (PSP_CTRL_...) and what it does there.
struct ExampleKey {
  unsigned button;
  const char* action;
};

// A dark bar across the top of the screen with the example's title on the
// left and, on the right, its keys: each button by its name on the handheld
// and the desktop's default key for it ("Cross [X] restart"), followed by
// the screenshot key and START, which every example has.
void ExampleDrawTitle(const char* title, std::initializer_list<ExampleKey> keys = {});

// The text ExampleDrawTitle shows for a button: "Cross [X]".
const char* ExampleButtonName(unsigned button);

// The screenshot key of every example: SELECT asks the host for a screenshot
// of the next frame shown, saved as the host's own screenshot key (F12 on
// the desktop) saves it, with the same message. Call once a frame from Update.
void ExampleScreenshotKey();
