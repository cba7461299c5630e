// Placeholder: replaced by the real implementation.
#include "colour/colour_context.h"

namespace tk {
TkStatus InkSpaceCorrect(ColourContext *) { return TK_OK; }
}  // namespace tk
