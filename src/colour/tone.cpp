// Placeholder: replaced by the real implementation.
#include "colour/colour_context.h"

namespace tk {
TkStatus TableResample(ColourContext *) { return TK_OK; }
}  // namespace tk
