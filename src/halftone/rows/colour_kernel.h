// One-bit error diffusion of seven-ink colour rows (mode 8 with colour).
#pragma once

#include <cstdint>

#include "halftone/dispatch.h"

namespace tk {

// Bytes of one grid entry of the 32-point colour tables the kernel reads.
constexpr uint32_t kColourEntryBytes = 8;

// Screens one row segment: colour row of 3 bytes per pixel, selector row of
// 1 byte per pixel, seven output planes planeStride bytes apart.  Result 0
// or 518.
using ColourKernelFn = TkStatus (*)(HalftoneContext *ctx, const uint8_t *colourRow,
                                    const uint8_t *selectorRow, uint8_t *output,
                                    uint32_t planeStride, uint32_t dotOffset, uint32_t pixelCount,
                                    uint32_t firstColumn, uint32_t rowIndex);

TkStatus ColourKernel(HalftoneContext *ctx, const uint8_t *colourRow, const uint8_t *selectorRow,
                      uint8_t *output, uint32_t planeStride, uint32_t dotOffset,
                      uint32_t pixelCount, uint32_t firstColumn, uint32_t rowIndex);

}  // namespace tk
