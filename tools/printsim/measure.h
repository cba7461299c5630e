// How faithfully a simulated print reproduces its page: CIEDE2000 between the
// page and the print, both low-passed over cells of about 0.15 mm in linear
// light, and the lightness of the darkest neutral printed.  Monochrome prints
// are judged against the page's CIE lightness alone (a neutral of that L*).
#pragma once

#include <optional>
#include <vector>

#include "colour.h"
#include "dot_planes.h"
#include "rgb_image.h"
#include "preview.h"

namespace tktool {

// Resolution of the measuring grid: cells of 0.15 mm.
constexpr double kMeasureDpi = 25.4 / 0.15;

struct PrintFigures {
    double meanDeltaE = 0, p95DeltaE = 0, maxDeltaE = 0;
    std::optional<double> darkestNeutralL;  // printed L* where the page is darkest and neutral
    bool againstLightness = false;           // monochrome: against the page's L*
};

struct SimulatedPrint {
    RgbImage preview;      // at the preview resolution
    PrintFigures figures;  // measured on the 0.15 mm grid
};

// Draws the preview and measures the print against `page` (sRGB at the print
// resolution) in one pass over the dots.
SimulatedPrint SimulateAndMeasure(const RgbImage &page, const DotPlanes &planes, const std::vector<PreviewInk> &inks,
                                  uint32_t xdpi, uint32_t ydpi, double previewDpi, bool mono);

// A flat patch: its colour asked for and printed (the mean light of its
// cells), and the difference.
struct PatchFigures {
    Lab asked, printed;
    double deltaE;
};
PatchFigures MeasurePatch(const DotPlanes &planes, const std::vector<PreviewInk> &inks, uint32_t xdpi, uint32_t ydpi,
                          uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, const std::array<uint8_t, 3> &rgb,
                          bool mono);

// Mean and 95th percentile of a list of differences.
std::pair<double, double> MeanAndP95(std::vector<double> values);

// The page's colour as a monochrome print should render it: the neutral of
// its CIE lightness.
Lab NeutralOf(const Lab &lab);

}  // namespace tktool
