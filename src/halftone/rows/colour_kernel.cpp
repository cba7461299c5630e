// One-bit seven-ink colour kernel: grid lookup with dithered rounding,
// smoothing of neighbouring cells, and seven one-bit error diffusions.
#include "halftone/rows/colour_kernel.h"

#include "frame/arith.h"
#include "halftone/rows/colour_ink_rule.h"
#include "halftone/rows/filters.h"
#include "halftone/rows/row_frame.h"

namespace tk {

namespace {

using namespace colour_rows;

// The previous pixel's cell and amounts of the smoothed inks.
struct SmoothingMemory {
    CellMemory cell;
    int32_t amount[kSmoothedInks] = {kStartAmounts[0], kStartAmounts[1], kStartAmounts[2],
                                     kStartAmounts[3], kStartAmounts[4], kStartAmounts[5]};
};

// What one call reads for every pixel: the matrix row, the screening tables,
// the grid lookup, the band limits and the error rows.
struct ColourRowState {
    const uint16_t *matrixRow;
    uint32_t widthMask;
    uint32_t roundingShift;
    const int16_t *thresholds;
    GridLookup grid;
    uint32_t t1;
    uint32_t t2;
    int32_t *errorRow[kInkCount];
    int32_t carry[kInkCount];
};

ColourRowState RowState(const HalftoneContext *ctx, uint32_t rowIndex) {
    const ScreenState &screen = ctx->screen;
    ColourRowState s{MatrixRow(screen, rowIndex), screen.matrixWidth - 1, RoundingShift(ctx->matrixCells),
                     screen.thresholds.data(), GridLookup(screen), ctx->screenTuning[0], ctx->screenTuning[1],
                     {}, {}};
    for (uint32_t k = 0; k < kInkCount; ++k) s.errorRow[k] = screen.errorRow[k];
    return s;
}

// The matrix values of a pixel and what they give: the parity that picks
// the filter taps, the grid-rounding weight m2 and the two dither offsets.
struct PixelDither {
    uint32_t m;
    bool even;
    uint32_t m2;
    int32_t offset[2];
};

inline PixelDither DitherAt(const ColourRowState &s, uint32_t c) {
    PixelDither d;
    d.m = s.matrixRow[c & s.widthMask];
    d.even = (d.m & 1) == 0;
    d.m2 = RoundingWeight(s.matrixRow, c, s.widthMask, s.roundingShift);
    d.offset[0] = kDitherOffset[d.m & kLowByte];
    d.offset[1] = kDitherOffset[d.m2];
    return d;
}

// The ink amounts of a pixel's cell in the selected table.
inline GridCell LookUpAmounts(const ColourRowState &s, const uint8_t b[3], uint8_t selector, uint32_t m2,
                              int32_t a[kInkCount]) {
    const GridCell cell = s.grid.Cell(b, m2);
    const uint8_t *amounts = s.grid.Entry(cell, selector);
    for (uint32_t k = 0; k < kInkCount; ++k) a[k] = amounts[k];
    return cell;
}

// The smoothing of the smoothed inks; the memory takes this pixel's cell
// and amounts.
inline void Smooth(SmoothingMemory &memory, const GridCell &cell, bool even, int32_t a[kInkCount]) {
    if (memory.cell.NearThenRemember(cell)) {
        for (uint32_t k = 0; k < kSmoothedInks; ++k) a[k] = Asr(a[k] + memory.amount[k] + SmoothingRound(even), 1);
    }
    for (uint32_t k = 0; k < kSmoothedInks; ++k) memory.amount[k] = a[k];
}

// The filter of an ink, compiled for each choice, both parities at once
// (oddMask all ones for an odd matrix value).
[[gnu::always_inline]] inline void ApplyColourFilterCompiled(bool dot, uint32_t band, int32_t *row, uint32_t c,
                                                            int32_t oddMask, int32_t e, int32_t &carry) {
    if (!dot) {
        if (band == 0)
            ApplyFilterBlended<*kColourRule.noDotAboveT1>(row + c, oddMask, e, carry);
        else
            ApplyFilterBlended<*kColourRule.noDot>(row + c, oddMask, e, carry);
        return;
    }
    switch (band) {
        case 0: ApplyFilterBlended<*kColourRule.dot[0]>(row + c, oddMask, e, carry); break;
        case 1: ApplyFilterBlended<*kColourRule.dot[1]>(row + c, oddMask, e, carry); break;
        default: ApplyFilterBlended<*kColourRule.dot[2]>(row + c, oddMask, e, carry); break;
    }
}

// Decides the dot of ink k at column c and spreads its error; true for a dot.
// kCompiled: the filter compiled for its taps, else read from its table.
template <bool kCompiled>
[[gnu::always_inline]] inline bool ScreenInk(ColourRowState &s, uint32_t k, int32_t amount, uint32_t c,
                                             const PixelDither &d) {
    const InkChannel &ink = kInkChannels[k];
    int32_t *row = s.errorRow[k];
    const int32_t v = RoundedError(row[c]) + amount;
    const bool dot = v >= s.thresholds[amount] + ink.sign * d.offset[ink.offset];
    const uint32_t band = uint32_t(amount) > s.t1 ? 0 : uint32_t(amount) > s.t2 ? 1 : 2;
    const int32_t error = dot ? v - kFullDotByte : v;
    if constexpr (kCompiled) {
        ApplyColourFilterCompiled(dot, band, row, c, -static_cast<int32_t>(d.m & 1u), error, s.carry[k]);
    } else {
        const Filter &filter =
            dot ? *kColourRule.dot[band] : (band == 0 ? *kColourRule.noDotAboveT1 : *kColourRule.noDot);
        ApplyFilter(row, c, filter.For(d.m), error, s.carry[k]);
    }
    return dot;
}

// A white pixel leaves no error in any ink's row and ends every carry.
inline void ForgetErrors(ColourRowState &s, uint32_t c) {
    for (uint32_t k = 0; k < kInkCount; ++k) {
        s.errorRow[k][c] = 0;
        s.carry[k] = 0;
    }
}

// kCompiled: the fast sibling, whose filters are compiled for their taps.
template <bool kCompiled>
TkStatus ColourKernelFrame(HalftoneContext *ctx, const uint8_t *colourRow, const uint8_t *selectorRow,
                           uint8_t *output, uint32_t planeStride, uint32_t dotOffset,
                           uint32_t pixelCount, uint32_t firstColumn, uint32_t rowIndex) {
    const TkStatus status = RowPreamble(ctx, firstColumn, pixelCount, rowIndex, kInkCount);
    if (status != TK_OK) return status;

    DotPacker<1> plane[kInkCount] = {
        {output, dotOffset},
        {output + size_t{planeStride}, dotOffset},
        {output + 2 * size_t{planeStride}, dotOffset},
        {output + 3 * size_t{planeStride}, dotOffset},
        {output + 4 * size_t{planeStride}, dotOffset},
        {output + 5 * size_t{planeStride}, dotOffset},
        {output + 6 * size_t{planeStride}, dotOffset},
    };
    ColourRowState s = RowState(ctx, rowIndex);
    const uint32_t repeat = uint32_t(ctx->xExpand) + 1;
    uint32_t repeatLeft = repeat;
    SmoothingMemory memory;

    const uint32_t end = firstColumn + pixelCount;
    for (uint32_t c = firstColumn; c < end; ++c) {
        const uint8_t b[3] = {colourRow[0], colourRow[1], colourRow[2]};
        const uint8_t selector = *selectorRow;
        if (--repeatLeft == 0) {
            repeatLeft = repeat;
            colourRow += kColourPixelBytes;
            ++selectorRow;
        }

        bool dots[kInkCount] = {};
        if (uint32_t{b[0]} + b[1] + b[2] == kWhiteSum) {
            ForgetErrors(s, c);
        } else {
            const PixelDither d = DitherAt(s, c);
            int32_t a[kInkCount];
            const GridCell cell = LookUpAmounts(s, b, selector, d.m2, a);
            Smooth(memory, cell, d.even, a);
            for (uint32_t k = 0; k < kInkCount; ++k)
                dots[kInkChannels[k].plane] = ScreenInk<kCompiled>(s, k, a[k], c, d);
        }

        for (uint32_t p = 0; p < kInkCount; ++p) plane[p].Put(dots[p] ? kDotPattern : 0);
    }
    for (DotPacker<1> &p : plane) p.Finish();
    return TK_OK;
}

}  // namespace

TkStatus ColourKernel(HalftoneContext *ctx, const uint8_t *colourRow, const uint8_t *selectorRow,
                      uint8_t *output, uint32_t planeStride, uint32_t dotOffset,
                      uint32_t pixelCount, uint32_t firstColumn, uint32_t rowIndex) {
    return ColourKernelFrame<false>(ctx, colourRow, selectorRow, output, planeStride, dotOffset, pixelCount,
                                    firstColumn, rowIndex);
}

TkStatus ColourKernelFast(HalftoneContext *ctx, const uint8_t *colourRow, const uint8_t *selectorRow,
                          uint8_t *output, uint32_t planeStride, uint32_t dotOffset,
                          uint32_t pixelCount, uint32_t firstColumn, uint32_t rowIndex) {
    return ColourKernelFrame<true>(ctx, colourRow, selectorRow, output, planeStride, dotOffset, pixelCount,
                                   firstColumn, rowIndex);
}

}  // namespace tk
