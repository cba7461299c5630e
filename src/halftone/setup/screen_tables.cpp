// The screening tables every mode builds alike: level map, screen tuning,
// dot values and thresholds.
#include <cstdint>

#include "frame/arith.h"
#include "halftone/dot_scale.h"
#include "halftone/setup/screen_tables.h"

namespace tk {
namespace {

// Builds the tables that screening looks up per level, all inside one block that AllocScreenTables
// must create first. BuildDotValues then fills the dot values and BuildThresholds derives the
// thresholds from them, so these two run in that order. BuildLevelMap depends only on the first
// axis of lut[0]. ChooseScreenTuning needs no block: it copies four constants, chosen by
// resolution, colour mode and level count, into the context.
constexpr int32_t kFullWeight = kFullLevelWeight;
constexpr int32_t kFullPercent = 100;

struct Tuning {
    uint32_t value[4];
};

// One screenTuning row of a resolution class; null: the class has no
// constants (513).
using TuningRow = const Tuning *;

constexpr Tuning kColour1440x720{{10, 4, 2, 0}};
constexpr Tuning kColourSquare{{16, 4, 2, 0}};
constexpr Tuning kColourWide{{32, 8, 4, 0}};
constexpr Tuning kColourHalf{{111, 8, 2, 0}};
constexpr ResolutionRow<TuningRow> kColourTuning[] = {
    {kPair1440x720, &kColour1440x720}, {kSquare, &kColourSquare}, {kDoubleWide, &kColourWide},
    {kQuadWide, &kColourWide},         {kHalfWide, &kColourHalf}, {kAnyPair, nullptr},
};

// Two dot levels without colour (modes 3 and 6).
constexpr Tuning kTwoLevelWide{{14, 3, 0, 0}};
constexpr Tuning kTwoLevelSquare{{15, 3, 1, 0}};
constexpr Tuning kTwoLevelHalf{{111, 8, 2, 0}};
constexpr ResolutionRow<TuningRow> kTwoLevelTuning[] = {
    {kDoubleWide, &kTwoLevelWide}, {kQuadWide, &kTwoLevelWide},   {kSquare, &kTwoLevelSquare},
    {kHalfWide, &kTwoLevelHalf},   {kAnyPair, nullptr},
};

// One dot level without colour (mode 8): one row per ink weight.
constexpr int32_t kMonoWeights[3] = {250, 350, 500};
using MonoTuning = Tuning[3];
// Entry i of each of these tables belongs to kMonoWeights[i], so both must keep the same order.
constexpr MonoTuning kMono1440x720 = {{{17, 9, 4, 2}}, {{20, 10, 5, 3}}, {{52, 20, 8, 4}}};
constexpr MonoTuning kMonoDouble = {{{56, 22, 11, 4}}, {{59, 27, 12, 5}}, {{60, 32, 14, 7}}};
constexpr MonoTuning kMonoSquare = {{{32, 9, 4, 2}}, {{37, 20, 5, 2}}, {{55, 22, 8, 3}}};
constexpr ResolutionRow<const MonoTuning *> kMonoTuning[] = {
    {kPair1440x720, &kMono1440x720}, {kSquare, &kMonoSquare}, {kDoubleWide, &kMonoDouble}, {kAnyPair, nullptr},
};

void SetTuning(HalftoneContext *ctx, const Tuning &tuning) {
    for (int i = 0; i < 4; ++i) ctx->screenTuning[i] = tuning.value[i];
}

TkStatus SetTuningRow(HalftoneContext *ctx, TuningRow row) {
    if (row == nullptr) return TK_ERR_PARAM;
    SetTuning(ctx, *row);
    return TK_OK;
}

}  // namespace

TkStatus AllocScreenTables(HalftoneContext *ctx, uint32_t k) {
    const TkStatus st = AllocContextBlock(
        ctx, kBlockScreenTables, kDotTablesOffset + static_cast<uint64_t>(kDotTablesUnitBytes) * k, true);
    if (st != TK_OK) return st;
    // Thresholds, level map and dot tables are views into the one allocation, not blocks with
    // memory of their own; with k = 0 the dot table view is not set up.
    ViewContextBlock(ctx, kBlockThresholds, kBlockScreenTables, kThresholdsOffset, kLevelTableBytes);
    ViewContextBlock(ctx, kBlockLevelMap, kBlockScreenTables, kLevelMapOffset, kLevelTableBytes);
    if (k >= 1) {
        ViewContextBlock(ctx, kBlockDotTables, kBlockScreenTables, kDotTablesOffset,
                         kDotTablesUnitBytes * k);
    }
    return TK_OK;
}

bool CubeTableReadable(const LutRecord &record, uint32_t entryBytes) {
    const uint32_t n = record.gridCount[0];
    // An entryBytes of 0, as the resampling passes, drops the demand on entry width.
    return record.table != nullptr && n <= kMaxGridPoints && record.gridCount[1] == n &&
           record.gridCount[2] == n && (record.gridCount[3] == 1 || record.gridCount[3] == n) &&
           record.channels >= entryBytes;
}

TkStatus BuildLevelMap(HalftoneContext *ctx) {
    const LutRecord &lut = ctx->lut[0];
    if (!AxisWalkable(lut.axis1, lut.gridCount[0])) return TK_ERR_PARAM;
    const uint8_t *axis = lut.axis1;
    uint8_t *map = LevelMap(ctx);
    // j is the first grid point not yet passed. It moves on only when v meets that point exactly,
    // so each grid level gets its own index at full weight.
    int32_t j = 0;
    for (int32_t v = 0; v < 256; ++v) {
        uint8_t *entry = map + 2 * v;
        if (axis[j] == v) {
            entry[0] = static_cast<uint8_t>(j);
            entry[1] = kFullWeight;
            ++j;
        } else if (axis[j] > v) {
            // The weight belongs to the lower point and falls towards the upper one: between
            // points 0 and 16, level 4 gets index 0 and 12/16 of kFullWeight, truncated. Reading
            // axis[j - 1] relies on the first point being level 0, which has already moved j to 1.
            entry[0] = static_cast<uint8_t>(j - 1);
            entry[1] = static_cast<uint8_t>(kFullWeight * (axis[j] - v) / (axis[j] - axis[j - 1]));
        }
    }
    return TK_OK;
}

TkStatus ChooseScreenTuning(HalftoneContext *ctx, uint32_t levels) {
    const ResolutionClass resolution = ctx->resolution;
    if (ctx->colourMode != 0) return SetTuningRow(ctx, ChooseByResolution(resolution, kColourTuning));
    if (levels == 2) return SetTuningRow(ctx, ChooseByResolution(resolution, kTwoLevelTuning));
    // A single level without colour takes its column from the ink weight: 350 gives column 1, on a
    // square pair {37, 20, 5, 2}. The weight is checked before the resolution, so an unknown one
    // gives 768 whatever the pair.
    const int32_t weight = ctx->lut[0].limitLight;
    int column = -1;
    for (int i = 0; i < 3; ++i) {
        if (kMonoWeights[i] == weight) column = i;
    }
    if (column < 0) return TK_ERR_RESOURCE;
    const MonoTuning *rows = ChooseByResolution(resolution, kMonoTuning);
    if (rows == nullptr) return TK_ERR_PARAM;
    SetTuning(ctx, (*rows)[column]);
    return TK_OK;
}

void BuildDotValues(HalftoneContext *ctx, uint32_t levels) {
    // Outside the single-level case without colour both limits stay 100, the spread is 0 and the
    // table is flat.
    int32_t light = kFullPercent;
    int32_t dark = kFullPercent;
    if (ctx->colourMode == 0 && levels == 1) {
        light = ctx->lut[0].limitLight;
        dark = ctx->lut[0].limitDark;
    }
    const int32_t spread = WrapSub(light, dark);
    uint16_t *dotValue = DotValues(ctx);
    // The table is filled from its end: index 255 (i = 0) rests on the dark limit alone, and the
    // spread adds a share growing with the square of i towards index 0.
    for (int32_t i = 255; i >= 0; --i) {
        const int32_t curve = DivTrunc(WrapAdd(WrapMul(WrapMul(spread, i), i), 1), kFullDotByte);
        const int32_t q = DivTrunc(WrapAdd(curve, WrapMul(kFullDotByte, dark)), kFullPercent);
        dotValue[255 - i] = static_cast<uint16_t>(q);
    }
}

void BuildThresholds(HalftoneContext *ctx) {
    constexpr int32_t kMidLevel = 128;
    const uint16_t *dotValue = DotValues(ctx);
    int32_t t[256];
    // A ramp of slope 2/3 through the middle: 43 at k = 1, 128 at k = 128, 212 at k = 254.
    for (int32_t k = 1; k <= 254; ++k) t[k] = (128 + 2 * k) / 3;
    for (int32_t m = 1; m <= 9; ++m) {
        // The nine levels at either end are replaced by a steeper run, mirrored about the middle:
        // m = 1 gives 22 and 233, m = 9 gives 46 and 209. These meet the ramp, which has 49 at
        // level 10 and 206 at level 245.
        t[m] = (29 * m) / 10 + 20;
        t[255 - m] = 255 - t[m];
    }
    for (int32_t k = 1; k <= 254; ++k) {
        // Only a third of the dot value's distance from kFullDotByte counts, so a value at
        // kFullDotByte leaves the ramp unscaled. The added term runs from 19 at k = 1 through 0 at
        // 128 to -19 at 254, turning 22 into 41 and 233 into 214 in that case.
        const int32_t s = (static_cast<int32_t>(dotValue[k]) - kFullDotByte) / 3 + kFullDotByte;
        t[k] = WrapAdd(DivTrunc(WrapMul(s, t[k]), kFullDotByte), (2560 - 20 * k) / 128);
    }
    // The loops cover levels 1 to 254 only, so both end levels need their value here.
    t[0] = kMidLevel;
    t[255] = kMidLevel;
    int16_t *thresholds = Thresholds(ctx);
    for (int k = 0; k < 256; ++k) thresholds[k] = static_cast<int16_t>(t[k]);
}

}  // namespace tk
