// The ink of each dot plane on a coarse grid of cells, gathered a row of
// dots at a time as a page streams by: what the overview sheet shows of the
// planes, at the page's shape whatever the resolution pair.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rgb_image.h"

namespace tktool {

class PlaneInkGrid {
public:
    struct Ink {
        uint32_t plane;
        std::array<uint8_t, 3> rgb;  // the ink's colour on paper, sRGB
    };
    // A page of width x height dot positions of `bits` bits, onto a grid of
    // gridWidth x gridHeight cells.
    PlaneInkGrid(std::vector<Ink> inks, uint32_t width, uint32_t height, int bits, uint32_t gridWidth,
                 uint32_t gridHeight);
    // Every row of the page in order, as the library packs it: plane p at
    // row + p x planeStride.
    void AddRow(const uint8_t *row, size_t planeStride);
    // Each ink laid over white paper by the share of each cell its dots
    // cover, in the order of `inks`.
    std::vector<RgbImage> Images() const;

private:
    std::vector<Ink> inks_;
    uint32_t height_, gridWidth_, gridHeight_;
    size_t rowBytes_;
    uint32_t y_ = 0;
    std::array<float, 256> byteArea_{};   // the dots of a byte, in large-dot areas
    std::vector<uint32_t> cellOfByte_;    // the grid column of a byte's first dot
    std::vector<uint32_t> dotsOfCell_;    // dot positions of a grid column in a row
    std::vector<uint32_t> rowsOfCell_;    // rows of a grid row
    std::vector<std::vector<float>> area_;  // per ink, per grid cell
};

}  // namespace tktool
