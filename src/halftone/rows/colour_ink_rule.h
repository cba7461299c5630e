// What the seven-ink colour kernels share: the ink channels, the filter
// rule and the constants of the grid lookup and the smoothing.
#pragma once

#include <cstdint>

#include "halftone/rows/filters.h"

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

// Grid cell and amounts of the previous pixel.  The start cell lies beyond
// the grid's reach (cells 0 to kOneBitGridPoints), so no pixel is near it and
// the start amounts are never read.
constexpr int32_t kStartCell[3] = {35, 0, 0};
constexpr int32_t kStartAmounts[kSmoothedInks] = {0, 0, 0, 0, 1000, 1000};

}  // namespace tk::colour_rows
