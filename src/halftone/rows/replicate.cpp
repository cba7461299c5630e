/*
 * Widens input rows by repeating each pixel into a caller-supplied buffer, sized by the whole
 * input pixels the dot count covers; a replicate of 1 skips the copy and hands back the source
 * pointer.
 */
#include "halftone/rows/replicate.h"

#include <cstring>

namespace tk {

void ReplicatePixels(uint8_t *destination, const uint8_t *source, uint32_t n, uint32_t b,
                     uint32_t f) {
    if (b == 0 || f == 0) return;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t *pixel = source + static_cast<size_t>(i) * b;
        for (uint32_t r = 0; r < f; ++r, destination += b) std::memcpy(destination, pixel, b);
    }
}

uint32_t InputPixelCount(const HalftoneContext *ctx, uint32_t dotCount) {
    // With xExpand 1 and replicate 3 the ratio is 6, so 20 dots give 3 pixels and the remainder is
    // dropped.
    const uint32_t ratio = (static_cast<uint32_t>(ctx->xExpand) + 1u) * ctx->replicate;
    // The extended form (xExpand -1) never replicates; its ratio would be 0.
    return ratio == 0 ? dotCount : dotCount / ratio;
}

const uint8_t *ReplicatedPlane(const uint8_t *source, uint8_t *buffer, const HalftoneContext *ctx,
                               uint32_t bytesPerPixel, uint32_t dotCount) {
    if (ctx->replicate == 1) return source;
    const uint32_t b = bytesPerPixel == 0 ? PixelBytes(ctx->pixelFormat) : bytesPerPixel;
    ReplicatePixels(buffer, source, InputPixelCount(ctx, dotCount), b, ctx->replicate);
    return buffer;
}

}  // namespace tk
