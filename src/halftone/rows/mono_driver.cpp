// Mode 8 with monochrome input: each row through the one-bit kernel of the
// resolution class.
#include "halftone/rows/mono_kernel.h"
#include "halftone/rows/row_pointers.h"

namespace tk {

// An empty call (rowCount 0) returns TK_OK, provided a kernel is set.
TkStatus MonoRowDriver(HalftoneContext *ctx, const HalftoneCall &call) {
    const RowKernel kernel = ctx->screen.kernels.mono;
    if (kernel == nullptr) return TK_ERR_UNSUPPORTED;
    for (uint32_t i = 0; i < call.rowCount; ++i) {
        // The kernels in mono_kernel.cpp repeat this check; making it here first lets a bad option
        // or column range be reported ahead of a bad row pointer.
        if (const TkStatus st = MonoFrameStatus(*ctx, call.pixelCount, call.firstColumn, 1, call.option);
            st != TK_OK)
            return st;
        if (const TkStatus st = RowPointersStatus(call, i, 0); st != TK_OK) return st;
        // Those kernels screen one row per call whatever rowCount says, hence the 1 and the
        // advancing rowIndex, which picks the matrix row.
        const TkStatus status =
            kernel(ctx, InputPlane(call, i), call.outputRows[i], call.planeStride, call.dotOffset,
                   call.pixelCount, call.firstColumn, 1, call.rowIndex + i, 0, call.option);
        if (status != TK_OK) return status;
    }
    return TK_OK;
}

}  // namespace tk
