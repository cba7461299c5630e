/*
 * Rebuilds the colour table with corrections made in ink space, where each component is 255 minus
 * its red, green or blue value. InkSpaceCorrect walks the grid row by row, corrects the row's
 * pixels, looks them up in the present table and writes the results to a new one. CorrectPixel
 * applies the optional grey curve, then the primary, secondary and hue steps, each working on the
 * output of the one before. The order therefore matters, and the final clamp in HueRotate is what
 * makes the values fit a byte again.
 */
#include "colour/ink_space.h"

#include <algorithm>
#include <cstring>

#include "colour/colour_context.h"
#include "colour/table_rebuild.h"
#include "frame/arith.h"
#include "frame/memblock.h"

namespace tk {
namespace {

constexpr int32_t kPercent = 100;
constexpr int32_t kFull = 255;

// Which component is strictly smallest or strictly largest, if any.
enum class Component { kNone, kC, kM, kY };

// A tie for the top, such as 200, 200, 100, gives kNone, and the caller then changes nothing.
Component StrictlyLargest(int32_t c, int32_t m, int32_t y) {
    if (c > m && c > y) return Component::kC;
    if (m > c && m > y) return Component::kM;
    if (y > c && y > m) return Component::kY;
    return Component::kNone;
}

Component StrictlySmallest(int32_t c, int32_t m, int32_t y) {
    if (c < m && c < y) return Component::kC;
    if (m < c && m < y) return Component::kM;
    if (y < c && y < m) return Component::kY;
    return Component::kNone;
}

// n / 100 rounded half away from zero.
int32_t RoundPercent(int32_t n) {
    // Integer division truncates toward zero, so the half must carry the sign of n: 250 gives 3
    // and -250 gives -3.
    return n >= 0 ? (n + kPercent / 2) / kPercent : (n - kPercent / 2) / kPercent;
}

// Moves x toward s by a share of their distance: x = 200, s = 100 and 30 percent give 170. Above
// 100 percent the result passes s, hence the floor at 0.
int32_t ReducedToward(int32_t x, int32_t s, int32_t percent) {
    return std::max(0, x - (x - s) * percent / kPercent);
}

void CorrectPixel(const ColourContext &ctx, uint8_t *pixel) {
    int32_t c = kFull - pixel[kGridRed];
    int32_t m = kFull - pixel[kGridGreen];
    int32_t y = kFull - pixel[kGridBlue];
    if (ctx.tableType == kTableTypeGreyCurve) GreyComponentCurve(c, m, y, ctx.greyCurve);
    PrimaryReduce(c, m, y, ctx.primaryCut[0], ctx.primaryCut[1], ctx.primaryCut[2]);
    SecondaryReduce(c, m, y, ctx.secondaryCut[0], ctx.secondaryCut[1], ctx.secondaryCut[2]);
    HueRotate(c, m, y, ctx.hueShift[0], ctx.hueShift[1], ctx.hueShift[2]);
    pixel[kGridRed] = static_cast<uint8_t>(kFull - c);
    pixel[kGridGreen] = static_cast<uint8_t>(kFull - m);
    pixel[kGridBlue] = static_cast<uint8_t>(kFull - y);
}

}  // namespace

// Blends curve[v] and v by the grey share g / v, where g is the smallest component. With v = 200,
// g = 50 and curve[200] = 180 the result is 195. Pure grey takes the curve value itself, and g = 0
// changes nothing. Inputs must lie in 0..255, as they index the curve.
void GreyComponentCurve(int32_t &c, int32_t &m, int32_t &y, const uint8_t curve[256]) {
    const int32_t g = std::min({c, m, y});
    for (int32_t *x : {&c, &m, &y}) {
        const int32_t v = *x;
        if (v != 0) *x = (curve[v] * g + (v - g) * v + v / 2) / v;
    }
}

void PrimaryReduce(int32_t &c, int32_t &m, int32_t &y, int32_t p0, int32_t p1, int32_t p2) {
    switch (StrictlyLargest(c, m, y)) {
        case Component::kC: c = ReducedToward(c, std::max(m, y), p0); break;
        case Component::kM: m = ReducedToward(m, std::max(c, y), p1); break;
        case Component::kY: y = ReducedToward(y, std::max(c, m), p2); break;
        case Component::kNone: break;
    }
}

// Lowers the two larger components by the same amount, so their difference is kept unless the
// floor at 0 cuts in. For 20, 120, 180 and q0 = 50, t is 50 and the result 20, 70, 130.
void SecondaryReduce(int32_t &c, int32_t &m, int32_t &y, int32_t q0, int32_t q1, int32_t q2) {
    switch (StrictlySmallest(c, m, y)) {
        case Component::kC: {
            const int32_t t = (std::min(m, y) - c) * q0 / kPercent;
            m -= t;
            y -= t;
            break;
        }
        case Component::kM: {
            const int32_t t = (std::min(c, y) - m) * q1 / kPercent;
            c -= t;
            y -= t;
            break;
        }
        case Component::kY: {
            const int32_t t = (std::min(c, m) - y) * q2 / kPercent;
            c -= t;
            m -= t;
            break;
        }
        case Component::kNone: break;
    }
    c = std::max(0, c);
    m = std::max(0, m);
    y = std::max(0, y);
}

// The sign of the shift picks which of the two larger components is lowered. For 0, 200, 200, h0 =
// -10 takes y to 180 and h0 = 10 takes m to 180.
void HueRotate(int32_t &c, int32_t &m, int32_t &y, int32_t h0, int32_t h1, int32_t h2) {
    switch (StrictlySmallest(c, m, y)) {
        case Component::kC: {
            const int32_t d = std::min(m, y) - c;
            if (h0 < 0) y += RoundPercent(d * h0);
            else m -= RoundPercent(d * h0);
            break;
        }
        case Component::kM: {
            const int32_t d = std::min(c, y) - m;
            if (h1 < 0) c += RoundPercent(d * h1);
            else y -= RoundPercent(d * h1);
            break;
        }
        case Component::kY: {
            const int32_t d = std::min(c, m) - y;
            if (h2 < 0) m += RoundPercent(d * h2);
            else c -= RoundPercent(d * h2);
            break;
        }
        case Component::kNone: break;
    }
    c = Clamp(c, 0, kFull);
    m = Clamp(m, 0, kFull);
    y = Clamp(y, 0, kFull);
}

TkStatus InkSpaceCorrect(ColourContext *ctx) {
    LutRecord &lut = *ctx->lut;
    if (!GridFits(lut)) return TK_OK;
    const uint32_t n2 = lut.gridCount[1];
    const uint32_t n3 = lut.gridCount[2];
    const uint32_t channels = lut.channels;

    void *block = nullptr;
    // A separate block is needed because TableInterpolate still reads the old table while the new
    // one is being filled.
    const TkStatus st = AllocLocked(GridTableBytes(lut), true, &block);
    if (st != TK_OK) return st;
    auto *table = static_cast<uint8_t *>(block);

    // In other modes the rows are still interpolated, but from uncorrected pixels.
    const bool correct = ctx->params.mode == 0;
    const bool greyRows = lut.compositeGrey == 1 && ctx->params.mode == 0 &&
                          (ctx->tableType == kTableTypeGreyValues || ctx->tableType == kTableTypeGreyCurve) &&
                          ctx->greyValues != nullptr;
    uint8_t pixels[kGridRowBytes];
    for (uint32_t i = 0; i < lut.gridCount[0]; ++i) {
        for (uint32_t j = 0; j < n2; ++j) {
            GridRowFill(lut, i, j, pixels);
            if (correct) {
                for (uint32_t k = 0; k < n3; ++k) CorrectPixel(*ctx, pixels + k * kGridPixelBytes);
            }
            uint8_t *out = table + (i * n2 + j) * n3 * channels;
            TableInterpolate(ctx, n3, pixels, out);
            // On the grey diagonal, where all three grid indices equal i, the stored grey values
            // replace the interpolated entry. The test against n3 keeps the copy inside this row.
            if (greyRows && i == j && i < n3) {
                std::memcpy(out + i * channels, ctx->greyValues + i * channels, channels);
            }
        }
    }
    return GridTableReplace(lut, table);
}

}  // namespace tk
