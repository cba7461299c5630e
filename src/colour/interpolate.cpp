// Placeholder: replaced by the real implementation.
#include "colour/colour_context.h"

namespace tk {
uint32_t TableInterpolate(const ColourContext *, uint32_t, const uint8_t *, uint8_t *) { return 0; }
}  // namespace tk
