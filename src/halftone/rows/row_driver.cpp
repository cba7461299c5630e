// The two-bit row driver of modes 3 and 6: the row loop around the stored kernel.
#include "halftone/rows/replicate.h"
#include "halftone/rows/row_pointers.h"
#include "halftone/rows/row_frame.h"
#include "halftone/rows/two_bit_kernels.h"

namespace tk {
namespace {

// Modes 3 and 6 take monochrome input (pixelFormat 0): one byte a pixel.
constexpr uint32_t kMonoPixelBytes = 1;

}  // namespace

TkStatus RowDriver(HalftoneContext *ctx, const HalftoneCall &call) {
    const RowKernel kernel = ctx->screen.kernels.twoBitRow;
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
