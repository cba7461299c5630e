// Resource series of the two-bit monochrome modes 3 and 6: error rows and
// replication, the padded tone table, the dither matrix with the shared
// screening tables, and the dot split table.
#include <cstdint>

#include "frame/arith.h"
#include "halftone/dot_scale.h"
#include "halftone/setup/screen_tables.h"

namespace tk {
namespace {

constexpr uint32_t kTwoBitLevels = 2;
constexpr uint32_t kErrorRowCount = 3;
constexpr uint32_t kHeaderKindTwoBit = 2;
constexpr int16_t kSecondIdVariant = 2;

// Tone values at or below this are a light dot step; the step from above it
// to it sets the spread of the padded tone table.
constexpr uint8_t kLightStep = 3;

constexpr int32_t kSplitEntriesSingle = 256;
constexpr int32_t kSplitEntriesDouble = 512;

// Thresholds that replace the built ones at 1440 and 2880 dpi.
constexpr int16_t kThresholds1440[256] = {
    128, 29, 35, 36, 38, 39, 41, 42, 43, 45, 46, 48, 49, 50, 52, 53,
    54, 56, 57, 59, 61, 61, 62, 62, 63, 64, 64, 65, 65, 66, 67, 67,
    68, 68, 69, 70, 70, 71, 71, 72, 73, 73, 74, 74, 75, 76, 76, 77,
    77, 78, 79, 79, 80, 80, 81, 82, 82, 83, 83, 84, 85, 85, 86, 86,
    87, 88, 88, 89, 89, 90, 91, 91, 92, 92, 93, 94, 94, 95, 95, 96,
    97, 97, 98, 98, 99, 100, 100, 101, 101, 102, 103, 103, 104, 104, 105, 106,
    106, 107, 107, 108, 109, 109, 110, 110, 111, 112, 112, 113, 113, 114, 115, 115,
    116, 116, 117, 118, 118, 119, 119, 120, 121, 121, 122, 122, 123, 124, 124, 125,
    125, 126, 127, 127, 128, 128, 129, 130, 130, 131, 131, 132, 133, 133, 134, 134,
    135, 136, 136, 137, 137, 138, 139, 139, 140, 140, 141, 142, 142, 143, 143, 144,
    145, 145, 146, 146, 147, 148, 148, 149, 149, 150, 151, 151, 152, 152, 153, 154,
    154, 155, 155, 156, 157, 157, 158, 158, 159, 160, 160, 161, 161, 162, 163, 163,
    164, 164, 165, 166, 166, 167, 167, 168, 169, 169, 170, 170, 171, 172, 172, 173,
    173, 174, 175, 175, 176, 176, 177, 178, 178, 179, 179, 180, 180, 180, 181, 182,
    183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 198, 199,
    200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215,
};

constexpr int16_t kThresholds2880[256] = {
    128, 30, 36, 39, 41, 43, 46, 48, 50, 52, 54, 55, 56, 57, 59, 61,
    61, 63, 64, 66, 68, 69, 69, 71, 72, 74, 75, 76, 78, 79, 81, 82,
    83, 85, 86, 88, 89, 90, 92, 92, 93, 95, 96, 97, 98, 99, 100, 102,
    103, 105, 106, 108, 109, 110, 111, 112, 114, 114, 115, 115, 117, 117, 118, 118,
    119, 119, 121, 121, 123, 123, 124, 125, 125, 126, 126, 127, 128, 129, 130, 130,
    131, 132, 132, 132, 133, 134, 135, 136, 137, 137, 137, 138, 139, 140, 140, 141,
    141, 142, 143, 144, 144, 145, 146, 146, 147, 148, 148, 149, 150, 150, 151, 152,
    152, 152, 153, 154, 154, 155, 156, 156, 156, 157, 158, 158, 159, 160, 160, 161,
    161, 161, 162, 162, 163, 163, 163, 163, 163, 164, 164, 164, 164, 164, 165, 165,
    165, 165, 166, 166, 166, 166, 167, 167, 167, 168, 168, 168, 168, 169, 169, 170,
    170, 170, 171, 171, 171, 171, 172, 172, 172, 172, 173, 173, 173, 174, 174, 175,
    175, 175, 175, 176, 176, 176, 177, 177, 178, 178, 178, 178, 179, 179, 179, 180,
    180, 180, 180, 181, 181, 181, 181, 182, 182, 182, 183, 183, 183, 183, 184, 184,
    184, 184, 184, 185, 185, 185, 185, 186, 186, 186, 186, 186, 186, 187, 187, 187,
    188, 188, 188, 188, 189, 189, 189, 189, 190, 190, 190, 190, 190, 190, 191, 191,
    191, 191, 191, 191, 191, 192, 192, 192, 192, 193, 193, 193, 193, 193, 193, 193,
};

constexpr ResolutionRow<const int16_t *> kReplacedThresholds[] = {
    {kAcross1440, kThresholds1440},
    {kAcross2880, kThresholds2880},
    {kAnyPair, nullptr},
};

// Lowest threshold of the light levels at other resolutions, and the
// threshold of level 1.
constexpr int16_t kLowThresholdFloor = 38;
constexpr int16_t kLevelOneThreshold = 30;

// Call 1 of the two-bit modes: host xExpand into xExpand and replicate.
void SetUpReplication(HalftoneContext *ctx) {
    if (ctx->xExpand < 2) {
        ctx->replicate = 1;
        return;
    }
    const int32_t r = WrapAdd(ctx->xExpand, 1);
    if (r % 2 == 0) {
        ctx->xExpand = 1;
        ctx->replicate = static_cast<uint32_t>(r / 2);
    } else {
        ctx->xExpand = 0;
        ctx->replicate = static_cast<uint32_t>(r);
    }
}

TkStatus ReadIdentifierList(HalftoneContext *ctx, ResourceBytes list, int32_t *nextId) {
    if (ParseResourceIds(ctx, list) != TK_OK) return TK_ERR_RESOURCE;
    *nextId = static_cast<int16_t>(ctx->resourceIds[0]);
    if (ScreeningHeaderKind(ctx) != TK_OK || ctx->lutKind != kHeaderKindTwoBit) return TK_ERR_RESOURCE;
    TkStatus st = AllocErrorRows(ctx, kBlockErrorRows, kErrorRowCount);
    if (st != TK_OK) return st;
    SetUpReplication(ctx);
    if (ctx->replicate == 1) return TK_OK;
    const uint64_t bytes = static_cast<uint64_t>(ctx->maxPixels) * PixelBytes(ctx->pixelFormat);
    return AllocContextBlock(ctx, kBlockReplicate0, bytes, true);
}

// The spread n of the padded tone table from the last step of the tone
// table t down to a light dot; 0 when t has no such step.
int32_t ToneSpread(const uint8_t *t) {
    int32_t k = 255;
    while (k >= 1 && !(t[k] <= kLightStep && t[k - 1] > kLightStep)) --k;
    if (k < 1) return 0;
    const int32_t q = 2 * (256 - k) / (t[k - 1] + t[k]);
    const int32_t n = ((q + 1) / 2) * 2;
    return n < 1 ? 1 : n;
}

// The padded tone table of spread n: entry 0 holds n, entries 1 to n / 2
// repeat t[0], the next 256 entries are t, and the entries after them up to
// entry n + 255 repeat t[255]; the kernels read entry 1 + jitter + value
// with a jitter below n.
constexpr int32_t kToneValues = 256;
constexpr int32_t kSpreadEntry = 0;
constexpr int32_t kFirstPadEntry = 1;

// The table's bytes rounded down to whole four-byte words, and one word more.
uint64_t PaddedToneBlockBytes(int32_t n) {
    const uint64_t tableBytes = sizeof(uint16_t) * static_cast<uint64_t>(n + kToneValues);
    return tableBytes / 4 * 4 + 4;
}

TkStatus BuildPaddedToneTable(HalftoneContext *ctx, int32_t *nextId) {
    if (PickMatrixId(ctx, nextId) != TK_OK) return TK_ERR_RESOURCE;
    const uint8_t *t = ctx->lut[0].blackTable;
    const int32_t n = ToneSpread(t);
    if (n == 0) return TK_ERR_RESOURCE;
    const TkStatus st = AllocContextBlock(ctx, kBlockTable0, PaddedToneBlockBytes(n), true);
    if (st != TK_OK) return st;
    uint16_t *p = BlockData<uint16_t>(ctx, kBlockTable0);
    const int32_t toneStart = kFirstPadEntry + n / 2;  // entry of t[0]
    const int32_t toneEnd = toneStart + kToneValues;   // entry after t[255]
    const int32_t lastEntry = n + kToneValues - 1;
    p[kSpreadEntry] = static_cast<uint16_t>(n);
    for (int32_t i = kFirstPadEntry; i < toneStart; ++i) p[i] = t[0];
    for (int32_t j = 0; j < kToneValues; ++j) p[toneStart + j] = t[j];
    for (int32_t i = toneEnd; i <= lastEntry; ++i) p[i] = t[255];
    // A tone that ends at no dot clears every entry from 256 on.
    if (t[255] == 0) {
        for (int32_t i = kToneValues; i <= lastEntry; ++i) p[i] = 0;
    }
    return TK_OK;
}

TkStatus BuildScreenTables(HalftoneContext *ctx, ResourceBytes matrix, int32_t *nextId) {
    *nextId = -1;
    // The screening header was accepted by call 1; without it there is no
    // identifier to answer.
    if (ctx->lutKind != kHeaderKindTwoBit) return TK_ERR_RESOURCE;
    TkStatus st = LoadDitherMatrix(ctx, matrix);
    if (st != TK_OK) return st;
    st = AllocScreenTables(ctx, 1);
    if (st != TK_OK) return st;
    st = BuildLevelMap(ctx);
    if (st != TK_OK) return st;
    st = ChooseScreenTuning(ctx, kTwoBitLevels);
    if (st != TK_OK) return st;
    BuildDotValues(ctx, kTwoBitLevels);
    const uint8_t *header = ctx->lut[0].screenHeader;
    const uint32_t idOffset = LoadI16(header + kHeaderVariantOffset) == kSecondIdVariant
                                  ? kHeaderSecondIdOffset
                                  : kHeaderFirstIdOffset;
    *nextId = LoadI16(header + idOffset);
    BuildThresholds(ctx);
    return TK_OK;
}

void AdjustThresholds(HalftoneContext *ctx) {
    int16_t *t = Thresholds(ctx);
    const int16_t *replacement = ChooseByResolution(ctx->resolution, kReplacedThresholds);
    if (replacement != nullptr) {
        for (int k = 0; k < 256; ++k) t[k] = replacement[k];
        return;
    }
    t[1] = kLevelOneThreshold;
    for (int k = 2; k <= 253 && t[k] <= kLowThresholdFloor; ++k) t[k] = kLowThresholdFloor;
}

// Dot split table: (a, b, c, a + b + c) per level, then a and b as shares of
// what the larger dots leave.
TkStatus BuildDotSplit(HalftoneContext *ctx, ResourceBytes block, int32_t *nextId) {
    *nextId = -1;
    // The table lives in the screening tables of call 3.
    if (ctx->blocks[kBlockDotTables].data == nullptr) return TK_ERR_RESOURCE;
    int32_t count = 0;
    if (!ReadScreeningBlockHeader(block, &count)) return TK_ERR_RESOURCE;
    if (count != kSplitEntriesSingle && count != kSplitEntriesDouble) return TK_ERR_RESOURCE;
    const uint32_t tripleStride = count == kSplitEntriesDouble ? 6 : 3;
    uint16_t *split = BlockData<uint16_t>(ctx, kBlockDotTables);
    for (uint32_t k = 0; k < 256; ++k) {
        const uint8_t *triple = block.data + kScreeningEntriesOffset + tripleStride * k;
        const int32_t sum = triple[0] + triple[1] + triple[2];
        if (sum > kFullDotByte) return TK_ERR_RESOURCE;
        uint16_t *entry = split + kDotEntryWords * k;
        entry[0] = triple[0];
        entry[1] = triple[1];
        entry[2] = triple[2];
        entry[3] = static_cast<uint16_t>(sum);
    }
    AdjustThresholds(ctx);
    for (uint32_t k = 0; k < 256; ++k) {
        uint16_t *entry = split + kDotEntryWords * k;
        const int32_t a = entry[0];
        const int32_t b = entry[1];
        const int32_t c = entry[2];
        if (c < kFullDotByte) entry[1] = static_cast<uint16_t>(kFullDotByte * b / (kFullDotByte - c));
        entry[0] = b + c < kFullDotByte ? static_cast<uint16_t>(kFullDotByte * a / (kFullDotByte - b - c)) : 0;
    }
    return TK_OK;
}

}  // namespace

TkStatus Mode36SetResource(HalftoneContext *ctx, ResourceBytes resource, int32_t *nextId) {
    switch (ctx->setResourceCalls) {
        case 1: return ReadIdentifierList(ctx, resource, nextId);
        case 2: return BuildPaddedToneTable(ctx, nextId);
        case 3: return BuildScreenTables(ctx, resource, nextId);
        case 4: return BuildDotSplit(ctx, resource, nextId);
        default: return TK_ERR_RESOURCE;
    }
}

}  // namespace tk
