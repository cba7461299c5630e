// The working blocks of a halftone context: owned blocks, views, error rows.
#include <cstdint>

#include "halftone/setup/screen_tables.h"

namespace tk {

// Sizes arrive as 64 bits, and one above UINT32_MAX is refused, because the cast for MemBlockAlloc
// would cut it down to a smaller block.
TkStatus AllocContextBlock(HalftoneContext *ctx, int index, uint64_t bytes, bool zeroFill) {
    if (bytes > UINT32_MAX) return TK_ERR_ALLOC;
    return MemBlockAlloc(ctx->blocks[index], static_cast<uint32_t>(bytes), zeroFill);
}

void ViewContextBlock(HalftoneContext *ctx, int index, int owner, uint32_t offset, uint32_t bytes) {
    MemBlockView(ctx->blocks[index], static_cast<uint8_t *>(ctx->blocks[owner].data) + offset,
                 nullptr, bytes);
}

TkStatus AllocErrorRows(HalftoneContext *ctx, int first, uint32_t count) {
    // Rows that fit one 64 KiB segment together share one allocation.
    constexpr uint64_t kSharedLimit = 65535;
    const uint64_t rowBytes = 4 * static_cast<uint64_t>(ctx->maxPixels) + kErrorRowMarginBytes;
    // Dividing the limit keeps count * rowBytes at or below 65535: 17 rows may take 65535 / 17 =
    // 3855 bytes each. The count must not be 0.
    if (rowBytes <= kSharedLimit / count) {
        const TkStatus st = AllocContextBlock(ctx, first, count * rowBytes, true);
        if (st != TK_OK) return st;
        // Rows from 1 on are views into the first row's block, row i starting i * rowBytes in, so
        // they hold only as long as that block does.
        for (uint32_t i = 1; i < count; ++i) {
            ViewContextBlock(ctx, first + static_cast<int>(i), first,
                             static_cast<uint32_t>(i * rowBytes), static_cast<uint32_t>(rowBytes));
        }
        return TK_OK;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const TkStatus st = AllocContextBlock(ctx, first + static_cast<int>(i), rowBytes, true);
        if (st != TK_OK) return st;
    }
    return TK_OK;
}

}  // namespace tk
