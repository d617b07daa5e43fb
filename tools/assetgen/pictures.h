// The game's four pictures, drawn as scenes for the supersampling rasterizer.
#pragma once

#include "tools/assetgen/raster.h"

namespace assetgen {

constexpr int SUPERSAMPLES = 8;  // 8 x 8 points per pixel

Image MakeWumble();      // 35 x 30, the creature, its middle at the hot spot (16, 13)
Image MakePad();         // 74 x 22, the jumping pad, standing on its bottom edge
Image MakeBackground();  // 480 x 272, sky, hills and meadow
Image MakeHurt();        // 82 x 14, spikes on hot rock; tiles seamlessly side by side

}  // namespace assetgen
