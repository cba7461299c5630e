// One-bit error diffusion of monochrome rows (mode 8 without colour).
#pragma once

#include <cstdint>

#include "halftone/rows/row_frame.h"

namespace tk {

// The checks a one-bit row makes before it touches anything: 523, 518, 520.
TkStatus MonoFrameStatus(const HalftoneContext &ctx, uint32_t pixelCount, uint32_t firstColumn,
                         uint32_t rowCount, uint32_t option);

// Row kernels of the calling convention RowKernel; result 0, 518, 520 or 523.
TkStatus MonoKernel(HalftoneContext *ctx, const uint8_t *input, uint8_t *output,
                    uint32_t planeStride, uint32_t dotOffset, uint32_t pixelCount,
                    uint32_t firstColumn, uint32_t rowCount, uint32_t rowIndex, uint32_t reserved,
                    uint32_t option);
TkStatus MonoKernelDouble(HalftoneContext *ctx, const uint8_t *input, uint8_t *output,
                          uint32_t planeStride, uint32_t dotOffset, uint32_t pixelCount,
                          uint32_t firstColumn, uint32_t rowCount, uint32_t rowIndex,
                          uint32_t reserved, uint32_t option);
// Their fast siblings: the same dots, the filters compiled for their taps.
TkStatus MonoKernelFast(HalftoneContext *ctx, const uint8_t *input, uint8_t *output,
                        uint32_t planeStride, uint32_t dotOffset, uint32_t pixelCount,
                        uint32_t firstColumn, uint32_t rowCount, uint32_t rowIndex, uint32_t reserved,
                        uint32_t option);
TkStatus MonoKernelDoubleFast(HalftoneContext *ctx, const uint8_t *input, uint8_t *output,
                              uint32_t planeStride, uint32_t dotOffset, uint32_t pixelCount,
                              uint32_t firstColumn, uint32_t rowCount, uint32_t rowIndex,
                              uint32_t reserved, uint32_t option);

}  // namespace tk
