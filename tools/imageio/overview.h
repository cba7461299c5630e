// The overview sheet of a screened page: the picture, the simulated print
// and a map of where their colours differ, side by side, and under them the
// ink of every dot plane, each at the page's shape whatever the resolution
// pair.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "rgb_image.h"

namespace tktool {

struct OverviewSheet {
    // The page and its simulated print on one grid of square cells.
    RgbImage picture, print;
    // CIEDE2000 of each cell of that grid, row by row.
    std::vector<float> deltaE;
    // Each plane's ink on the same grid (white paper where it lays none),
    // with the ink's name.
    std::vector<std::pair<std::string, RgbImage>> planes;
};

// The colour a difference is drawn in: white where there is none, through
// yellow and orange to dark red at 10 and beyond.
std::array<uint8_t, 3> DeltaEColour(float deltaE);

// Writes the sheet as an sRGB PNG (through the image library), each panel
// no wider than `panelWidth` pixels, with a title over each where the image
// library can draw text.  Throws ImageError naming the file.
void WriteOverview(const std::filesystem::path &file, const OverviewSheet &sheet, uint32_t panelWidth = 600);

}  // namespace tktool
