// Resource series of the one-bit mode 8: error rows, the tone curve or the
// resampled colour tables with their ink limit, and the screening tables.
#include <algorithm>
#include <cstdint>

#include "frame/arith.h"
#include "halftone/dot_scale.h"
#include "halftone/setup/screen_tables.h"

namespace tk {
namespace {

constexpr uint32_t kOneBitDots = 1;
constexpr uint32_t kOneBitLevels = 1;
constexpr uint32_t kColourErrorRows = 7;
constexpr uint32_t kMonoErrorRows = 1;
constexpr uint32_t kGridPositionsOffset = 2;

// The ink limit works on the first six bytes of an entry; the tone curve
// reads the sixth.
constexpr uint32_t kInkLimitChannels = 6;
constexpr uint32_t kToneCurveChannel = 5;
constexpr int32_t kInkCeiling = 254;

bool ColourInput(const HalftoneContext *ctx) { return ctx->colourMode != 0; }

TkStatus ReadIdentifierList(HalftoneContext *ctx, ResourceBytes list, int32_t *nextId) {
    if (ColourInput(ctx)) {
        const uint64_t bytes = static_cast<uint64_t>(ctx->maxPixels) * (ctx->xExpand == -1 ? 2 : 1);
        const TkStatus st = AllocContextBlock(ctx, kBlockOnesRow, bytes, false);
        if (st != TK_OK) return st;
        ctx->onesRow = BlockData<uint8_t>(ctx, kBlockOnesRow);
        std::fill_n(ctx->onesRow, bytes, kFirstTableSelector);
    }
    if (ParseResourceIds(ctx, list) != TK_OK) return TK_ERR_RESOURCE;
    *nextId = static_cast<int16_t>(ctx->resourceIds[0]);
    return AllocErrorRows(ctx, kBlockErrorRows, ColourInput(ctx) ? kColourErrorRows : kMonoErrorRows);
}

// Tone curve G: the sixth ink along the neutral diagonal of lut[0],
// interpolated between its grid levels.
TkStatus BuildToneCurve(HalftoneContext *ctx, int32_t *nextId) {
    if (PickMatrixId(ctx, nextId) != TK_OK) return TK_ERR_RESOURCE;
    const LutRecord &lut = ctx->lut[0];
    const uint32_t n = lut.gridCount[0];
    if (!CubeTableReadable(lut, kInkLimitChannels)) return TK_ERR_PARAM;
    const TkStatus st = AllocContextBlock(ctx, kBlockTable0, 256 * sizeof(int16_t), true);
    if (st != TK_OK) return st;
    int16_t *g = BlockData<int16_t>(ctx, kBlockTable0);
    const uint8_t *a = lut.axis1;
    const size_t w = lut.channels;
    auto diagonal = [&](size_t i) {
        return static_cast<int32_t>(lut.table[((i * n + i) * n + i) * w + kToneCurveChannel]);
    };
    int32_t end = -1;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        if (a[i] >= a[i + 1]) continue;
        const int32_t u0 = diagonal(i);
        const int32_t u1 = diagonal(i + 1);
        const int32_t width = a[i + 1] - a[i];
        for (int32_t x = a[i]; x < a[i + 1]; ++x) {
            g[x] = static_cast<int16_t>(u0 + DivFloor((x - a[i]) * (u1 - u0), width));
        }
        end = a[i + 1];
    }
    if (end >= 0) g[end] = static_cast<int16_t>(diagonal(n - 1));
    return TK_OK;
}

uint8_t RoundedSum(int32_t sum) { return static_cast<uint8_t>((sum + kFractionOne / 2) / kFractionOne); }

// The ink limit of a resampled entry moves light ink to its dark ink at
// three to one, by m, the larger of two excesses: of the light ink plus twice
// the dark and bounding inks over kWeightedInkLimit, and half (rounded up) of
// the three inks together over kTotalInkLimit.
constexpr int32_t kWeightedInkLimit = 2 * kFullDotByte + 1;
constexpr int32_t kTotalInkLimit = 254;
constexpr int32_t kLightToDark = 3;

// The pairs of light and dark ink bytes, and the byte that bounds both.
struct LightDarkPair {
    uint32_t light;
    uint32_t dark;
};
constexpr LightDarkPair kLightDarkPairs[2] = {{1, 0}, {3, 2}};
constexpr uint32_t kBoundingInk = 5;

void InkLimitPair(uint8_t *entry, uint32_t light, uint32_t dark, uint32_t bound) {
    const int32_t e0 = entry[dark];
    const int32_t e1 = entry[light];
    const int32_t e5 = entry[bound];
    const int32_t over = e1 + 2 * (e5 + e0) - kWeightedInkLimit;
    const int32_t total = e5 + e1 + e0;
    const int32_t a = over > 0 ? over : 0;
    const int32_t c = total > kTotalInkLimit ? (total - kTotalInkLimit + 1) / 2 : 0;
    const int32_t m = std::max(a, c);
    int32_t newDark;
    int32_t newLight;
    if (e1 >= kLightToDark * m) {
        newLight = e1 - kLightToDark * m;
        newDark = e0 + m;
    } else {
        newDark = e0 + e1 / kLightToDark;
        newLight = 0;
    }
    entry[dark] = static_cast<uint8_t>(std::min(newDark, kInkCeiling));
    entry[light] = static_cast<uint8_t>(std::min(newLight, kInkCeiling));
}

// The finishing step of mode 8's resampling (the colour half's own ink limit
// is InkLimitTable).
void InkLimitEntry(uint8_t *entry, uint32_t) {
    for (const LightDarkPair &pair : kLightDarkPairs) InkLimitPair(entry, pair.light, pair.dark, kBoundingInk);
}

// The grid resource holds its point count and that many positions.
bool GridWithin(ResourceBytes grid) {
    return grid.Has(0, kGridPositionsOffset) && grid.Has(kGridPositionsOffset, LoadU16(grid.data));
}

TkStatus ResampleForMode8(HalftoneContext *ctx, LutRecord &record, const uint8_t *grid, int block) {
    if (record.channels < kInkLimitChannels) return TK_ERR_PARAM;
    return ResampleColourTable(ctx, record, LoadU16(grid), grid + kGridPositionsOffset, block,
                               RoundedSum, InkLimitEntry);
}

TkStatus ResampleTables(HalftoneContext *ctx, ResourceBytes gridResource, int32_t *nextId) {
    if (PickMatrixId(ctx, nextId) != TK_OK) return TK_ERR_RESOURCE;
    if (!GridWithin(gridResource)) return TK_ERR_RESOURCE;
    const uint8_t *grid = gridResource.data;
    TkStatus st = ResampleForMode8(ctx, ctx->lut[0], grid, kBlockTable0);
    if (st != TK_OK) return st;
    if (ctx->lut[0].gridCount[0] != kOneBitGridPoints) return TK_ERR_RESOURCE;
    if (ctx->lutCount == 2) return ResampleForMode8(ctx, ctx->lut[1], grid, kBlockTable1);
    ctx->lut[1] = ctx->lut[0];
    return TK_OK;
}

TkStatus BuildScreenTables(HalftoneContext *ctx, ResourceBytes matrix, int32_t *nextId) {
    *nextId = -1;
    TkStatus st = LoadDitherMatrix(ctx, matrix);
    if (st != TK_OK) return st;
    st = AllocScreenTables(ctx, 0);
    if (st != TK_OK) return st;
    st = BuildLevelMap(ctx);
    if (st != TK_OK) return st;
    st = ChooseScreenTuning(ctx, kOneBitLevels);
    if (st != TK_OK) return st;
    BuildDotValues(ctx, kOneBitLevels);
    BuildThresholds(ctx);
    return TK_OK;
}

}  // namespace

TkStatus Mode8SetResource(HalftoneContext *ctx, ResourceBytes resource, int32_t *nextId) {
    if (ctx->dotBits != kOneBitDots) return TK_ERR_UNSUPPORTED;
    switch (ctx->setResourceCalls) {
        case 1: return ReadIdentifierList(ctx, resource, nextId);
        case 2:
            return ColourInput(ctx) ? ResampleTables(ctx, resource, nextId) : BuildToneCurve(ctx, nextId);
        case 3: return BuildScreenTables(ctx, resource, nextId);
        default: return TK_ERR_RESOURCE;
    }
}

}  // namespace tk
