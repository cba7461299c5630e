// The simulated print: what the dots of a page look like on paper.
//
// Every dot is a disc centred on its cell.  A large dot (and the dot of a
// one-bit mode) has a diameter of sqrt(2) x the larger cell pitch, so that a
// plane of large dots closes; a medium dot has half its area, a small dot a
// quarter.  The dots of one ink form a union (ink laid twice darkens no
// more), the inks multiply in linear light, each letting through its own
// colour (linear sRGB) where it lies, over white paper.  The light is
// integrated over 256 sample points in every cell and averaged to the preview
// resolution.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dot_planes.h"
#include "rgb_image.h"

namespace tktool {

struct PreviewInk {
    uint32_t plane;
    std::array<uint8_t, 3> rgb;  // sRGB colour of the solid ink on paper
};

double SrgbToLinear(uint8_t v);
uint8_t LinearToSrgb(double v);
// LinearToSrgb by table, the same code for every value at a fraction of the
// cost (the previews' pixels go through it).
uint8_t EncodeSrgb(double v);

using LinearRgb = std::array<double, 3>;

// Area of paper that one dot's ink amounts to, by dot code: a small dot a
// quarter of a large one, a medium one half, a large one and a one-bit dot a
// whole cell.  This is the nominal ink volume, before any spread.
struct DotAreas {
    std::array<double, 4> twoBit{0.0, 0.25, 0.5, 1.0};
    double oneBit = 1.0;
    double Of(int bits, int code) const { return bits == 1 ? (code ? oneBit : 0.0) : twoBit[code & 3]; }
};

// Nominal ink of a plane's dots in a rectangle of cells [x0, x1) x [y0, y1),
// 0 to 1.
double Coverage(const DotPlanes &planes, uint32_t plane, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                const DotAreas &areas = {});

// How cells are lit: Fast by default; Plain is the straightforward
// integration that Fast must match bit for bit (kept to check it).
enum class PreviewPath { Fast, Plain };

// One finished row of a preview: `width` pixels as linear light (three floats
// a pixel, 1 for bare paper) and as 8-bit sRGB (null for an output that asked
// for light only).  Valid during the call only.
struct PreviewRow {
    uint32_t y;
    uint32_t width;
    const float *linear;
    const uint8_t *srgb;
};
using PreviewSink = std::function<void(const PreviewRow &)>;

// Size of the preview of a page of `cells` print cells at `dpi`, drawn at
// `previewDpi` (at least one pixel).
uint32_t PreviewSize(uint32_t cells, uint32_t dpi, double previewDpi);

// A preview fed one print row at a time.  Each call of AddRow hands over all
// planes of the next print row; finished preview rows go to the sinks in
// order.  Only the few print rows a disc can reach are held, so a page of any
// height streams through in constant memory.  Finish flushes the rows left
// (rows past the page's end carry no dots).
class PreviewStream {
public:
    // `width` x `height` print cells of `bits` bits per dot at xdpi x ydpi;
    // `inks` name the planes printed.  At most eight inks.
    PreviewStream(uint32_t width, uint32_t height, int bits, uint32_t xdpi, uint32_t ydpi,
                  std::vector<PreviewInk> inks, PreviewPath path = PreviewPath::Fast);
    ~PreviewStream();
    PreviewStream(const PreviewStream &) = delete;
    PreviewStream &operator=(const PreviewStream &) = delete;

    // Adds a preview of outWidth x outHeight pixels; print cells are averaged
    // into the pixel they fall in.  `srgb`: the rows carry 8-bit sRGB too.
    // Call before the first row.
    void AddOutput(uint32_t outWidth, uint32_t outHeight, PreviewSink sink, bool srgb = true);

    // Plane p of the row starts at row + p x planeStride, packed as the
    // library writes it.
    void AddRow(const uint8_t *row, size_t planeStride);
    void Finish();

    uint32_t RowsHeld() const;  // print rows kept in memory

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The whole-page preview at `previewDpi`, in sRGB.
RgbImage RenderPreview(const DotPlanes &planes, const std::vector<PreviewInk> &inks, uint32_t xdpi,
                       uint32_t ydpi, double previewDpi, PreviewPath path = PreviewPath::Fast);

// Mean light (linear RGB, 1 for paper) of the simulated print over the cells
// [x0, x1) x [y0, y1); dots around the rectangle spread into it.
LinearRgb MeanLight(const DotPlanes &planes, const std::vector<PreviewInk> &inks, uint32_t xdpi, uint32_t ydpi,
                    uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, PreviewPath path = PreviewPath::Fast);

// Mean relative luminance (1 for bare paper, 0 for black) of the simulated print
// over a rectangle of cells.
double SimulatedReflectance(const DotPlanes &planes, const std::vector<PreviewInk> &inks, uint32_t xdpi,
                            uint32_t ydpi, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);

}  // namespace tktool
