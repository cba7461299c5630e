// Placeholder: replaced by the real implementation.
#include "colour/colour_context.h"

namespace tk {
int32_t DirectorySearch(ColourContext *, const uint8_t *) { return 0; }
}  // namespace tk
