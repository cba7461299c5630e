// The Halftone call: hands each call to the driver of the context's mode.
#include "halftone/halftone_context.h"

namespace tk {

namespace {
constexpr uint32_t kBandMode = 7;
constexpr uint32_t kOneBitMode = 8;
}  // namespace

TkStatus HalftoneDispatch(HalftoneContext *ctx, const HalftoneCall &call) {
    // The working blocks exist only once the resource series is complete.
    if (ctx == nullptr || ctx->seriesComplete == 0) return TK_ERR_UNSUPPORTED;
    if (ctx->mode == kBandMode) return BandDriver(ctx, call);
    if (ctx->mode == kOneBitMode) return ctx->colourMode != 0 ? ColourRowDriver(ctx, call) : MonoRowDriver(ctx, call);
    return RowDriver(ctx, call);
}

}  // namespace tk
