// Placeholder: replaced by the real implementation.
#include "colour/colour_context.h"

namespace tk {
TkStatus CalibStart(ColourContext *, int32_t *nextId) { *nextId = -1; return TK_OK; }
TkStatus CalibStep(ColourContext *, const uint8_t *, int32_t *) { return TK_ERR_RESOURCE; }
void CalibApply(ColourContext *) {}
TkStatus CalibRelease(ColourContext *) { return TK_OK; }
}  // namespace tk
