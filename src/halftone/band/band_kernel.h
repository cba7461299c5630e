// The band kernels of mode 7: the driver calls one of them per call.
#pragma once

#include <cstdint>

#include "halftone/halftone_context.h"

namespace tk {

TkStatus BandKernelSquare(HalftoneContext *ctx, const uint8_t *const *slots,
                          uint8_t *const *outputRows, uint32_t planeStride, int32_t dotOffset,
                          uint32_t pixelCount, uint32_t firstColumn, uint32_t rowCount,
                          uint32_t rowIndex);
TkStatus BandKernelDouble(HalftoneContext *ctx, const uint8_t *const *slots,
                          uint8_t *const *outputRows, uint32_t planeStride, int32_t dotOffset,
                          uint32_t pixelCount, uint32_t firstColumn, uint32_t rowCount,
                          uint32_t rowIndex);
TkStatus BandKernel2880(HalftoneContext *ctx, const uint8_t *const *slots,
                        uint8_t *const *outputRows, uint32_t planeStride, int32_t dotOffset,
                        uint32_t pixelCount, uint32_t firstColumn, uint32_t rowCount,
                        uint32_t rowIndex);

// Their fast siblings: the same dots, the units unrolled.
TkStatus BandKernelSquareFast(HalftoneContext *ctx, const uint8_t *const *slots,
                              uint8_t *const *outputRows, uint32_t planeStride, int32_t dotOffset,
                              uint32_t pixelCount, uint32_t firstColumn, uint32_t rowCount,
                              uint32_t rowIndex);
TkStatus BandKernelDoubleFast(HalftoneContext *ctx, const uint8_t *const *slots,
                              uint8_t *const *outputRows, uint32_t planeStride, int32_t dotOffset,
                              uint32_t pixelCount, uint32_t firstColumn, uint32_t rowCount,
                              uint32_t rowIndex);
TkStatus BandKernel2880Fast(HalftoneContext *ctx, const uint8_t *const *slots,
                            uint8_t *const *outputRows, uint32_t planeStride, int32_t dotOffset,
                            uint32_t pixelCount, uint32_t firstColumn, uint32_t rowCount,
                            uint32_t rowIndex);

}  // namespace tk
