// What every example shares: its resources, a caption font, a title bar and
// the screenshot key.
//
// The examples' resources are made at build time by the project's tools and
// lie in examples/Res/ beside the programs (the game owns Res/), so each
// example points the file system there before it loads anything.
#pragma once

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

// A dark bar across the top of the screen with the example's title on the
// left and a hint (its keys) on the right.
void ExampleDrawTitle(const char* title, const char* hint);

// Saves the shown frame (the last finished one) as shot_NNN.png in the
// working folder, with the first number not taken yet; returns that number,
// or 0 when no file could be written.
int ExampleSaveScreenshot();

// The screenshot key of every example: SELECT saves a screenshot. Call once
// a frame from Update; returns the number of the shot just taken, or 0.
int ExampleScreenshotKey();
