// The neutral axis (grey line, black line, black table) and the ink limit.
#include <cstring>

#include "colour/table.h"
#include "frame/arith.h"

namespace tk {
namespace {

constexpr int32_t kFullScale = 255;
constexpr int32_t kPercent = 100;
constexpr int32_t kLevels = 256;

bool GreyEditApplies(const LutRecord *lut) {
    const uint32_t kind = lut->tableKind;
    return lut->compositeGrey == 0 && (kind == 1 || kind == 3 || kind == 4);
}

bool GreyLineLimited(const ColourContext *ctx) {
    const uint32_t kind = ctx->lut->tableKind;
    return (kind == 3 || kind == 4) && ctx->select.greyLimit != 0;
}

// The curve InkLimitValue follows, v * 255 / t, for one level.
double InkLimitCurve(int32_t e, int32_t t) {
    // A zero divisor leaves the level as InkLimitValue does.
    if (t == 0) return static_cast<double>(e);
    return static_cast<double>(e) * kFullScale / static_cast<double>(t);
}

}  // namespace

int32_t InkLimitDivisor(int32_t v, int32_t a, int32_t b) {
    const int32_t light = kFullScale - v;
    int32_t t = DivTrunc(WrapAdd(WrapMul(WrapMul(light, light), WrapSub(a, b)), 1), kFullScale);
    t = DivTrunc(WrapAdd(t, WrapMul(kFullScale, b)), kPercent);
    return t;
}

uint8_t InkLimitValue(int32_t v, int32_t a, int32_t b) {
    const int32_t t = InkLimitDivisor(v, a, b);
    // Limits that make t zero cannot be divided by; the value stays.
    if (t == 0) return static_cast<uint8_t>(v);
    return static_cast<uint8_t>(DivTrunc(WrapAdd(WrapMul(v, kFullScale), DivTrunc(t, 2)), t));
}

void GreyLineEdit(ColourContext *ctx, const uint8_t *greyLine) {
    LutRecord *lut = ctx->lut;
    if (!GreyEditApplies(lut)) return;
    const uint32_t n = lut->gridCount[0];
    const uint32_t channels = lut->channels;
    const auto black = static_cast<uint32_t>(ctx->blackChannel);
    const uint32_t diagonalStep = (lut->gridCount[1] * lut->gridCount[2] + lut->gridCount[2] + 1) * channels;
    uint8_t *entry = lut->table;
    for (uint32_t i = 0; i < n; ++i, entry += diagonalStep) {
        std::memset(entry, 0, channels);
        entry[black] = greyLine[i];
    }
    if (!GreyLineLimited(ctx)) return;
    entry = lut->table;
    for (uint32_t i = 0; i < n; ++i, entry += diagonalStep) {
        entry[black] = InkLimitValue(entry[black], lut->limitLight, lut->limitDark);
    }
}

void BlackLineInvert(ColourContext *ctx) {
    LutRecord *lut = ctx->lut;
    if (!GreyEditApplies(lut)) return;
    const int32_t a = lut->limitLight;
    const int32_t b = lut->limitDark;

    double curve[kLevels];
    curve[0] = 0.0;
    for (int32_t e = 1; e < kLevels; ++e) curve[e] = InkLimitCurve(e, InkLimitDivisor(e, a, b));

    // The inverse of the curve, by linear interpolation between its levels.
    int32_t inverse[kLevels];
    inverse[0] = 0;
    int32_t e = 0;
    double vp = 0.0;
    double vc = 0.0;
    for (int32_t x = 1; x < kLevels; ++x) {
        const double level = static_cast<double>(x);
        if (level > vc) {
            do {
                if (e == kFullScale) break;
                ++e;
                vp = vc;
                vc = curve[e];
            } while (level > vc);
        }
        if (e == kFullScale) {
            inverse[x] = kFullScale;
            continue;
        }
        // vp < x <= vc here, so the quotient lies between e - 1 and e.
        const double below = (vc - level) * static_cast<double>(e - 1);
        const double above = (level - vp) * static_cast<double>(e);
        inverse[x] = static_cast<int32_t>((below + above) / (vc - vp));
    }

    const uint32_t channels = lut->channels;
    const uint32_t last = channels - 1;
    uint8_t *entry = lut->table;
    for (uint32_t l = 0; l < lut->gridCount[3]; ++l, entry += channels) {
        const uint8_t value = entry[last];
        std::memset(entry, 0, last);
        entry[last] = static_cast<uint8_t>(inverse[value]);
    }
}

void InkLimitTable(ColourContext *ctx) {
    LutRecord *lut = ctx->lut;
    uint8_t limited[kLevels];
    for (int32_t v = 0; v < kLevels; ++v) limited[v] = InkLimitValue(v, lut->limitLight, lut->limitDark);
    const uint32_t bytes = lut->gridCount[0] * lut->gridCount[1] * lut->gridCount[2] * lut->channels;
    uint8_t *table = lut->table;
    for (uint32_t i = 0; i < bytes; ++i) table[i] = limited[table[i]];
}

void BlackTableBuild(ColourContext *ctx) {
    LutRecord *lut = ctx->lut;
    const auto black = static_cast<uint32_t>(ctx->blackChannel);
    uint8_t entry[kFullScale];
    if (IsFourInput(ctx)) {
        for (int32_t v = 0; v < kLevels; ++v) {
            TableInterpolate4(lut, 0, 0, 0, static_cast<uint32_t>(v), entry);
            lut->blackTable[kFullScale - v] = entry[black];
        }
        return;
    }
    // Every byte of the pixel holds the level, whatever the layout's positions.
    uint8_t pixel[4];
    for (int32_t v = 0; v < kLevels; ++v) {
        std::memset(pixel, v, sizeof pixel);
        TableInterpolate(ctx, 1, pixel, entry);
        lut->blackTable[v] = entry[black];
    }
    // Below the full level, kind 0 keeps the black table off 255 and every
    // other kind off 0.
    const bool kindZero = lut->tableKind == 0;
    for (int32_t v = 0; v < kFullScale; ++v) {
        uint8_t &value = lut->blackTable[v];
        if (kindZero && value == 255) value = 254;
        if (!kindZero && value == 0) value = 1;
    }
}

}  // namespace tk
