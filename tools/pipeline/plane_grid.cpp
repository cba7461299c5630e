/*
 * Sums the dot area of each ink over a coarse grid and turns the sums into images. The constructor
 * prepares tables so that AddRow can work a byte at a time, with one lookup for area and one for
 * column. Images divides each sum by the cell's number of dot positions, counted for the full
 * page, so rows not yet added look like bare paper.
 */
#include "plane_grid.h"

#include <algorithm>
#include <utility>

#include "preview.h"

namespace tktool {

PlaneInkGrid::PlaneInkGrid(std::vector<Ink> inks, uint32_t width, uint32_t height, int bits, uint32_t gridWidth,
                           uint32_t gridHeight)
    : inks_(std::move(inks)), height_(height), gridWidth_(std::max(1u, gridWidth)),
      gridHeight_(std::max(1u, gridHeight)), rowBytes_((size_t{width} * bits + 7) / 8),
      dotsOfCell_(gridWidth_), rowsOfCell_(gridHeight_),
      area_(inks_.size(), std::vector<float>(size_t{gridWidth_} * gridHeight_)) {
    const DotAreas areas;
    const int perByte = 8 / bits;
    // Dots are taken from the high bits down: at 2 bits, byte 0xE4 holds 3, 2, 1, 0.
    for (int byte = 0; byte < 256; ++byte)
        for (int i = 0; i < perByte; ++i)
            byteArea_[byte] += static_cast<float>(areas.Of(bits, (byte >> (8 - bits * (i + 1))) & ((1 << bits) - 1)));
    cellOfByte_.resize(rowBytes_);
    for (size_t b = 0; b < rowBytes_; ++b) {
        const uint64_t firstDot = b * perByte;
        // A byte counts wholly in its first dot's column. With 1000 one-bit dots on 100 columns,
        // byte 2 (dots 16 to 23) goes to column 1. The divisor is counted the same way, so the
        // shares stay consistent.
        cellOfByte_[b] = static_cast<uint32_t>(firstDot * gridWidth_ / width);
        dotsOfCell_[cellOfByte_[b]] += static_cast<uint32_t>(std::min<uint64_t>(perByte, width - firstDot));
    }
    // Uses the same mapping as AddRow; 10 rows on 4 grid rows give 3, 2, 3, 2.
    for (uint32_t y = 0; y < height; ++y) ++rowsOfCell_[uint64_t{y} * gridHeight_ / height];
}

void PlaneInkGrid::AddRow(const uint8_t *row, size_t planeStride) {
    // A row beyond the page would index past the grid, so it is ignored.
    if (y_ >= height_) return;
    const size_t at = size_t{static_cast<uint32_t>(uint64_t{y_} * gridHeight_ / height_)} * gridWidth_;
    for (size_t i = 0; i < inks_.size(); ++i) {
        const uint8_t *p = row + inks_[i].plane * planeStride;
        float *cells = area_[i].data() + at;
        for (size_t b = 0; b < rowBytes_; ++b)
            if (p[b]) cells[cellOfByte_[b]] += byteArea_[p[b]];
    }
    ++y_;
}

std::vector<RgbImage> PlaneInkGrid::Images() const {
    std::vector<RgbImage> out;
    for (size_t i = 0; i < inks_.size(); ++i) {
        RgbImage image;
        image.width = gridWidth_;
        image.height = gridHeight_;
        image.pixels.resize(size_t{gridWidth_} * gridHeight_ * 3);
        std::array<double, 3> ink;
        for (int c = 0; c < 3; ++c) ink[c] = SrgbToLinear(inks_[i].rgb[c]);
        for (uint32_t gy = 0; gy < gridHeight_; ++gy)
            for (uint32_t gx = 0; gx < gridWidth_; ++gx) {
                const double positions = static_cast<double>(dotsOfCell_[gx]) * rowsOfCell_[gy];
                // A grid finer than the bytes leaves columns without positions; they stay white
                // instead of dividing by zero.
                const double cover =
                    positions > 0 ? std::min(1.0, area_[i][size_t{gy} * gridWidth_ + gx] / positions) : 0.0;
                uint8_t *px = image.Row(gy) + 3 * gx;
                for (int c = 0; c < 3; ++c) px[c] = LinearToSrgb(1.0 - cover * (1.0 - ink[c]));
            }
        out.push_back(std::move(image));
    }
    return out;
}

}  // namespace tktool
