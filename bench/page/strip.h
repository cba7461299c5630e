// The bench's test material: an A4-wide strip of a realistic page (smooth
// photographic areas with fine grain, flat tints, bare paper, text-like
// strokes), the same picture at every print resolution, and the ink amounts
// the plain pass screens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tkbench {

constexpr double kA4WidthIn = 210.0 / 25.4;
constexpr double kA4HeightIn = 297.0 / 25.4;

// Print cells of an A4-wide row at `xdpi`.
uint32_t A4Cells(uint32_t xdpi);
// Dots of a whole A4 page at xdpi x ydpi.
double A4Dots(uint32_t xdpi, uint32_t ydpi);

// 8-bit sRGB, three bytes per cell, rows without padding.
struct Strip {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t *Row(uint32_t y) const { return rgb.data() + size_t{y} * width * 3; }
};

// `height` rows of the page, `width` cells wide, drawn at xdpi x ydpi; the
// picture depends only on the position in inches, so every resolution
// shows the same page.
Strip MakeStrip(uint32_t width, uint32_t height, uint32_t xdpi, uint32_t ydpi);

// The rows as the library takes them: one grey byte per cell (monochrome),
// or blue, green, red.
std::vector<uint8_t> GreyRows(const Strip &s);
std::vector<uint8_t> BgrRows(const Strip &s);

// Ink amounts (0 none, 255 full) for the plain pass: one plane per ink and
// row, `inks` planes of `width` bytes after one another for each row.  One
// ink is the darkness of the grey; seven are a simple split into dark and
// light cyan, magenta and black, and yellow.
std::vector<uint8_t> InkRows(const Strip &s, int inks);

}  // namespace tkbench
