// One-bit error diffusion of seven-ink colour rows (mode 8 with colour).
#pragma once

#include <cstdint>

#include "halftone/dispatch.h"

namespace tk {

// The colour kernel of the calling convention ColourKernelFn; result 0 or 518.
TkStatus ColourKernel(HalftoneContext *ctx, const uint8_t *colourRow, const uint8_t *selectorRow,
                      uint8_t *output, uint32_t planeStride, uint32_t dotOffset,
                      uint32_t pixelCount, uint32_t firstColumn, uint32_t rowIndex);
// Its fast sibling: the same dots, the filters compiled for their taps.
TkStatus ColourKernelFast(HalftoneContext *ctx, const uint8_t *colourRow, const uint8_t *selectorRow,
                          uint8_t *output, uint32_t planeStride, uint32_t dotOffset,
                          uint32_t pixelCount, uint32_t firstColumn, uint32_t rowIndex);

}  // namespace tk
