// Band driver: validation, input slots, output rows, the even part and the
// odd last pixel through a scratch pair.
#include "halftone/band/band_driver.h"

#include <cstddef>
#include <cstring>

#include "halftone/rows/replicate.h"

namespace tk {

namespace {

constexpr uint32_t kPlanes = 7;
constexpr uint32_t kDotsPerByte = 4;
constexpr uint32_t kBitsPerDot = 2;
constexpr uint32_t kSelectorBytes = 1;
constexpr uint8_t kNoInk = 0x00;

// Scratch pair for an odd last pixel: the pixel and a filler to its right.
// Large enough for two candidates of the widest pixel.
constexpr size_t kScratchInputBytes = 2 * 2 * kDirectPixelBytes;

// Bytes of each plane row that a kernel call touches.
uint64_t PlaneRowExtent(int32_t dotOffset, uint32_t pixelCount) {
    const int64_t dots = int64_t{dotOffset} + pixelCount;
    return dots <= 0 ? 0 : static_cast<uint64_t>((dots + kDotsPerByte - 1) / kDotsPerByte);
}

TkStatus ScreenOddPixel(HalftoneContext *ctx, const HalftoneCall &call, BandKernel kernel,
                        const uint8_t *const slots[4], uint8_t *const rows[2], int32_t dotOffset,
                        uint32_t even) {
    if (ctx->xExpand > 0) return TK_ERR_UNSUPPORTED;
    for (int k = 0; k < 4; ++k)
        if (slots[k] == nullptr) return TK_ERR_INPUT;
    // The merge writes at dot position dotOffset + even, which must not lie
    // before the plane rows; with an even part the kernel has refused it.
    if (dotOffset < 0) return TK_ERR_INPUT;

    const bool direct = IsDirectForm(ctx->pixelFormat);
    const uint32_t candidates = ctx->xExpand == -1 ? 2 : 1;
    const size_t colourBytes = size_t{candidates} * (direct ? kDirectPixelBytes : kColourPixelBytes);
    const size_t selectorBytes = size_t{candidates} * kSelectorBytes;

    uint8_t colour[2][kScratchInputBytes];
    uint8_t selector[2][kScratchInputBytes];
    for (int k = 0; k < 2; ++k) {
        std::memset(colour[k], direct ? kNoInk : kWhiteColourByte, kScratchInputBytes);
        std::memcpy(colour[k], slots[k] + colourBytes * even, colourBytes);
        std::memset(selector[k], kFirstTableSelector, kScratchInputBytes);
        std::memcpy(selector[k], slots[2 + k] + selectorBytes * even, selectorBytes);
    }
    const uint8_t *const scratchSlots[4] = {colour[0], colour[1], selector[0], selector[1]};

    uint8_t out[2][kPlanes] = {};
    uint8_t *const scratchRows[2] = {out[0], out[1]};
    const TkStatus st = kernel(ctx, scratchSlots, scratchRows, 1, 0, 2, call.firstColumn + even, 2,
                               call.rowIndex);
    if (st != TK_OK) return st;

    // The scratch pixel's code replaces dot position p and those after it in
    // its byte; positions before p keep the even part's (or the host's) dots.
    const int64_t p = int64_t{dotOffset} + even;
    const int64_t byte = p / kDotsPerByte;
    const uint32_t shift = kBitsPerDot * static_cast<uint32_t>(p % kDotsPerByte);
    const uint8_t keep = static_cast<uint8_t>(~(0xFFu >> shift));
    for (int k = 0; k < 2; ++k) {
        for (uint32_t r = 0; r < kPlanes; ++r) {
            uint8_t &t = rows[k][byte + static_cast<int64_t>(r) * call.planeStride];
            t = static_cast<uint8_t>((t & keep) | (out[k][r] >> shift));
        }
    }
    return TK_OK;
}

}  // namespace

TkStatus BandDriverWith(HalftoneContext *ctx, const HalftoneCall &call, BandKernel kernel) {
    if (uint64_t{call.pixelCount} + call.firstColumn > ctx->maxPixels) return TK_ERR_RANGE;
    if (call.rowCount != 1 && call.rowCount != 2) return TK_ERR_UNSUPPORTED;
    const bool pair = call.rowCount == 2;
    const bool twoTables = ctx->lutCount != 1;

    const ScreenState &screen = ctx->screen;
    // Input slots: colour rows 0 and 1, selector rows 0 and 1.
    if (call.inputPlanes == nullptr) return TK_ERR_INPUT;
    const uint8_t *slots[4] = {
        call.inputPlanes[0],
        pair ? call.inputPlanes[1] : screen.whiteRow,
        twoTables ? call.inputPlanes[2] : screen.onesRow,
        twoTables && pair ? call.inputPlanes[3] : screen.onesRow,
    };
    if (ctx->replicate != 1) {
        const bool hostRow[4] = {true, pair, twoTables, twoTables && pair};
        uint8_t *const buffers[4] = {screen.replicate[0].data(), screen.replicate[1].data(),
                                     screen.selectorReplicate[0].data(),
                                     screen.selectorReplicate[1].data()};
        for (int k = 0; k < 4; ++k)
            if (hostRow[k] && slots[k] == nullptr) return TK_ERR_INPUT;
        for (int k = 0; k < 4; ++k) {
            if (!hostRow[k]) continue;
            uint8_t *buffer = buffers[k];
            slots[k] = ReplicatedPlane(slots[k], buffer, ctx, k < 2 ? 0 : kSelectorBytes, call.pixelCount);
        }
    }

    // Output rows; a single row screens its partner into scratchOut.
    if (call.outputRows == nullptr || call.outputRows[0] == nullptr) return TK_ERR_RESERVED;
    if (pair && call.outputRows[1] == nullptr) return TK_ERR_RESERVED;
    const int32_t dotOffset = static_cast<int32_t>(call.dotOffset);
    if (!pair) {
        const uint64_t needed = uint64_t{kPlanes - 1} * call.planeStride +
                                PlaneRowExtent(dotOffset, call.pixelCount);
        if (screen.scratchOut.data() == nullptr || needed > screen.scratchOut.size())
            return TK_ERR_UNSUPPORTED;
    }
    uint8_t *const rows[2] = {call.outputRows[0], pair ? call.outputRows[1] : screen.scratchOut.data()};

    if (kernel == nullptr) return TK_ERR_UNSUPPORTED;

    const uint32_t even = call.pixelCount & ~1u;
    if (even > 0) {
        const TkStatus st = kernel(ctx, slots, rows, call.planeStride, dotOffset, even,
                                   call.firstColumn, 2, call.rowIndex);
        if (st != TK_OK) return st;
    }
    if (even == call.pixelCount) return TK_OK;
    return ScreenOddPixel(ctx, call, kernel, slots, rows, dotOffset, even);
}

TkStatus BandDriver(HalftoneContext *ctx, const HalftoneCall &call) {
    return BandDriverWith(ctx, call, ctx->screen.kernels.band);
}

}  // namespace tk
