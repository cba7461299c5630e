// The Halftone call: hands each call to the driver of the context's mode.
#include "halftone/dispatch.h"

namespace tk {

TkStatus HalftoneDispatch(HalftoneContext *ctx, const HalftoneCall &call) {
    // The working blocks exist only once the resource series is complete.
    if (ctx == nullptr || ctx->seriesComplete == 0) return TK_ERR_UNSUPPORTED;
    if (ctx->mode == kModeBand) return BandDriver(ctx, call);
    if (ctx->mode == kModeOneBit) return ctx->colourMode != 0 ? ColourRowDriver(ctx, call) : MonoRowDriver(ctx, call);
    return RowDriver(ctx, call);
}

}  // namespace tk
