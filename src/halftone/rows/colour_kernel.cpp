// One-bit seven-ink colour kernel: grid lookup with dithered rounding,
// smoothing of neighbouring cells, and seven one-bit error diffusions.
#include "halftone/rows/colour_kernel.h"

#include <bit>

#include "frame/arith.h"
#include "halftone/rows/colour_ink_rule.h"
#include "halftone/rows/filters.h"
#include "halftone/rows/row_frame.h"

namespace tk {

namespace {

using namespace colour_rows;

struct SmoothingMemory {
    int32_t cell[3] = {kStartCell[0], kStartCell[1], kStartCell[2]};
    int32_t amount[kSmoothedInks] = {kStartAmounts[0], kStartAmounts[1], kStartAmounts[2],
                                     kStartAmounts[3], kStartAmounts[4], kStartAmounts[5]};
};

inline int32_t Distance(int32_t a, int32_t b) { return a > b ? a - b : b - a; }

// What one call reads for every pixel: the matrix row, the screening tables,
// the two colour tables, the band limits and the error rows.
struct ColourRowState {
    const uint16_t *matrixRow;
    uint32_t widthMask;
    uint32_t roundingShift;  // scales the second matrix value to a weight
    const int16_t *thresholds;
    const uint8_t *levelMap;
    const uint8_t *tables[2];  // by selector: any other byte, then 1
    uint32_t t1;
    uint32_t t2;
    int32_t *errorRow[kInkCount];
    int32_t carry[kInkCount];
};

ColourRowState RowState(const HalftoneContext *ctx, uint32_t rowIndex) {
    const ScreenState &screen = ctx->screen;
    ColourRowState s{};
    s.matrixRow = MatrixRow(screen, rowIndex);
    s.widthMask = screen.matrixWidth - 1;
    s.roundingShift = uint32_t(std::bit_width((ctx->matrixCells + 1) >> 9));
    s.thresholds = screen.thresholds.data();
    s.levelMap = screen.levelMap.data();
    // A selector byte of 1 takes the first table, any other the second.
    s.tables[0] = screen.colourTable[1];
    s.tables[1] = screen.colourTable[0];
    s.t1 = ctx->screenTuning[0];
    s.t2 = ctx->screenTuning[1];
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
    d.m2 = (uint32_t{s.matrixRow[(c + kSecondMatrixColumn) & s.widthMask]} >> s.roundingShift) & kRoundingBits;
    d.offset[0] = kDitherOffset[d.m & kLowByte];
    d.offset[1] = kDitherOffset[d.m2];
    return d;
}

// Rounds each grid coordinate up when the lower point's weight does not
// exceed m2 (a level on a grid point, weight 255, stays) and reads the ink
// amounts of that cell from the selected table.
inline void LookUpAmounts(const ColourRowState &s, const uint8_t b[3], uint8_t selector, uint32_t m2,
                          int32_t cell[3], int32_t a[kInkCount]) {
    for (int axis = 0; axis < 3; ++axis) {
        const uint8_t *entry = s.levelMap + 2 * b[axis];
        cell[axis] = entry[0] + (entry[1] <= m2 ? 1 : 0);
    }
    const uint8_t *amounts =
        s.tables[selector == kFirstTableSelector] +
        kColourEntryBytes *
            ((uint32_t(cell[2]) * kOneBitGridPoints + uint32_t(cell[1])) * kOneBitGridPoints + uint32_t(cell[0]));
    for (uint32_t k = 0; k < kInkCount; ++k) a[k] = amounts[k];
}

// A pixel whose cell neighbours the previous pixel's takes the mean of the
// two pixels' amounts (rounded up on even matrix values) for the smoothed
// inks; the memory takes this pixel's cell and amounts.
inline void Smooth(SmoothingMemory &memory, const int32_t cell[3], bool even, int32_t a[kInkCount]) {
    if (Distance(cell[0], memory.cell[0]) <= 1 && Distance(cell[1], memory.cell[1]) <= 1 &&
        Distance(cell[2], memory.cell[2]) <= 1) {
        const int32_t round = even ? 1 : 0;
        for (uint32_t k = 0; k < kSmoothedInks; ++k) a[k] = Asr(a[k] + memory.amount[k] + round, 1);
    }
    for (int axis = 0; axis < 3; ++axis) memory.cell[axis] = cell[axis];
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
            int32_t cell[3];
            int32_t a[kInkCount];
            LookUpAmounts(s, b, selector, d.m2, cell, a);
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
