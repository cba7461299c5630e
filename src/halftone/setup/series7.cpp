// Resource series of the band mode 7: row buffers, colour tables resampled
// onto the fixed grid through the tone curve, band thresholds, dot tables.
#include <algorithm>
#include <cstdint>

#include "frame/arith.h"
#include "halftone/setup/band_tables.h"
#include "halftone/setup/screen_tables.h"

namespace tk {
namespace {

constexpr uint32_t kBandErrorRows = 17;
constexpr uint32_t kBandLevels = 2;
constexpr uint32_t kDotTableUnits = 2;
constexpr uint32_t kPlanes = 7;
constexpr uint32_t kKindWithIds = 2;

// Output dots per input pixel that need replication, and how it is split.
constexpr int64_t kReplicatedDots = 8;
constexpr int32_t kReplicatedExpand = 3;
constexpr uint32_t kReplicateFactor = 2;

uint64_t RoundUp4(uint64_t n) { return (n + 3) / 4 * 4; }

// Pixels of a row as the host lays them out: two candidates per pixel in the
// extended form.
uint64_t RowPixels(const HalftoneContext *ctx) {
    return static_cast<uint64_t>(ctx->maxPixels) * (ctx->xExpand == -1 ? 2 : 1);
}

// onesRow, whiteRow and scratchOut.
TkStatus AllocRowBuffers(HalftoneContext *ctx) {
    const uint64_t m = RowPixels(ctx);
    TkStatus st = AllocContextBlock(ctx, kBlockOnesRow, m, false);
    if (st != TK_OK) return st;
    ctx->onesRow = BlockData<uint8_t>(ctx, kBlockOnesRow);
    std::fill_n(ctx->onesRow, m, kFirstTableSelector);

    // A missing second row is white: no ink in the direct form, where the
    // bytes are ink amounts.
    const bool direct = IsDirectForm(ctx->pixelFormat);
    const uint64_t whiteBytes = m * (direct ? kDirectPixelBytes : kColourPixelBytes);
    st = AllocContextBlock(ctx, kBlockWhiteRow, RoundUp4(whiteBytes), true);
    if (st != TK_OK) return st;
    ctx->whiteRow = BlockData<uint8_t>(ctx, kBlockWhiteRow);
    if (!direct) std::fill_n(ctx->whiteRow, whiteBytes, kWhiteColourByte);

    const uint64_t scratchBytes = uint64_t{kPlanes} * ctx->dotBits * ctx->maxPixels;
    st = AllocContextBlock(ctx, kBlockScratchOut, RoundUp4(scratchBytes), true);
    if (st != TK_OK) return st;
    ctx->scratchOut = BlockData<uint8_t>(ctx, kBlockScratchOut);
    return TK_OK;
}

// Eight dots per pixel are screened as four per pixel after doubling each
// pixel; fewer dots per pixel are screened as they come.
TkStatus SetUpReplication(HalftoneContext *ctx) {
    switch (int64_t{ctx->xExpand} + 1) {
        case 0:
        case 1:
        case 2:
        case 4: return TK_OK;
        case kReplicatedDots: break;
        default: return TK_ERR_UNSUPPORTED;
    }
    ctx->replicate = kReplicateFactor;
    ctx->xExpand = kReplicatedExpand;
    const uint64_t bytes = uint64_t{ctx->maxPixels} * PixelBytes(ctx->pixelFormat);
    TkStatus st = AllocContextBlock(ctx, kBlockReplicate0, bytes, true);
    if (st != TK_OK) return st;
    return AllocContextBlock(ctx, kBlockReplicate1, bytes, true);
}

TkStatus AllocSelectorBuffers(HalftoneContext *ctx) {
    const uint64_t r = RoundUp4(ctx->maxPixels);
    const TkStatus st = AllocContextBlock(ctx, kBlockSelectorReplicate0, 2 * r, true);
    if (st != TK_OK) return st;
    ViewContextBlock(ctx, kBlockSelectorReplicate1, kBlockSelectorReplicate0, static_cast<uint32_t>(r),
                     static_cast<uint32_t>(r));
    return TK_OK;
}

TkStatus PrepareRows(HalftoneContext *ctx, ResourceBytes list, int32_t *nextId) {
    TkStatus st = AllocRowBuffers(ctx);
    if (st != TK_OK) return st;
    if (ParseResourceIds(ctx, list) != TK_OK) return TK_ERR_RESOURCE;
    *nextId = static_cast<int16_t>(ctx->resourceIds[0]);
    if (ScreeningHeaderKind(ctx) != TK_OK || ctx->lutKind != kKindWithIds) return TK_ERR_RESOURCE;
    st = AllocErrorRows(ctx, kBlockErrorRows, kBandErrorRows);
    if (st != TK_OK) return st;
    st = SetUpReplication(ctx);
    if (st != TK_OK) return st;
    return AllocSelectorBuffers(ctx);
}

TkStatus ResampleForBand(HalftoneContext *ctx, LutRecord &record, int block) {
    if (record.channels < kColourEntryBytes) return TK_ERR_PARAM;
    return ResampleColourTable(ctx, record, kBandGridPoints, kBandGrid, block, BandToneByte, nullptr);
}

TkStatus ResampleTables(HalftoneContext *ctx, int32_t *nextId) {
    if (PickMatrixId(ctx, nextId) != TK_OK) return TK_ERR_RESOURCE;
    const TkStatus st = ResampleForBand(ctx, ctx->lut[0], kBlockTable0);
    if (st != TK_OK) return st;
    if (ctx->lutCount == 2) return ResampleForBand(ctx, ctx->lut[1], kBlockTable1);
    ctx->lut[1] = ctx->lut[0];
    return TK_OK;
}

TkStatus BuildScreenTables(HalftoneContext *ctx, ResourceBytes matrix, int32_t *nextId) {
    *nextId = -1;
    // The next identifier comes from the screening header accepted by call 1.
    if (ctx->lutKind != kKindWithIds) return TK_ERR_RESOURCE;
    TkStatus st = LoadDitherMatrix(ctx, matrix);
    if (st != TK_OK) return st;
    st = AllocScreenTables(ctx, kDotTableUnits);
    if (st != TK_OK) return st;
    st = BuildLevelMap(ctx);
    if (st != TK_OK) return st;
    st = ChooseScreenTuning(ctx, kBandLevels);
    if (st != TK_OK) return st;
    *nextId = LoadI16(ctx->lut[0].screenHeader + kHeaderFirstIdOffset);
    return BuildBandThresholds(ctx);
}

TkStatus BuildDotTables(HalftoneContext *ctx, ResourceBytes dotTables, int32_t *nextId) {
    *nextId = -1;
    // The tables live in the screening tables of call 3.
    if (ctx->blocks[kBlockDotTables].data == nullptr) return TK_ERR_RESOURCE;
    int16_t *cumulative = BlockData<int16_t>(ctx, kBlockDotTables);
    int16_t *direct = cumulative + kBandDotEntries * kDotEntryWords;
    return BuildBandDotTables(dotTables, cumulative, direct, !IsDirectForm(ctx->pixelFormat));
}

}  // namespace

TkStatus Mode7SetResource(HalftoneContext *ctx, ResourceBytes resource, int32_t *nextId) {
    switch (ctx->setResourceCalls) {
        case 1: return PrepareRows(ctx, resource, nextId);
        case 2: return ResampleTables(ctx, nextId);
        case 3: return BuildScreenTables(ctx, resource, nextId);
        case 4: return BuildDotTables(ctx, resource, nextId);
        default: return TK_ERR_RESOURCE;
    }
}

}  // namespace tk
