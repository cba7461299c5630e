// One-bit monochrome kernels: one row frame, two filter rules.
#include "halftone/rows/mono_kernel.h"

#include <cassert>

#include "frame/arith.h"
#include "halftone/rows/filters.h"

namespace tk {

namespace {

// D5: one part to each of 14 columns right and 14 left (the last one at
// -14 or -15 by parity), one below, one carried: 30 parts, not 32.
inline constexpr Filter kFilterD5 =
    ByParity(Taps({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                  {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1}, 1, 1),
             Taps({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                  {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 1, 1));

// Dot filters of the double-width kernel for the two lowest level bands.
inline constexpr Filter kFilterDoubleBand4 =
    Same(Taps({2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
              1, 1));
inline constexpr Filter kFilterDoubleBand5 = Same(SplitTaps(9, 23, 9, 21));

static_assert(SpreadsWhole(kFilterD5, 30) && SpreadsWhole(kFilterDoubleBand4, kErrorWeightTotal));
static_assert(kFilterDoubleBand5.parity[0].Total(ErrorUnit::kError) == 18 &&
              kFilterDoubleBand5.parity[0].Total(ErrorUnit::kHalf) == 28);

// Which filter spreads the error of a pixel with level L.  Dots are
// diffused by the band of L: above T1, T2, T3, T4, or at most T4.
struct MonoFilterRule {
    const Filter *noDotAboveT1;
    const Filter *noDot;
    const Filter *dot[5];
    bool evenCountsT4AsAbove;  // with m even, L = T4 falls in the band above T4
};

inline constexpr MonoFilterRule kMonoRule = {
    &kFilterD1, &kFilterN1, {&kFilterD1, &kFilterD2, &kFilterD3, &kFilterD4, &kFilterD5}, true};
inline constexpr MonoFilterRule kMonoDoubleRule = {
    &kFilterGP,
    &kFilterGP,
    {&kFilterG1, &kFilterDoubleBand2, &kFilterG3, &kFilterDoubleBand4, &kFilterDoubleBand5},
    false};

constexpr uint32_t kLevelCount = 256;
constexpr uint32_t kLowByte = 0xFF;
constexpr uint8_t kDotPattern = 0xFF;

inline uint32_t LevelBand(const MonoFilterRule &rule, int32_t level, const int32_t (&t)[4],
                          bool even) {
    if (level > t[0]) return 0;
    if (level > t[1]) return 1;
    if (level > t[2]) return 2;
    if (level > t[3] || (rule.evenCountsT4AsAbove && even && level == t[3])) return 3;
    return 4;
}

// The filter of a pixel, compiled for each choice, both parities at once
// (oddMask all ones for an odd matrix value).
template <const MonoFilterRule &Rule>
inline void ApplyMonoFilterCompiled(bool dot, uint32_t band, int32_t *row, uint32_t c, int32_t oddMask, int32_t e,
                                    int32_t &carry) {
    if (!dot) {
        if (band == 0)
            ApplyFilterBlended<*Rule.noDotAboveT1>(row + c, oddMask, e, carry);
        else
            ApplyFilterBlended<*Rule.noDot>(row + c, oddMask, e, carry);
        return;
    }
    switch (band) {
        case 0: ApplyFilterBlended<*Rule.dot[0]>(row + c, oddMask, e, carry); break;
        case 1: ApplyFilterBlended<*Rule.dot[1]>(row + c, oddMask, e, carry); break;
        case 2: ApplyFilterBlended<*Rule.dot[2]>(row + c, oddMask, e, carry); break;
        case 3: ApplyFilterBlended<*Rule.dot[3]>(row + c, oddMask, e, carry); break;
        default: ApplyFilterBlended<*Rule.dot[4]>(row + c, oddMask, e, carry); break;
    }
}

// The plain kernels: the filters read as data.
template <const MonoFilterRule &Rule>
TkStatus MonoKernelFrame(HalftoneContext *ctx, const uint8_t *input, uint8_t *output,
                         uint32_t dotOffset, uint32_t pixelCount, uint32_t firstColumn,
                         uint32_t rowCount, uint32_t rowIndex, uint32_t option) {
    if (const TkStatus st = MonoFrameStatus(*ctx, pixelCount, firstColumn, rowCount, option); st != TK_OK)
        return st;

    // The error row is never cleared and lastRowEnd is left alone: whatever
    // was screened last in a column leaves its error there.
    ctx->lastRow = rowIndex;

    const ScreenState &screen = ctx->screen;
    const int16_t *tone = screen.toneCurve.data();
    const int16_t *thresholds = screen.thresholds.data();
    const uint16_t *dotValue = screen.dotValues.data();
    const uint16_t *matrixRow = MatrixRow(screen, rowIndex);
    const uint32_t widthMask = screen.matrixWidth - 1;
    int32_t *errorRow = screen.errorRow[0];
    const int32_t limits[4] = {int32_t(ctx->screenTuning[0]), int32_t(ctx->screenTuning[1]),
                               int32_t(ctx->screenTuning[2]), int32_t(ctx->screenTuning[3])};

    DotPacker<1> packer(output, dotOffset);
    const uint32_t repeat = uint32_t(ctx->xExpand) + 1;
    uint32_t repeatLeft = repeat;
    int32_t carry = 0;

    const uint32_t end = firstColumn + pixelCount;
    for (uint32_t c = firstColumn; c < end; ++c) {
        const int32_t level = tone[*input];
        if (repeatLeft-- == 1) {
            repeatLeft = repeat;
            ++input;
        }
        bool dot = false;
        if (level == 0) {
            errorRow[c] = 0;
            carry = 0;
        } else {
            const uint32_t m = matrixRow[c & widthMask];
            const int32_t offset = kDitherOffset[m & kLowByte];
            const int32_t v = Asr(errorRow[c], kErrorScaleShift) + level;
            errorRow[c] = 0;
            const uint32_t index = uint32_t(level) % kLevelCount;
            dot = v >= thresholds[index] + offset;
            const int32_t e = dot ? v - int32_t(dotValue[index]) : v;
            const uint32_t band = LevelBand(Rule, level, limits, (m & 1) == 0);
            const Filter &filter = dot ? *Rule.dot[band] : (band == 0 ? *Rule.noDotAboveT1 : *Rule.noDot);
            ApplyFilter(errorRow, c, filter.For(m), e, carry);
        }
        packer.Put(dot ? kDotPattern : 0);
    }
    packer.Finish();
    return TK_OK;
}

// ---- The fast siblings -----------------------------------------------------

// What an input byte gives, worked out once per call: its level, the
// threshold and dot value of the level, and the level's band for an even
// matrix value (bits 0-3) and an odd one (bits 4-7).
struct ByteLevel {
    int32_t level;
    int32_t threshold;
    int32_t dotValue;
    uint32_t bands;
};
constexpr uint32_t kOddBandShift = 4;
constexpr uint32_t kBandMask = 0xF;
constexpr uint32_t kInputBytes = 256;

// What the matrix gives a column, once per call for each column of the
// matrix row: the dither offset and the parity.
struct MonoColumnDither {
    int32_t offset;
    int32_t oddMask;  // all ones for an odd matrix value
};

template <const MonoFilterRule &Rule, bool kRepeat>
void MonoRowFast(const ByteLevel *levels, const MonoColumnDither *dither, uint32_t widthMask, int32_t *errorRow,
                 const uint8_t *input, uint32_t repeat, DotPacker<1> &packer, uint32_t firstColumn, uint32_t end) {
    // A level above T1 (band 0 at both parities) whose filter is the same
    // with a dot or without: no choice to make after the dot test.
    constexpr bool kOneFilterAboveT1 = SameWeights(*Rule.noDotAboveT1, *Rule.dot[0]);
    uint32_t repeatLeft = repeat;
    int32_t carry = 0;
    for (uint32_t c = firstColumn; c < end; ++c) {
        const ByteLevel &b = levels[*input];
        if constexpr (kRepeat) {
            if (repeatLeft-- == 1) {
                repeatLeft = repeat;
                ++input;
            }
        } else {
            ++input;
        }
        bool dot = false;
        if (b.level == 0) {
            errorRow[c] = 0;
            carry = 0;
        } else {
            const MonoColumnDither &d = dither[c & widthMask];
            const int32_t v = Asr(errorRow[c], kErrorScaleShift) + b.level;
            dot = v >= b.threshold + d.offset;
            const int32_t e = dot ? v - b.dotValue : v;
            if (kOneFilterAboveT1 && b.bands == 0) {
                ApplyFilterBlended<*Rule.dot[0]>(errorRow + c, d.oddMask, e, carry);
            } else {
                const uint32_t band = (b.bands >> (kOddBandShift & static_cast<uint32_t>(d.oddMask))) & kBandMask;
                ApplyMonoFilterCompiled<Rule>(dot, band, errorRow, c, d.oddMask, e, carry);
            }
        }
        packer.Put(dot ? kDotPattern : 0);
    }
}

// The fast sibling: compiled filters, the input bytes' levels and the
// matrix row's offsets once per call, no repeat counter without expansion.
template <const MonoFilterRule &Rule>
TkStatus MonoKernelFastFrame(HalftoneContext *ctx, const uint8_t *input, uint8_t *output, uint32_t dotOffset,
                             uint32_t pixelCount, uint32_t firstColumn, uint32_t rowCount, uint32_t rowIndex,
                             uint32_t option) {
    const ScreenState &screen = ctx->screen;
    assert(screen.matrixWidth <= kMaxMatrixWidth);
    if (const TkStatus st = MonoFrameStatus(*ctx, pixelCount, firstColumn, rowCount, option); st != TK_OK)
        return st;
    ctx->lastRow = rowIndex;

    const int32_t limits[4] = {int32_t(ctx->screenTuning[0]), int32_t(ctx->screenTuning[1]),
                               int32_t(ctx->screenTuning[2]), int32_t(ctx->screenTuning[3])};
    ByteLevel levels[kInputBytes];
    for (uint32_t x = 0; x < kInputBytes; ++x) {
        const int32_t level = screen.toneCurve[x];
        const uint32_t index = uint32_t(level) % kLevelCount;
        levels[x] = ByteLevel{level, screen.thresholds[index], int32_t(screen.dotValues[index]),
                              LevelBand(Rule, level, limits, true) |
                                  LevelBand(Rule, level, limits, false) << kOddBandShift};
    }
    const uint16_t *matrixRow = MatrixRow(screen, rowIndex);
    const uint32_t widthMask = screen.matrixWidth - 1;
    MonoColumnDither dither[kMaxMatrixWidth];
    for (uint32_t x = 0; x <= widthMask; ++x)
        dither[x] = MonoColumnDither{kDitherOffset[matrixRow[x] & kLowByte], -int32_t(matrixRow[x] & 1u)};

    DotPacker<1> packer(output, dotOffset);
    const uint32_t repeat = uint32_t(ctx->xExpand) + 1;
    const uint32_t end = firstColumn + pixelCount;
    if (repeat == 1)
        MonoRowFast<Rule, false>(levels, dither, widthMask, screen.errorRow[0], input, repeat, packer, firstColumn,
                                 end);
    else
        MonoRowFast<Rule, true>(levels, dither, widthMask, screen.errorRow[0], input, repeat, packer, firstColumn,
                                end);
    packer.Finish();
    return TK_OK;
}

}  // namespace

TkStatus MonoFrameStatus(const HalftoneContext &ctx, uint32_t pixelCount, uint32_t firstColumn,
                         uint32_t rowCount, uint32_t option) {
    if (option != 0) return TK_ERR_OPTION;
    if (ColumnRangeExceeds(firstColumn, pixelCount, ctx.maxPixels)) return TK_ERR_RANGE;
    if (rowCount == 0) return TK_ERR_ROW_COUNT;
    return TK_OK;
}

TkStatus MonoKernel(HalftoneContext *ctx, const uint8_t *input, uint8_t *output, uint32_t,
                    uint32_t dotOffset, uint32_t pixelCount, uint32_t firstColumn,
                    uint32_t rowCount, uint32_t rowIndex, uint32_t, uint32_t option) {
    return MonoKernelFrame<kMonoRule>(ctx, input, output, dotOffset, pixelCount, firstColumn,
                                             rowCount, rowIndex, option);
}

TkStatus MonoKernelDouble(HalftoneContext *ctx, const uint8_t *input, uint8_t *output, uint32_t,
                          uint32_t dotOffset, uint32_t pixelCount, uint32_t firstColumn,
                          uint32_t rowCount, uint32_t rowIndex, uint32_t, uint32_t option) {
    return MonoKernelFrame<kMonoDoubleRule>(ctx, input, output, dotOffset, pixelCount,
                                                   firstColumn, rowCount, rowIndex, option);
}

TkStatus MonoKernelFast(HalftoneContext *ctx, const uint8_t *input, uint8_t *output, uint32_t,
                        uint32_t dotOffset, uint32_t pixelCount, uint32_t firstColumn,
                        uint32_t rowCount, uint32_t rowIndex, uint32_t, uint32_t option) {
    return MonoKernelFastFrame<kMonoRule>(ctx, input, output, dotOffset, pixelCount, firstColumn, rowCount,
                                          rowIndex, option);
}

TkStatus MonoKernelDoubleFast(HalftoneContext *ctx, const uint8_t *input, uint8_t *output, uint32_t,
                              uint32_t dotOffset, uint32_t pixelCount, uint32_t firstColumn,
                              uint32_t rowCount, uint32_t rowIndex, uint32_t, uint32_t option) {
    return MonoKernelFastFrame<kMonoDoubleRule>(ctx, input, output, dotOffset, pixelCount, firstColumn,
                                                rowCount, rowIndex, option);
}

}  // namespace tk
