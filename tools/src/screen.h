// Screening a whole page through a halftone session, and what comes out: dot
// planes, their ink coverage and a simulated print.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host.h"
#include "image.h"
#include "progress.h"

namespace tktool {

// The dots of a page: `count` planes of `bits` bits per dot, packed as the
// library writes them (first dot in the high bits).  Row y of plane p starts
// at y x rowPitch + p x planeStride, so a colour row holds its seven planes
// one after another, as the library's plane stride expects.
struct DotPlanes {
    uint32_t width = 0, height = 0;
    int bits = 1;
    uint32_t count = 1;
    size_t planeStride = 0, rowPitch = 0;
    std::vector<uint8_t> data;

    DotPlanes() = default;
    DotPlanes(uint32_t width, uint32_t height, int bits, uint32_t count);
    uint8_t *Row(uint32_t plane, uint32_t y) { return data.data() + y * rowPitch + plane * planeStride; }
    const uint8_t *Row(uint32_t plane, uint32_t y) const {
        return data.data() + y * rowPitch + plane * planeStride;
    }
    int Code(uint32_t plane, uint32_t x, uint32_t y) const {
        const uint8_t byte = Row(plane, y)[x * bits / 8];
        const int shift = 8 - bits - static_cast<int>((x * bits) % 8);
        return (byte >> shift) & ((1 << bits) - 1);
    }
};

struct ScreenResult {
    DotPlanes planes;
    double seconds = 0;  // time spent inside Halftone
    uint64_t calls = 0;
};

// Screens `page` (sRGB at the print resolution) row by row, or row pair by row
// pair in the band mode.  Monochrome modes receive the page's luminance.
// Throws LibraryError on a failing Halftone call.
ScreenResult ScreenPage(const HalftoneSession &session, const ScreeningMode &mode, const RgbImage &page,
                        Progress *progress);

// Area of paper that one dot covers, by dot code: a small dot a quarter of a
// cell, a medium one half, a large one and a one-bit dot the whole cell (the
// volumes the sample store's dot split assumes).
struct DotAreas {
    std::array<double, 4> twoBit{0.0, 0.25, 0.5, 1.0};
    double oneBit = 1.0;
    double Of(int bits, int code) const { return bits == 1 ? (code ? oneBit : 0.0) : twoBit[code & 3]; }
};

// Share of paper covered by a plane's dots in a rectangle of cells
// [x0, x1) x [y0, y1), 0 to 1.
double Coverage(const DotPlanes &planes, uint32_t plane, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                const DotAreas &areas = {});

struct PreviewInk {
    uint32_t plane;
    std::array<uint8_t, 3> rgb;
};

// The simulated print: every dot laid down as its ink over an area by its
// size, inks multiplied together in linear light, cells averaged down to
// `previewDpi`, and the result in sRGB.
RgbImage RenderPreview(const DotPlanes &planes, const std::vector<PreviewInk> &inks, uint32_t xdpi,
                       uint32_t ydpi, double previewDpi, const DotAreas &areas = {});

// Mean relative luminance (1 for bare paper, 0 for black) of the simulated print over a
// rectangle of cells.
double SimulatedReflectance(const DotPlanes &planes, const std::vector<PreviewInk> &inks, uint32_t x0,
                            uint32_t y0, uint32_t x1, uint32_t y1, const DotAreas &areas = {});

double SrgbToLinear(uint8_t v);
uint8_t LinearToSrgb(double v);

}  // namespace tktool
