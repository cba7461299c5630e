// The two-bit row driver of modes 3 and 6: kernel choice and the row loop.
#include "halftone/rows/replicate.h"
#include "halftone/rows/row_pointers.h"
#include "halftone/rows/row_frame.h"
#include "halftone/rows/two_bit_kernels.h"

namespace tk {
namespace {

// Resolution pairs and their kernels; the first matching line decides.
struct KernelChoice {
    bool (*matches)(uint32_t x, uint32_t y);
    RowKernel kernel;
};

constexpr KernelChoice kKernelChoices[] = {
    {[](uint32_t x, uint32_t y) { return x == 2880 && y == 720; }, RowKernel2880},
    {[](uint32_t x, uint32_t y) { return x == 720 && y == 360; }, RowKernel720x360},
    {[](uint32_t x, uint32_t y) { return x == y; }, RowKernelSquare},
    {[](uint32_t x, uint32_t y) { return x == 2u * y; }, RowKernelDouble},
    {[](uint32_t x, uint32_t y) { return 2u * x == y; }, RowKernelHalf},
};
constexpr RowKernel kOtherPairKernel = RowKernelSquare;

// Modes 3 and 6 take monochrome input (pixelFormat 0): one byte a pixel.
constexpr uint32_t kMonoPixelBytes = 1;

}  // namespace

RowKernel SelectRowKernel(uint32_t xResolution, uint32_t yResolution) {
    for (const KernelChoice &choice : kKernelChoices)
        if (choice.matches(xResolution, yResolution)) return choice.kernel;
    return kOtherPairKernel;
}

TkStatus RowDriver(HalftoneContext *ctx, const HalftoneCall &call) {
    const RowKernel kernel = SelectRowKernel(ctx->xResolution, ctx->yResolution);
    uint8_t *buffer = ctx->screen.replicate[0].data();
    for (uint32_t i = 0; i < call.rowCount; ++i) {
        // Refused before replication, which would otherwise run past the buffer.
        if (ColumnRangeExceeds(call.firstColumn, call.pixelCount, ctx->maxPixels)) return TK_ERR_RANGE;
        if (const TkStatus st = RowPointersStatus(call, i, 0); st != TK_OK) return st;
        const uint8_t *input = ReplicatedPlane(InputPlane(call, i), buffer, ctx, kMonoPixelBytes, call.pixelCount);
        const TkStatus status = kernel(ctx, input, call.outputRows[i], call.planeStride, call.dotOffset,
                                       call.pixelCount, call.firstColumn, 1, call.rowIndex + i, 0, call.option);
        if (status != TK_OK) return status;
    }
    return TK_OK;
}

}  // namespace tk
