// The three band kernels of mode 7: one pair loop, three unit steps.
#include "halftone/band/band_kernel.h"
#include "halftone/band/band_pair_loop.h"

namespace tk {

// Binds each entry point to one constant rule set and hands the call to the shared pair loop,
// whose status comes back unchanged. The rule set supplies the units' starting activity, the
// function that runs them and the choice of output writer. Nothing is kept here between calls:
// error rows and the last position live in the context, so row order matters.
TkStatus BandKernelSquare(HalftoneContext *ctx, const uint8_t *const *slots,
                          uint8_t *const *outputRows, uint32_t planeStride, int32_t dotOffset,
                          uint32_t pixelCount, uint32_t firstColumn, uint32_t rowCount,
                          uint32_t rowIndex) {
    // A refused call, such as one with rowCount other than 2, returns before error rows or output
    // change.
    return RunBandKernel(kSquareKernel, ctx, slots, outputRows, planeStride, dotOffset,
                         pixelCount, firstColumn, rowCount, rowIndex);
}

TkStatus BandKernelDouble(HalftoneContext *ctx, const uint8_t *const *slots,
                          uint8_t *const *outputRows, uint32_t planeStride, int32_t dotOffset,
                          uint32_t pixelCount, uint32_t firstColumn, uint32_t rowCount,
                          uint32_t rowIndex) {
    // An odd pixelCount still runs a whole last pair: 5 pixels from column 0 take x through 0, 2
    // and 4.
    return RunBandKernel(kDoubleKernel, ctx, slots, outputRows, planeStride, dotOffset,
                         pixelCount, firstColumn, rowCount, rowIndex);
}

TkStatus BandKernel2880(HalftoneContext *ctx, const uint8_t *const *slots,
                        uint8_t *const *outputRows, uint32_t planeStride, int32_t dotOffset,
                        uint32_t pixelCount, uint32_t firstColumn, uint32_t rowCount,
                        uint32_t rowIndex) {
    // The wide spread reaches from 17 columns before a pair's left column to 18 after it, so error
    // rows need room beyond both ends.
    return RunBandKernel(k2880Kernel, ctx, slots, outputRows, planeStride, dotOffset,
                         pixelCount, firstColumn, rowCount, rowIndex);
}

TkStatus BandKernelSquareFast(HalftoneContext *ctx, const uint8_t *const *slots,
                              uint8_t *const *outputRows, uint32_t planeStride, int32_t dotOffset,
                              uint32_t pixelCount, uint32_t firstColumn, uint32_t rowCount,
                              uint32_t rowIndex) {
    return RunBandKernel(kSquareKernelFast, ctx, slots, outputRows, planeStride, dotOffset,
                         pixelCount, firstColumn, rowCount, rowIndex);
}

TkStatus BandKernelDoubleFast(HalftoneContext *ctx, const uint8_t *const *slots,
                              uint8_t *const *outputRows, uint32_t planeStride, int32_t dotOffset,
                              uint32_t pixelCount, uint32_t firstColumn, uint32_t rowCount,
                              uint32_t rowIndex) {
    // dotOffset 21 starts at byte 4 of each plane row and keeps the 5 dots before it.
    return RunBandKernel(kDoubleKernelFast, ctx, slots, outputRows, planeStride, dotOffset,
                         pixelCount, firstColumn, rowCount, rowIndex);
}

TkStatus BandKernel2880Fast(HalftoneContext *ctx, const uint8_t *const *slots,
                            uint8_t *const *outputRows, uint32_t planeStride, int32_t dotOffset,
                            uint32_t pixelCount, uint32_t firstColumn, uint32_t rowCount,
                            uint32_t rowIndex) {
    // The loop ends by storing each unit's two pending errors; without that the next row would
    // lose them.
    return RunBandKernel(k2880KernelFast, ctx, slots, outputRows, planeStride, dotOffset,
                         pixelCount, firstColumn, rowCount, rowIndex);
}

}  // namespace tk
