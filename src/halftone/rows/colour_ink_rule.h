// What the seven-ink colour kernels share: the ink channels, the filter
// rule, the grid lookup and the smoothing.
#pragma once

#include <bit>
#include <cstdint>

#include "halftone/rows/filters.h"
#include "halftone/halftone_context.h"

namespace tk::colour_rows {

constexpr uint32_t kInkCount = 7;
constexpr uint32_t kSmoothedInks = 6;  // a0 to a5; a6 keeps its own amount
constexpr uint32_t kWhiteSum = 3 * 255;
constexpr uint32_t kLowByte = 0xFF;
// Bit 0 of the second matrix value takes no part in the grid rounding.
constexpr uint32_t kRoundingBits = 0xFE;
constexpr uint8_t kDotPattern = 0xFF;
// Column distance of the second matrix value, which gives the rounding
// threshold of the grid coordinates and the second dither offset.
constexpr uint32_t kSecondMatrixColumn = 24;

// Which of the pixel's two dither offsets moves an ink's threshold, and which way.
enum OffsetSource : uint8_t { kOffsetO1 = 0, kOffsetO2 = 1 };

struct InkChannel {
    uint8_t plane;
    OffsetSource offset;
    int8_t sign;
};

// Ink amount j diffuses its error in error row j.
inline constexpr InkChannel kInkChannels[kInkCount] = {
    {0, kOffsetO2, +1}, {4, kOffsetO2, +1}, {1, kOffsetO2, -1}, {5, kOffsetO2, -1},
    {2, kOffsetO1, +1}, {3, kOffsetO1, -1}, {6, kOffsetO1, +1},
};

// Filters by the band of an ink amount a: above T1, above T2, at most T2.
struct ColourFilterRule {
    const Filter *noDotAboveT1;
    const Filter *noDot;
    const Filter *dot[3];
};
inline constexpr ColourFilterRule kColourRule = {
    &kFilterD1, &kFilterN1, {&kFilterD1, &kFilterD2, &kFilterD3}};

// No rounding weight reaches a full level weight: a level on a grid point
// keeps its cell.
static_assert(kRoundingBits < kFullLevelWeight);

// ---- The grid lookup -----------------------------------------------------------

// The shift that scales the second matrix value to a rounding weight: the
// significant bits of (matrixCells + 1) >> 9.
inline uint32_t RoundingShift(uint32_t matrixCells) {
    return static_cast<uint32_t>(std::bit_width((matrixCells + 1) >> 9));
}

// The rounding weight m2 of column c (also the index of its second dither
// offset): the matrix value kSecondMatrixColumn columns on, scaled, without
// bit 0.
inline uint32_t RoundingWeight(const uint16_t *matrixRow, uint32_t c, uint32_t widthMask, uint32_t roundingShift) {
    return (uint32_t{matrixRow[(c + kSecondMatrixColumn) & widthMask]} >> roundingShift) & kRoundingBits;
}

// A cell of the colour grid: one coordinate per colour byte.
struct GridCell {
    int32_t axis[3];
};

// Colour bytes to ink amounts: each byte's grid coordinate, rounded up when
// the lower point's weight does not exceed m2, and the cell's entry in the
// table the selector picks.
class GridLookup {
public:
    explicit GridLookup(const ScreenState &screen)
        : levelMap_(screen.levelMap.data()), tables_{screen.colourTable[1], screen.colourTable[0]} {}

    GridCell Cell(const uint8_t *colour, uint32_t m2) const {
        return {{Coordinate(colour[0], m2), Coordinate(colour[1], m2), Coordinate(colour[2], m2)}};
    }

    // kColourEntryBytes bytes, the seven amounts first.
    const uint8_t *Entry(const GridCell &cell, uint8_t selector) const {
        const uint32_t index =
            (uint32_t(cell.axis[2]) * kOneBitGridPoints + uint32_t(cell.axis[1])) * kOneBitGridPoints +
            uint32_t(cell.axis[0]);
        return tables_[selector == kFirstTableSelector] + kColourEntryBytes * index;
    }

private:
    int32_t Coordinate(uint8_t level, uint32_t m2) const {
        const uint8_t *entry = levelMap_ + 2 * level;
        return entry[0] + (entry[1] <= m2 ? 1 : 0);
    }

    const uint8_t *levelMap_;
    const uint8_t *tables_[2];  // by selector: any other byte, then kFirstTableSelector
};

// ---- The smoothing -----------------------------------------------------------

// A pixel whose cell neighbours the previous pixel's (or is it) takes, for
// the smoothed inks, the mean of its amounts and the previous pixel's,
// rounded up on an even matrix value.
constexpr int32_t SmoothingRound(bool even) { return even ? 1 : 0; }

// The previous pixel's amounts.  The start amounts are never read: no pixel
// is near the start cell.
constexpr int32_t kStartAmounts[kSmoothedInks] = {0, 0, 0, 0, 1000, 1000};

// The previous pixel's cell.  It starts beyond the grid's reach (cells 0 to
// kOneBitGridPoints), so that the first pixel is near none.
class CellMemory {
public:
    // True when `cell` neighbours the remembered cell, which it replaces.
    bool NearThenRemember(const GridCell &cell) {
        bool near = true;
        for (int axis = 0; axis < 3; ++axis) {
            const int32_t d = cell.axis[axis] - last_.axis[axis];
            near = near && d >= -1 && d <= 1;
            last_.axis[axis] = cell.axis[axis];
        }
        return near;
    }

private:
    GridCell last_{{35, 0, 0}};
};

}  // namespace tk::colour_rows
