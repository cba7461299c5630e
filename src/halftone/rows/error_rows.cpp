// Error-row upkeep between row kernel calls.
#include <algorithm>

#include "halftone/rows/row_frame.h"

namespace tk {
namespace {

// Zeroes columns [from, to) of an error row, within 0 to maxPixels - 1.
void ClearColumns(int32_t *errorRow, uint32_t from, uint32_t to, uint32_t maxPixels) {
    to = std::min(to, maxPixels);
    if (from < to) std::fill(errorRow + from, errorRow + to, 0);
}

}  // namespace

void ClearErrorRows(uint32_t previousRow, uint32_t row, uint32_t previousEnd,
                    uint32_t firstColumn, uint32_t maxPixels, int32_t *errorRow) {
    if (row == previousRow) {
        // A further segment of the same row: the gap after the previous
        // segment, keeping the column at previousEnd itself.
        if (previousEnd < maxPixels) ClearColumns(errorRow, previousEnd + 1, firstColumn, maxPixels);
    } else if (row == previousRow + 1u) {
        ClearColumns(errorRow, 0, firstColumn, maxPixels);
        ClearColumns(errorRow, previousEnd, maxPixels, maxPixels);
    } else {
        ClearColumns(errorRow, 0, maxPixels, maxPixels);
    }
}

TkStatus RowPreamble(HalftoneContext *ctx, uint32_t firstColumn, uint32_t pixelCount,
                     uint32_t rowIndex, uint32_t count) {
    if (ColumnRangeExceeds(firstColumn, pixelCount, ctx->maxPixels)) return TK_ERR_RANGE;
    const uint32_t previousRow = ctx->lastRow;
    const uint32_t previousEnd = ctx->lastRowEnd;
    ctx->lastRowEnd = firstColumn + pixelCount;
    ctx->lastRow = rowIndex;
    for (uint32_t k = 0; k < count; ++k)
        ClearErrorRows(previousRow, rowIndex, previousEnd, firstColumn, ctx->maxPixels,
                       ctx->screen.errorRow[k]);
    return TK_OK;
}

}  // namespace tk
