// The screening tables every mode builds alike: level map, screen tuning,
// dot values and thresholds.
#include <cstdint>

#include "frame/arith.h"
#include "halftone/setup/screen_tables.h"

namespace tk {
namespace {

constexpr uint32_t kMaxAxisPoints = 64;
constexpr int32_t kFullWeight = 255;
constexpr int32_t kFullPercent = 100;
constexpr int32_t kFullDot = 255;

using Tuning = uint32_t[4];

void SetTuning(HalftoneContext *ctx, const Tuning &values) {
    for (int i = 0; i < 4; ++i) ctx->screenTuning[i] = values[i];
}

// Ink weights of one-bit monochrome screening, and their constants by
// resolution class (1440 x 720, double horizontal, square).
constexpr int32_t kMonoWeights[3] = {250, 350, 500};
constexpr Tuning kMonoTuning1440x720[3] = {{17, 9, 4, 2}, {20, 10, 5, 3}, {52, 20, 8, 4}};
constexpr Tuning kMonoTuningDouble[3] = {{56, 22, 11, 4}, {59, 27, 12, 5}, {60, 32, 14, 7}};
constexpr Tuning kMonoTuningSquare[3] = {{32, 9, 4, 2}, {37, 20, 5, 2}, {55, 22, 8, 3}};

}  // namespace

TkStatus AllocScreenTables(HalftoneContext *ctx, uint32_t k) {
    const TkStatus st = AllocContextBlock(
        ctx, kBlockScreenTables, kDotTablesOffset + static_cast<uint64_t>(kDotTablesUnitBytes) * k, true);
    if (st != TK_OK) return st;
    ViewContextBlock(ctx, kBlockThresholds, kBlockScreenTables, kThresholdsOffset, kLevelTableBytes);
    ViewContextBlock(ctx, kBlockLevelMap, kBlockScreenTables, kLevelMapOffset, kLevelTableBytes);
    if (k >= 1) {
        ViewContextBlock(ctx, kBlockDotTables, kBlockScreenTables, kDotTablesOffset,
                         kDotTablesUnitBytes * k);
    }
    return TK_OK;
}

bool AxisWalkable(const uint8_t *axis, uint32_t count) {
    if (count < 2 || count > kMaxAxisPoints) return false;
    if (axis[0] != 0 || axis[count - 1] != 255) return false;
    for (uint32_t i = 1; i < count; ++i) {
        if (axis[i] <= axis[i - 1]) return false;
    }
    return true;
}

TkStatus BuildLevelMap(HalftoneContext *ctx) {
    const LutRecord &lut = ctx->lut[0];
    if (!AxisWalkable(lut.axis1, lut.gridCount[0])) return TK_ERR_PARAM;
    const uint8_t *axis = lut.axis1;
    uint8_t *map = LevelMap(ctx);
    int32_t j = 0;
    for (int32_t v = 0; v < 256; ++v) {
        uint8_t *entry = map + 2 * v;
        if (axis[j] == v) {
            entry[0] = static_cast<uint8_t>(j);
            entry[1] = kFullWeight;
            ++j;
        } else if (axis[j] > v) {
            entry[0] = static_cast<uint8_t>(j - 1);
            entry[1] = static_cast<uint8_t>(kFullWeight * (axis[j] - v) / (axis[j] - axis[j - 1]));
        }
    }
    return TK_OK;
}

TkStatus ChooseScreenTuning(HalftoneContext *ctx, uint32_t levels) {
    const int32_t x = static_cast<int32_t>(ctx->xResolution);
    const int32_t y = static_cast<int32_t>(ctx->yResolution);
    const bool a = x != y;
    const bool b = WrapMul(2, x) != y;
    const bool c = x == 1440 && y == 720;
    const bool doubleX = x == WrapMul(2, y);
    const bool d = doubleX || x == WrapMul(4, y);

    if (ctx->colourMode != 0) {
        if (c) {
            SetTuning(ctx, {10, 4, 2, 0});
        } else if (x == y) {
            SetTuning(ctx, {16, 4, 2, 0});
        } else if (!d && b) {
            return TK_ERR_PARAM;
        } else if (!d) {
            SetTuning(ctx, {111, 8, 2, 0});
        } else {
            SetTuning(ctx, {32, 8, 4, 0});
        }
        return TK_OK;
    }
    if (levels == 2) {
        if (d) {
            SetTuning(ctx, {14, 3, 0, 0});
        } else if (a && b) {
            return TK_ERR_PARAM;
        } else if (a) {
            SetTuning(ctx, {111, 8, 2, 0});
        } else {
            SetTuning(ctx, {15, 3, 1, 0});
        }
        return TK_OK;
    }
    const int32_t weight = ctx->lut[0].limitLight;
    int column = -1;
    for (int i = 0; i < 3; ++i) {
        if (kMonoWeights[i] == weight) column = i;
    }
    if (column < 0) return TK_ERR_RESOURCE;
    if (c) {
        SetTuning(ctx, kMonoTuning1440x720[column]);
    } else if (a && doubleX) {
        SetTuning(ctx, kMonoTuningDouble[column]);
    } else if (a) {
        return TK_ERR_PARAM;
    } else {
        SetTuning(ctx, kMonoTuningSquare[column]);
    }
    return TK_OK;
}

void BuildDotValues(HalftoneContext *ctx, uint32_t levels) {
    int32_t light = kFullPercent;
    int32_t dark = kFullPercent;
    if (ctx->colourMode == 0 && levels == 1) {
        light = ctx->lut[0].limitLight;
        dark = ctx->lut[0].limitDark;
    }
    const int32_t spread = WrapSub(light, dark);
    uint16_t *dotValue = DotValues(ctx);
    for (int32_t i = 255; i >= 0; --i) {
        const int32_t curve = DivTrunc(WrapAdd(WrapMul(WrapMul(spread, i), i), 1), kFullDot);
        const int32_t q = DivTrunc(WrapAdd(curve, WrapMul(kFullDot, dark)), kFullPercent);
        dotValue[255 - i] = static_cast<uint16_t>(q);
    }
}

void BuildThresholds(HalftoneContext *ctx) {
    constexpr int32_t kMidLevel = 128;
    const uint16_t *dotValue = DotValues(ctx);
    int32_t t[256];
    for (int32_t k = 1; k <= 254; ++k) t[k] = (128 + 2 * k) / 3;
    for (int32_t m = 1; m <= 9; ++m) {
        t[m] = (29 * m) / 10 + 20;
        t[255 - m] = 255 - t[m];
    }
    for (int32_t k = 1; k <= 254; ++k) {
        const int32_t s = (static_cast<int32_t>(dotValue[k]) - kFullDot) / 3 + kFullDot;
        t[k] = WrapAdd(DivTrunc(WrapMul(s, t[k]), kFullDot), (2560 - 20 * k) / 128);
    }
    t[0] = kMidLevel;
    t[255] = kMidLevel;
    int16_t *thresholds = Thresholds(ctx);
    for (int k = 0; k < 256; ++k) thresholds[k] = static_cast<int16_t>(t[k]);
}

}  // namespace tk
