// The two-bit row kernels of modes 3 and 6: one row frame, and per kernel a
// table of filters, band limits and threshold rule.
#pragma once

#include <array>
#include <cstdint>

#include "halftone/rows/filters.h"
#include "halftone/rows/row_frame.h"

namespace tk {

// A limit on a dot amount: screenTuning[tuning], or `fixed` when tuning < 0.
struct AmountLimit {
    int8_t tuning;
    uint32_t fixed;
};
constexpr AmountLimit TuningLimit(int index) { return AmountLimit{static_cast<int8_t>(index), 0}; }
constexpr AmountLimit FixedLimit(uint32_t value) { return AmountLimit{-1, value}; }

// Chooses a filter by a dot amount d: the first limit that d exceeds
// (unsigned) picks the filter in its place; d exceeding none picks the
// filter after the last limit.
struct AmountRule {
    uint8_t limitCount;
    std::array<AmountLimit, 3> limits;
    std::array<const Filter *, 4> filters;
};

// What one dot size (large, medium, small) does.
struct DotSizeRule {
    // Sign of the dither offset added to the size's threshold (-1, 0, +1).
    int8_t offsetSign;
    // Without a dot, an amount of 0 drops the error instead of diffusing it.
    bool dropWhenZero;
    // Filter of the error v when the size gets no dot.
    AmountRule noDot;
};

enum DotSize : int { kLargeDot = 0, kMediumDot = 1, kSmallDot = 2, kDotSizes = 3 };

struct TwoBitKernelRules {
    // Filter of a dot, by the band of its amount (the same for every size).
    AmountRule dotBands;
    std::array<DotSizeRule, kDotSizes> sizes;
    // Two input bytes per dot when the context's xExpand is -1.
    bool pairedInput;
};

// The shared row frame: preamble, input stepping, jitter and level, the
// pixel step driven by `rules`, and the packing of the dot codes.
TkStatus ScreenTwoBitRow(const TwoBitKernelRules &rules, HalftoneContext *ctx, const uint8_t *input,
                         uint8_t *output, uint32_t dotOffset, uint32_t pixelCount,
                         uint32_t firstColumn, uint32_t rowIndex);

TkStatus RowKernelSquare(HalftoneContext *ctx, const uint8_t *input, uint8_t *output,
                         uint32_t planeStride, uint32_t dotOffset, uint32_t pixelCount,
                         uint32_t firstColumn, uint32_t rowCount, uint32_t rowIndex,
                         uint32_t reserved, uint32_t option);
TkStatus RowKernelDouble(HalftoneContext *ctx, const uint8_t *input, uint8_t *output,
                         uint32_t planeStride, uint32_t dotOffset, uint32_t pixelCount,
                         uint32_t firstColumn, uint32_t rowCount, uint32_t rowIndex,
                         uint32_t reserved, uint32_t option);
TkStatus RowKernelHalf(HalftoneContext *ctx, const uint8_t *input, uint8_t *output,
                       uint32_t planeStride, uint32_t dotOffset, uint32_t pixelCount,
                       uint32_t firstColumn, uint32_t rowCount, uint32_t rowIndex,
                       uint32_t reserved, uint32_t option);
TkStatus RowKernel720x360(HalftoneContext *ctx, const uint8_t *input, uint8_t *output,
                          uint32_t planeStride, uint32_t dotOffset, uint32_t pixelCount,
                          uint32_t firstColumn, uint32_t rowCount, uint32_t rowIndex,
                          uint32_t reserved, uint32_t option);
TkStatus RowKernel2880(HalftoneContext *ctx, const uint8_t *input, uint8_t *output,
                       uint32_t planeStride, uint32_t dotOffset, uint32_t pixelCount,
                       uint32_t firstColumn, uint32_t rowCount, uint32_t rowIndex,
                       uint32_t reserved, uint32_t option);

// Their fast siblings: the same dots, filters compiled for their taps.
TkStatus RowKernelSquareFast(HalftoneContext *ctx, const uint8_t *input, uint8_t *output,
                             uint32_t planeStride, uint32_t dotOffset, uint32_t pixelCount,
                             uint32_t firstColumn, uint32_t rowCount, uint32_t rowIndex,
                             uint32_t reserved, uint32_t option);
TkStatus RowKernelDoubleFast(HalftoneContext *ctx, const uint8_t *input, uint8_t *output,
                             uint32_t planeStride, uint32_t dotOffset, uint32_t pixelCount,
                             uint32_t firstColumn, uint32_t rowCount, uint32_t rowIndex,
                             uint32_t reserved, uint32_t option);
TkStatus RowKernelHalfFast(HalftoneContext *ctx, const uint8_t *input, uint8_t *output,
                           uint32_t planeStride, uint32_t dotOffset, uint32_t pixelCount,
                           uint32_t firstColumn, uint32_t rowCount, uint32_t rowIndex,
                           uint32_t reserved, uint32_t option);
TkStatus RowKernel720x360Fast(HalftoneContext *ctx, const uint8_t *input, uint8_t *output,
                              uint32_t planeStride, uint32_t dotOffset, uint32_t pixelCount,
                              uint32_t firstColumn, uint32_t rowCount, uint32_t rowIndex,
                              uint32_t reserved, uint32_t option);
TkStatus RowKernel2880Fast(HalftoneContext *ctx, const uint8_t *input, uint8_t *output,
                           uint32_t planeStride, uint32_t dotOffset, uint32_t pixelCount,
                           uint32_t firstColumn, uint32_t rowCount, uint32_t rowIndex,
                           uint32_t reserved, uint32_t option);

}  // namespace tk
