// Placeholder: replaced by the real implementation.
#include "halftone/setup/halftone_context.h"

namespace tk {
// Every context call here answers TK_ERR_UNSUPPORTED without reading its arguments or writing an
// output, while the pixel size is 3 for any input.
uint32_t PixelBytes(uint32_t) { return 3; }
TkStatus HalftoneCreate(const HalftoneParams *, const LutRecord *const *, uint32_t, uint32_t *, void **) { return TK_ERR_UNSUPPORTED; }
TkStatus HalftoneSetResourceCall(HalftoneContext *, const uint8_t *, int32_t *) { return TK_ERR_UNSUPPORTED; }
TkStatus HalftoneRelease(HalftoneContext *) { return TK_ERR_UNSUPPORTED; }
}  // namespace tk
