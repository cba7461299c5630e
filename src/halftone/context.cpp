// The halftone context: creation with the choice of screening mode, the
// resource call dispatch, and release.
#include <cstdint>
#include <cstring>

#include "halftone/setup/screen_tables.h"

namespace tk {
namespace {

constexpr uint32_t kParamsVersion = 1;
constexpr uint32_t kColourInput = 4;
constexpr uint32_t kTwoBitDots = 2;
// An xExpand of -1 marks the extended form. Only then does SelectMode check extMagic and use
// extSelect.
constexpr int32_t kExtendedForm = -1;

// The handle is copied out first because selfHandle lies inside the block being unlocked and
// freed. After this call ctx must not be read.
void ReleaseSelf(HalftoneContext *ctx) {
    void *self = ctx->selfHandle;
    BlockUnlock(self);
    BlockFree(self);
}

// kModeNone when no mode fits the parameters.
uint32_t SelectMode(const HalftoneContext *ctx) {
    // extSelect counts as 0 unless the form is extended. With dotBits 2 and no colour, an extended
    // extSelect of 1 gives mode 3, 0 gives mode 6 and 2 gives kModeNone.
    const bool extended = ctx->xExpand == kExtendedForm;
    if (extended && ctx->extMagic != TK_EXT_MAGIC) return kModeNone;
    const uint32_t extSelect = extended ? ctx->extSelect : 0;
    if (ctx->dotBits == kTwoBitDots) {
        // Colour input with two-bit dots takes the band mode whatever extSelect holds, so this
        // test comes before the extSelect ones.
        if (ctx->colourMode == kColourInput) return kModeBand;
        if (extSelect == 0) return kModeTwoBit6;
        if (extended && extSelect == 1) return kModeTwoBit3;
        return kModeNone;
    }
    if (extended && extSelect == 1) return kModeNone;
    return kModeOneBit;
}

// Number of the call that completes the series of a mode.
uint32_t LastCallOf(uint32_t mode) { return mode == kModeOneBit ? 3 : 4; }

}  // namespace

// Codes without a case, such as 1, 2 and 5, count as 3 bytes; an unknown code is not refused here.
uint32_t PixelBytes(uint32_t pixelFormat) {
    switch (pixelFormat) {
        case 0: return 1;
        case 3:
        case 4:
        case 7: return 4;
        case 6: return 6;
        case 8: return 8;
        default: return 3;
    }
}

TkStatus HalftoneCreate(const HalftoneParams *params, const LutRecord *const *lutRecords,
                        uint32_t reserved, uint32_t *outValue, void **outHandle) {
    if (reserved != 0) return TK_ERR_RESERVED;
    if (params == nullptr) return TK_ERR_PARAM;
    if (lutRecords == nullptr || lutRecords[0] == nullptr) return TK_ERR_INPUT;
    if (params->version != kParamsVersion) return TK_ERR_PARAM;
    if (params->colourMode != 0 && params->colourMode != kColourInput) return TK_ERR_PARAM;

    void *self = BlockAlloc(sizeof(HalftoneContext), true);
    if (self == nullptr) return TK_ERR_ALLOC;
    auto *ctx = static_cast<HalftoneContext *>(BlockLock(self));
    // The lock failed, so only the handle is freed, without an unlock.
    if (ctx == nullptr) {
        BlockFree(self);
        return TK_ERR_LOCK;
    }
    *outHandle = ctx;
    ctx->selfHandle = self;
    ctx->version = params->version;
    ctx->reserved1 = params->reserved1;
    ctx->pixelFormat = params->pixelFormat;
    ctx->colourMode = params->colourMode;
    ctx->xResolution = params->xResolution;
    ctx->yResolution = params->yResolution;
    ctx->dotBits = params->dotBits;
    ctx->xExpand = params->xExpand;
    ctx->yExpand = params->yExpand;
    ctx->maxPixels = params->lastPixel;
    ctx->extSelect = params->extSelect;
    ctx->extMagic = params->extMagic;
    ctx->reserved12 = params->reserved12;
    ctx->resolution = ClassifyResolution(ctx->xResolution, ctx->yResolution);

    // Format 0 and colour mode 0 must come together: pixelFormat 6 with colourMode 0 is refused,
    // and so is pixelFormat 0 with colourMode 4.
    if ((ctx->pixelFormat == 0) != (ctx->colourMode == 0)) {
        ReleaseSelf(ctx);
        return TK_ERR_PARAM;
    }
    ctx->setResourceCalls = 0;
    ctx->lastRow = 0;
    ctx->lastRowEnd = 0;
    ctx->whiteRow = nullptr;

    std::memcpy(&ctx->lut[0], lutRecords[0], sizeof(LutRecord));
    *outValue = static_cast<uint32_t>(ctx->lut[0].tableCode);
    // The second entry is read on every call, so the array needs two slots, with null in the
    // second when there is one table.
    if (lutRecords[1] != nullptr) {
        ctx->lutCount = 2;
        std::memcpy(&ctx->lut[1], lutRecords[1], sizeof(LutRecord));
    } else {
        ctx->lutCount = 1;
    }

    // Turns the last pixel's index into a count: a lastPixel of 4799 gives 4800.
    ctx->maxPixels += 1;
    ctx->replicate = 1;
    std::memset(ctx->blocks, 0, sizeof ctx->blocks);

    // SelectMode reads the context, not params, so the fields it uses must be copied before this.
    ctx->mode = SelectMode(ctx);
    if (ctx->mode == kModeNone) {
        ReleaseSelf(ctx);
        return TK_ERR_UNSUPPORTED;
    }
    return TK_OK;
}

TkStatus HalftoneSetResourceCall(HalftoneContext *ctx, ResourceBytes resource, int32_t *nextId) {
    // Failed calls count too, so the number compared with LastCallOf is that of calls made, not of
    // calls that succeeded.
    ctx->setResourceCalls += 1;
    TkStatus st;
    switch (ctx->mode) {
        case kModeBand: st = Mode7SetResource(ctx, resource, nextId); break;
        case kModeOneBit: st = Mode8SetResource(ctx, resource, nextId); break;
        default: st = Mode36SetResource(ctx, resource, nextId); break;
    }
    // Once the series is complete, further calls still reach the mode's function, but their result
    // no longer changes either flag.
    if (ctx->seriesComplete == 0) {
        // Working blocks are whole only when every call of the series succeeded.
        if (st != TK_OK) {
            ctx->seriesFailed = 1;
        } else if (ctx->setResourceCalls == LastCallOf(ctx->mode) && *nextId == -1 &&
                   ctx->seriesFailed == 0) {
            // The flag is set last, after the screen state is bound and checked, because
            // HalftoneDispatch accepts the context as soon as it is set.
            BindScreenState(*ctx);
            CheckKernelContract(*ctx);
            ctx->seriesComplete = 1;
        }
    }
    return st;
}

// Unlocks every working block before freeing any, and frees the context's own block last, since
// the block list lies in it.
TkStatus HalftoneRelease(HalftoneContext *ctx) {
    for (MemBlock &block : ctx->blocks) {
        if (block.handle != nullptr && block.data != nullptr) {
            // Stops with nothing freed. Blocks already unlocked have null data, so a repeated call
            // passes over them and resumes here.
            if (BlockUnlock(block.handle) != 0) return TK_ERR_UNLOCK;
            block.data = nullptr;
        }
    }
    TkStatus freeStatus = TK_OK;
    for (MemBlock &block : ctx->blocks) {
        if (block.handle != nullptr) {
            // A failure is remembered while the other blocks are still freed; the context itself
            // then stays allocated.
            if (BlockFree(block.handle) != 0) freeStatus = TK_ERR_FREE;
            block.handle = nullptr;
        }
    }
    if (freeStatus != TK_OK) return freeStatus;
    void *self = ctx->selfHandle;
    if (BlockUnlock(self) != 0) return TK_ERR_UNLOCK;
    if (BlockFree(self) != 0) return TK_ERR_FREE;
    return TK_OK;
}

}  // namespace tk
