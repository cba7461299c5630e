// The built-in test page: grey and colour ramps, grey steps, saturated and
// pastel patches, skin-like tones, a smooth photographic-style scene and fine
// lines, drawn at any print resolution from one description in inches.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rgb_image.h"

namespace tktool {

// A flat patch of the page, in inches from the top left corner.
struct Patch {
    std::string name;
    double x0, y0, x1, y1;
    std::array<uint8_t, 3> rgb;
    bool greyStep = false;  // one of the grey steps, light to dark in order
};

struct TestPage {
    double widthIn = 3.2, heightIn = 2.4;
    std::vector<Patch> patches;
};

TestPage MakeTestPage(double widthIn, double heightIn);

// The page at xdpi x ydpi print cells (8-bit sRGB).
RgbImage RenderTestPage(const TestPage &page, uint32_t xdpi, uint32_t ydpi);

}  // namespace tktool
