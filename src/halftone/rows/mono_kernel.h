// One-bit error diffusion of monochrome rows (mode 8 without colour).
#pragma once

#include <cstdint>

#include "halftone/setup/halftone_context.h"

namespace tk {

// The one-bit monochrome kernels share the calling convention of the row
// kernels: context, input row, output row, planeStride, dotOffset,
// pixelCount, firstColumn, row count, row index, reserved, option.
// Result 0, 518, 520 or 523.
using MonoKernelFn = TkStatus (*)(HalftoneContext *ctx, const uint8_t *input, uint8_t *output,
                                  uint32_t planeStride, uint32_t dotOffset, uint32_t pixelCount,
                                  uint32_t firstColumn, uint32_t rowCount, uint32_t rowIndex,
                                  uint32_t reserved, uint32_t option);

TkStatus MonoKernel(HalftoneContext *ctx, const uint8_t *input, uint8_t *output,
                    uint32_t planeStride, uint32_t dotOffset, uint32_t pixelCount,
                    uint32_t firstColumn, uint32_t rowCount, uint32_t rowIndex, uint32_t reserved,
                    uint32_t option);
TkStatus MonoKernelDouble(HalftoneContext *ctx, const uint8_t *input, uint8_t *output,
                          uint32_t planeStride, uint32_t dotOffset, uint32_t pixelCount,
                          uint32_t firstColumn, uint32_t rowCount, uint32_t rowIndex,
                          uint32_t reserved, uint32_t option);

}  // namespace tk
