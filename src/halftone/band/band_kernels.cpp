// Placeholder: replaced by the real implementation.  A kernel that does not
// exist yet refuses the call rather than produce dots.
#include "halftone/band/band_kernel.h"

namespace tk {

TkStatus BandKernelSquare(HalftoneContext *, const uint8_t *const *, uint8_t *const *, uint32_t,
                          int32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return TK_ERR_UNSUPPORTED;
}
TkStatus BandKernelDouble(HalftoneContext *, const uint8_t *const *, uint8_t *const *, uint32_t,
                          int32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return TK_ERR_UNSUPPORTED;
}
TkStatus BandKernel2880(HalftoneContext *, const uint8_t *const *, uint8_t *const *, uint32_t,
                        int32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return TK_ERR_UNSUPPORTED;
}

}  // namespace tk
