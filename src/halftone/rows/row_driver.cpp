// Placeholder: replaced by the real implementation.
#include "halftone/setup/halftone_context.h"

namespace tk {
TkStatus RowDriver(HalftoneContext *, const HalftoneCall &) { return TK_ERR_UNSUPPORTED; }
}  // namespace tk
