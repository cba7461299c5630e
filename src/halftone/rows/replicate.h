// Horizontal pixel replication applied to input rows before screening.
#pragma once

#include <cstdint>

#include "halftone/halftone_context.h"

namespace tk {

// Writes each of the n b-byte pixels of `source` f times in succession.
void ReplicatePixels(uint8_t *destination, const uint8_t *source, uint32_t n, uint32_t b,
                     uint32_t f);

// Whole input pixels behind dotCount output dots:
// dotCount / ((xExpand + 1) * replicate), rounding down.
uint32_t InputPixelCount(const HalftoneContext *ctx, uint32_t dotCount);

// The plane to screen: `source` itself when the context's replicate is 1,
// else `buffer` after the whole input pixels of dotCount dots have been
// replicated into it.  bytesPerPixel 0 takes PixelBytes(pixelFormat).
const uint8_t *ReplicatedPlane(const uint8_t *source, uint8_t *buffer, const HalftoneContext *ctx,
                               uint32_t bytesPerPixel, uint32_t dotCount);

}  // namespace tk
