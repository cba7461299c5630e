// Placeholder: replaced by the real implementation.
#include "halftone/setup/halftone_context.h"

namespace tk {
TkStatus Mode36SetResource(HalftoneContext *, const uint8_t *, int32_t *) { return TK_ERR_UNSUPPORTED; }
}  // namespace tk
