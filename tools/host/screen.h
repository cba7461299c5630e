// Screening a whole page through a halftone session into its dot planes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "dot_planes.h"
#include "host.h"
#include "rgb_image.h"

namespace tktool {

struct ScreenResult {
    DotPlanes planes;
    double seconds = 0;  // time spent inside Halftone
    uint64_t calls = 0;
};

// One page row as the mode wants it: grey bytes, or blue, green, red.
void ConvertRow(const ScreeningMode &mode, const uint8_t *rgb, uint32_t width, uint8_t *out);

// Screens `page` (sRGB at the print resolution) row by row, or row pair by row
// pair in the band mode.  Monochrome modes receive the grey of the page's
// CIE lightness.
// Throws LibraryError on a failing Halftone call.
ScreenResult ScreenPage(const HalftoneSession &session, const ScreeningMode &mode, const RgbImage &page);

}  // namespace tktool
