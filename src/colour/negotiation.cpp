// Placeholder: replaced by the real implementation.
#include "colour/colour_context.h"

namespace tk {
TkStatus ColourNew(const ColourParams *, const ColourSelect *, uint32_t *, void **) { return TK_ERR_UNSUPPORTED; }
TkStatus ColourSetResource(ColourContext *, const uint8_t *, int32_t *) { return TK_ERR_UNSUPPORTED; }
TkStatus ColourDelete(ColourContext *) { return TK_ERR_UNSUPPORTED; }
const void *OptionLookup(const OptionList *, int32_t) { return nullptr; }
}  // namespace tk
