// Mode 8 with colour input: each row through the seven-ink one-bit kernel,
// with the host's selector row or, with one table, the row of ones.
#include "halftone/rows/colour_kernel.h"
#include "halftone/rows/row_frame.h"
#include "halftone/rows/row_pointers.h"

namespace tk {

// With two tables the selector row of row i follows the colour rows at
// inputPlanes[i + 2].
constexpr uint32_t kSelectorPlaneOffset = 2;

TkStatus ColourRowDriver(HalftoneContext *ctx, const HalftoneCall &call) {
    const ColourKernelFn kernel = ctx->screen.kernels.colour;
    if (kernel == nullptr) return TK_ERR_UNSUPPORTED;
    // Entries narrower than the kernel reads would take it past the tables.
    if (ctx->lut[0].channels < kColourEntryBytes || ctx->lut[1].channels < kColourEntryBytes)
        return TK_ERR_PARAM;
    for (uint32_t i = 0; i < call.rowCount; ++i) {
        if (ColumnRangeExceeds(call.firstColumn, call.pixelCount, ctx->maxPixels)) return TK_ERR_RANGE;
        const uint32_t selectorOffset = ctx->lutCount == 1 ? 0 : kSelectorPlaneOffset;
        if (const TkStatus st = RowPointersStatus(call, i, selectorOffset); st != TK_OK) return st;
        const uint8_t *selector =
            ctx->lutCount == 1 ? ctx->screen.onesRow : InputPlane(call, i + kSelectorPlaneOffset);
        const TkStatus status =
            kernel(ctx, InputPlane(call, i), selector, call.outputRows[i], call.planeStride,
                   call.dotOffset, call.pixelCount, call.firstColumn, call.rowIndex + i);
        if (status != TK_OK) return status;
    }
    return TK_OK;
}

}  // namespace tk
