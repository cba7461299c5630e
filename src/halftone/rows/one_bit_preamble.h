// Start of a colour row: range check, running row state, and the clearing
// of error-row columns that the previous call did not leave error for.
#pragma once

#include <cstdint>
#include <cstring>

#include "halftone/rows/one_bit_filters.h"
#include "halftone/setup/halftone_context.h"

namespace tk::onebit {

inline void ClearColumns(int32_t *errorRow, uint32_t first, uint32_t last) {
    // An empty range must stop here, or the unsigned length below would wrap to a huge count.
    if (first > last) return;
    std::memset(errorRow + kErrorRowMargin + first, 0, size_t{last - first + 1} * sizeof(int32_t));
}

inline void ClearErrorRows(uint32_t previousRow, uint32_t row, uint32_t previousEnd,
                           uint32_t firstColumn, uint32_t maxPixels, int32_t *errorRow) {
    if (maxPixels == 0) return;
    if (row == previousRow) {
        // Within the same row, column previousEnd keeps its entry. With previousEnd 10 and
        // firstColumn 20, columns 11 to 19 are zeroed; a call continuing at 10 gives 11 > 9 and
        // clears nothing.
        if (previousEnd < maxPixels && firstColumn > 0)
            ClearColumns(errorRow, previousEnd + 1, firstColumn - 1);
    } else if (row == previousRow + 1) {
        // With previousEnd 10, firstColumn 4 and maxPixels 16, columns 0 to 3 and 10 to 15 are
        // zeroed and 4 to 9 keep their error.
        if (firstColumn != 0) ClearColumns(errorRow, 0, firstColumn - 1);
        if (previousEnd < maxPixels) ClearColumns(errorRow, previousEnd, maxPixels - 1);
    } else {
        ClearColumns(errorRow, 0, maxPixels - 1);
    }
}

inline TkStatus RowPreamble(HalftoneContext *ctx, uint32_t firstColumn, uint32_t pixelCount,
                            uint32_t rowIndex, int firstBlock, uint32_t rowCount) {
    if (uint64_t{firstColumn} + pixelCount > ctx->maxPixels) return TK_ERR_RANGE;
    // Read before being overwritten, since the clearing of each row compares against the previous
    // call's values.
    const uint32_t previousRow = ctx->lastRow;
    const uint32_t previousEnd = ctx->lastRowEnd;
    ctx->lastRowEnd = firstColumn + pixelCount;
    ctx->lastRow = rowIndex;
    for (uint32_t k = 0; k < rowCount; ++k) {
        ClearErrorRows(previousRow, rowIndex, previousEnd, firstColumn, ctx->maxPixels,
                       static_cast<int32_t *>(ctx->blocks[firstBlock + int(k)].data));
    }
    return TK_OK;
}

}  // namespace tk::onebit
