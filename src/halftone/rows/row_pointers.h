// The host's row pointers in the row modes.  The row kernels read and write
// through them without a check of their own, so a call that leaves out a
// row it screens is refused here, with the statuses the band mode gives for
// the same fault: a missing input row 514, a missing output row 515.
#pragma once

#include "halftone/dispatch.h"

namespace tk {

// Input plane `index` of a call; a call without planes has none.  A call of
// no pixels may leave them out, since nothing is read through them.
inline const uint8_t *InputPlane(const HalftoneCall &call, uint32_t index) {
    return call.inputPlanes == nullptr ? nullptr : call.inputPlanes[index];
}

// Status of row `row` of a call: `selectorOffset` is the offset of the
// row's selector plane among the inputs, or 0 when the call reads none.
// The drivers ask it after the checks the kernels make before they touch a
// row, so those keep their statuses.
inline TkStatus RowPointersStatus(const HalftoneCall &call, uint32_t row, uint32_t selectorOffset) {
    if (call.outputRows == nullptr || call.outputRows[row] == nullptr) return TK_ERR_RESERVED;
    if (call.pixelCount == 0) return TK_OK;
    if (InputPlane(call, row) == nullptr) return TK_ERR_INPUT;
    if (selectorOffset != 0 && InputPlane(call, row + selectorOffset) == nullptr) return TK_ERR_INPUT;
    return TK_OK;
}

}  // namespace tk
