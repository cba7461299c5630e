// The pair loop of the band kernels: a call screens its columns two at a
// time over a pair of rows.
#include "halftone/band/band_pair_loop.h"

#include <algorithm>
#include <array>

#include "halftone/band/band_colour.h"

namespace tk {

namespace {

// ---- checks ----------------------------------------------------------------------

TkStatus CheckCall(const HalftoneContext &ctx, const uint8_t *const *slots,
                   uint8_t *const *outputRows, int32_t dotOffset, uint32_t pixelCount,
                   uint32_t firstColumn, uint32_t rowCount) {
    const bool direct = IsDirectForm(ctx.pixelFormat);
    if (slots == nullptr || slots[0] == nullptr) return TK_ERR_INPUT;
    // Row 1 reads slot 1 unless yExpand is 1; the colour form also takes the
    // selectors of both rows from slot 1 when yExpand is 1.
    if (slots[1] == nullptr && (ctx.yExpand != 1 || !direct)) return TK_ERR_INPUT;
    if (!direct && ctx.yExpand != 1 && (slots[2] == nullptr || slots[3] == nullptr))
        return TK_ERR_INPUT;
    if (outputRows == nullptr || outputRows[0] == nullptr || outputRows[1] == nullptr)
        return TK_ERR_RESERVED;
    if (uint64_t{ctx.maxPixels} < uint64_t{pixelCount} + firstColumn) return TK_ERR_RANGE;
    if (ctx.dotBits != 2) return TK_ERR_DOT_BITS;
    if (rowCount != 2) return TK_ERR_ROW_COUNT;
    // A dot position before the start of the plane rows cannot be written.
    if (dotOffset < 0) return TK_ERR_INPUT;
    return TK_OK;
}

// ---- error rows --------------------------------------------------------------------

void ClearColumns(int32_t *const *rows, uint32_t from, uint32_t to, uint32_t maxPixels) {
    to = std::min(to, maxPixels);
    if (from >= to) return;
    for (int k = 0; k < kUnitCount; ++k) std::fill(rows[k] + from, rows[k] + to, 0);
}

void ClearColumn(int32_t *const *rows, uint32_t column, uint32_t maxPixels) {
    ClearColumns(rows, column, column + 1, maxPixels);
}

// Clears what the previous call left that this call must not continue.
void UpkeepErrorRows(HalftoneContext &ctx, int32_t *const *rows, uint32_t rowIndex,
                     uint32_t firstColumn, uint32_t pixelCount) {
    const uint32_t maxPixels = ctx.maxPixels;
    const uint32_t prevRow = ctx.lastRow;
    uint32_t prevEnd = ctx.lastRowEnd;
    ctx.lastRow = rowIndex;
    ctx.lastRowEnd = firstColumn + pixelCount;
    if (prevEnd == maxPixels) prevEnd = 0;

    const bool nextRow = rowIndex == prevRow + 1;
    if (prevRow + 2 < rowIndex) {
        ClearColumns(rows, 0, maxPixels, maxPixels);
    } else if (nextRow && (rowIndex & 15) == 15 && firstColumn != 0) {
        ClearColumns(rows, 0, firstColumn, maxPixels);
    } else if (rowIndex == prevRow && prevEnd < firstColumn) {
        if ((rowIndex & 15) == 15) {
            ClearColumns(rows, prevEnd, firstColumn, maxPixels);
        } else {
            ClearColumn(rows, prevEnd, maxPixels);
            ClearColumn(rows, firstColumn - 1, maxPixels);
        }
    } else if (nextRow && (rowIndex & 15) == 0 && prevEnd != 0) {
        ClearColumns(rows, prevEnd, maxPixels, maxPixels);
    }
    if (rowIndex == 0) ClearColumns(rows, prevEnd, maxPixels, maxPixels);
}

// ---- reading pairs -------------------------------------------------------------------

enum class PairReading { kColourPairs, kColourPick, kColourRepeat, kColourRepeatTwice,
                         kDirectPairs, kDirectRepeat, kDirectRepeatTwice };

PairReading ChooseReading(bool direct, int32_t xExpand) {
    if (direct) {
        if (xExpand == 1) return PairReading::kDirectRepeat;
        if (xExpand == 3) return PairReading::kDirectRepeatTwice;
        return PairReading::kDirectPairs;
    }
    switch (xExpand) {
        case -1: return PairReading::kColourPick;
        case 1: return PairReading::kColourRepeat;
        case 3: return PairReading::kColourRepeatTwice;
        default: return PairReading::kColourPairs;
    }
}

class PairReader {
public:
    PairReader(PairReading reading, const uint8_t *colour0, const uint8_t *colour1,
               const uint8_t *selector0, const uint8_t *selector1)
        : reading_(reading), colour_{colour0, colour1}, selector_{selector0, selector1} {}

    void Next(PairPixels &out) {
        for (int row = 0; row < 2; ++row) {
            const uint8_t *c = colour_[row];
            const uint8_t *s = selector_[row];
            const int left = 2 * row, right = 2 * row + 1;
            switch (reading_) {
                case PairReading::kColourPairs:
                    Take(out, left, c, s[0]);
                    Take(out, right, c + kColourPixelBytes, s[1]);
                    Advance(row, 2 * kColourPixelBytes, 2);
                    break;
                case PairReading::kColourPick:
                    Pick(out, left, c, s);
                    Pick(out, right, c + 2 * kColourPixelBytes, s + 2);
                    Advance(row, 4 * kColourPixelBytes, 4);
                    break;
                case PairReading::kColourRepeat:
                case PairReading::kColourRepeatTwice:
                    Take(out, left, c, s[0]);
                    Take(out, right, c, s[0]);
                    if (reading_ == PairReading::kColourRepeat || (pair_ & 1) != 0)
                        Advance(row, kColourPixelBytes, 1);
                    break;
                case PairReading::kDirectPairs:
                    Take(out, left, c, 0);
                    Take(out, right, c + kDirectPixelBytes, 0);
                    Advance(row, 2 * kDirectPixelBytes, 0);
                    break;
                case PairReading::kDirectRepeat:
                case PairReading::kDirectRepeatTwice:
                    Take(out, left, c, 0);
                    Take(out, right, c, 0);
                    if (reading_ == PairReading::kDirectRepeat || (pair_ & 1) == 0)
                        Advance(row, kDirectPixelBytes, 0);
                    break;
            }
        }
        ++pair_;
    }

private:
    static void Take(PairPixels &out, int p, const uint8_t *pixel, uint8_t selector) {
        out.pixel[p] = pixel;
        out.selector[p] = selector;
    }

    // Of two candidate pixels, the second when it weighs strictly less.
    static void Pick(PairPixels &out, int p, const uint8_t *first, const uint8_t *selectors) {
        const uint8_t *second = first + kColourPixelBytes;
        const auto weight = [](const uint8_t *px) { return px[0] + 8 * px[1] + 4 * px[2]; };
        if (weight(second) < weight(first))
            Take(out, p, second, selectors[1]);
        else
            Take(out, p, first, selectors[0]);
    }

    void Advance(int row, uint32_t colourBytes, uint32_t selectorBytes) {
        colour_[row] += colourBytes;
        if (selectorBytes != 0) selector_[row] += selectorBytes;
    }

    PairReading reading_;
    const uint8_t *colour_[2];
    const uint8_t *selector_[2];
    uint32_t pair_ = 0;
};

void DirectAmounts(const PairPixels &px, PairInks &inks) {
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < kInkCount; ++k) inks.amount[p][k] = kBandInkScale * px.pixel[p][k];
    inks.smooth = false;
}

// ---- output --------------------------------------------------------------------------

// Two-bit codes of both output rows, gathered sixteen dots at a time in one
// 32-bit accumulator per plane row and written four bytes at a time.
class DotWriter {
public:
    DotWriter(uint8_t *const *outputRows, uint32_t planeStride, int32_t dotOffset,
              uint32_t pixelCount)
        : stride_(planeStride),
          start_(static_cast<uint32_t>(dotOffset) & 15),
          byteOffset_(static_cast<uint32_t>(dotOffset) >> 4 << 2),
          pixelCount_(pixelCount) {
        row_[0] = outputRows[0];
        row_[1] = outputRows[1];
        // Dots before the first pixel keep their old codes.
        const uint64_t dots = uint64_t{pixelCount} + start_;
        const uint32_t readBytes = static_cast<uint32_t>(std::min<uint64_t>(4, (2 * dots + 7) / 8));
        uint32_t keep = 0;
        for (uint32_t p = 0; p < start_; ++p) keep |= 3u << BitOf(p);
        for (int k = 0; k < 2; ++k)
            for (int plane = 0; plane < kPlaneCount; ++plane) {
                const uint8_t *bytes = PlaneRow(k, plane);
                uint32_t acc = 0;
                for (uint32_t j = 0; j < readBytes; ++j) acc |= uint32_t{bytes[j]} << (8 * j);
                acc_[k][plane] = acc & keep;
            }
        s_ = BitOf(start_);
    }

    // Codes of one column: row 0 then row 1, one per plane.
    void Column(const uint32_t codes[2][kPlaneCount]) {
        for (int k = 0; k < 2; ++k)
            for (int plane = 0; plane < kPlaneCount; ++plane) acc_[k][plane] |= codes[k][plane] << s_;
        const uint32_t old = s_;
        s_ = old - 2 + ((old & 7) == 0 ? 16 : 0);
        if (s_ > 31) {
            for (int k = 0; k < 2; ++k)
                for (int plane = 0; plane < kPlaneCount; ++plane) {
                    Store(PlaneRow(k, plane), acc_[k][plane], 4);
                    acc_[k][plane] = 0;
                }
            byteOffset_ += 4;
            s_ = 6;
        }
    }

    // Writes the bytes of the last, partly filled accumulators.
    void Finish() {
        const uint32_t m = (pixelCount_ + start_) & 15;
        if (m == 0 || s_ == 6) return;
        for (int k = 0; k < 2; ++k)
            for (int plane = 0; plane < kPlaneCount; ++plane)
                Store(PlaneRow(k, plane), acc_[k][plane], (m + 3) >> 2);
    }

private:
    // Bit of dot position p (0 to 15) in an accumulator: 6, 4, 2, 0, 14, 12, ...
    static uint32_t BitOf(uint32_t p) { return 8 * (p >> 2) + 6 - 2 * (p & 3); }

    uint8_t *PlaneRow(int k, int plane) const {
        return row_[k] + static_cast<size_t>(plane) * stride_ + byteOffset_;
    }

    static void Store(uint8_t *bytes, uint32_t acc, uint32_t count) {
        for (uint32_t j = 0; j < count; ++j) bytes[j] = static_cast<uint8_t>(acc >> (8 * j));
    }

    uint8_t *row_[2];
    uint32_t stride_;
    uint32_t start_;
    size_t byteOffset_;
    uint32_t pixelCount_;
    uint32_t acc_[2][kPlaneCount];
    uint32_t s_;
};

// The same output, a pair at a time: each plane row keeps its dots in a
// 64-bit accumulator, the latest dot in the lowest two bits, and every
// sixteen dots are written as four bytes, the first dot in bits 7-6 of the
// first byte.
class PairDotWriter {
public:
    // Dots before the first pixel keep their old codes: the first bytes of
    // each plane row, as many as the call touches, up to four.
    PairDotWriter(uint8_t *const *outputRows, uint32_t planeStride, int32_t dotOffset,
                  uint32_t pixelCount)
        : stride_(planeStride),
          pending_(static_cast<uint32_t>(dotOffset) & 15),
          byteOffset_(static_cast<uint32_t>(dotOffset) >> 4 << 2),
          lastDots_((pixelCount + pending_) & 15) {
        row_[0] = outputRows[0];
        row_[1] = outputRows[1];
        const uint64_t dots = uint64_t{pixelCount} + pending_;
        const uint32_t readBytes = static_cast<uint32_t>(std::min<uint64_t>(4, (2 * dots + 7) / 8));
        for (int k = 0; k < 2; ++k)
            for (int plane = 0; plane < kPlaneCount; ++plane) {
                const uint8_t *bytes = PlaneRow(k, plane);
                uint64_t first = 0;
                for (uint32_t j = 0; j < readBytes; ++j) first |= uint64_t{bytes[j]} << (24 - 8 * j);
                acc_[k][plane] = first >> (32 - 2 * pending_);
            }
    }

    // Two columns of codes: for each plane, row 0's A and B in bits 0-3 and
    // row 1's C and D in bits 4-7 (the first column's code the higher).
    void Pair(const uint32_t codes[kPlaneCount]) {
        for (int plane = 0; plane < kPlaneCount; ++plane) {
            acc_[0][plane] = acc_[0][plane] << 4 | (codes[plane] & 15);
            acc_[1][plane] = acc_[1][plane] << 4 | codes[plane] >> 4;
        }
        pending_ += 2;
        if (pending_ < 16) return;
        pending_ -= 16;
        for (int k = 0; k < 2; ++k)
            for (int plane = 0; plane < kPlaneCount; ++plane)
                Store(PlaneRow(k, plane), static_cast<uint32_t>(acc_[k][plane] >> (2 * pending_)), 4);
        byteOffset_ += 4;
    }

    // The bytes of the last, partly filled group, as far as the call's last
    // pixel; later dots of its last byte become 0.
    void Finish() {
        if (lastDots_ == 0 || pending_ == 0) return;
        for (int k = 0; k < 2; ++k)
            for (int plane = 0; plane < kPlaneCount; ++plane)
                Store(PlaneRow(k, plane), static_cast<uint32_t>(acc_[k][plane] << (32 - 2 * pending_)),
                      (lastDots_ + 3) >> 2);
    }

private:
    uint8_t *PlaneRow(int k, int plane) const {
        return row_[k] + static_cast<size_t>(plane) * stride_ + byteOffset_;
    }

    static void Store(uint8_t *bytes, uint32_t dots, uint32_t count) {
        for (uint32_t j = 0; j < count; ++j) bytes[j] = static_cast<uint8_t>(dots >> (24 - 8 * j));
    }

    uint8_t *row_[2];
    uint32_t stride_;
    uint32_t pending_;  // dots in the accumulators not yet written
    size_t byteOffset_;
    uint32_t lastDots_;  // dots of the call's last group of sixteen
    uint64_t acc_[2][kPlaneCount];
};

// Codes of a pair on one plane from its high and low dot bits (A = 1, B = 2,
// C = 4, D = 8), indexed by hi | lo << 4: row 0's two codes in bits 0-3,
// row 1's in bits 4-7.
constexpr auto kPairCodes = [] {
    std::array<uint8_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        const auto code = [&](int p) { return ((i >> p) & 1u) << 1 | ((i >> (4 + p)) & 1u); };
        table[i] = static_cast<uint8_t>(code(0) << 2 | code(1) | (code(2) << 2 | code(3)) << 4);
    }
    return table;
}();

// The code of each plane for pixel p (bit p of the units' dots).
void PlaneCodes(const BandUnits &units, int p, uint32_t codes[kPlaneCount]) {
    const auto has = [&](int unit) { return (units.unit[unit].dots >> p) & 1u; };
    for (int plane = 0; plane < kPlaneCount; ++plane) {
        const PlaneUnits &pu = kPlaneUnits[plane];
        if (pu.middle < 0) {
            codes[plane] = 2 * has(pu.first) + has(pu.last);
        } else {
            codes[plane] = has(pu.first) ? 3 : has(pu.middle) ? 2 : has(pu.last) ? 1 : 0;
        }
    }
}

// The same codes by bit operations on the units' dot nibbles, all four
// pixels of a plane at once.  A two-size plane's code is its first unit's
// dot then its last unit's; in a three-size plane the high bit is set by the
// first or the middle unit, the low bit by the first, or by the last
// without the middle.  Pixel p's code is (hi >> p & 1) << 1 | (lo >> p & 1).
struct PlaneBits {
    uint32_t hi[kPlaneCount];
    uint32_t lo[kPlaneCount];

    explicit PlaneBits(const BandUnits &units) {
        for (int plane = 0; plane < kPlaneCount; ++plane) {
            const PlaneUnits &pu = kPlaneUnits[plane];
            const uint32_t first = units.unit[pu.first].dots;
            const uint32_t last = units.unit[pu.last].dots;
            if (pu.middle < 0) {
                hi[plane] = first;
                lo[plane] = last;
                continue;
            }
            const uint32_t middle = units.unit[pu.middle].dots;
            hi[plane] = first | middle;
            lo[plane] = first | (last & ~middle);
        }
    }
    void Codes(int p, uint32_t codes[kPlaneCount]) const {
        for (int plane = 0; plane < kPlaneCount; ++plane)
            codes[plane] = ((hi[plane] >> p) & 1u) << 1 | ((lo[plane] >> p) & 1u);
    }    void PairCodes(uint32_t codes[kPlaneCount]) const {
        for (int plane = 0; plane < kPlaneCount; ++plane) codes[plane] = kPairCodes[hi[plane] | lo[plane] << 4];
    }
};

}  // namespace

TkStatus RunBandKernel(const BandKernelRules &rules, HalftoneContext *ctx,
                       const uint8_t *const *slots, uint8_t *const *outputRows,
                       uint32_t planeStride, int32_t dotOffset, uint32_t pixelCount,
                       uint32_t firstColumn, uint32_t rowCount, uint32_t rowIndex) {
    const TkStatus status =
        CheckCall(*ctx, slots, outputRows, dotOffset, pixelCount, firstColumn, rowCount);
    if (status != TK_OK) return status;

    const bool direct = IsDirectForm(ctx->pixelFormat);
    const bool oneInputRow = ctx->yExpand == 1;
    const uint8_t *colour1 = oneInputRow ? slots[0] : slots[1];
    const uint8_t *selector0 = oneInputRow ? slots[1] : slots[2];
    const uint8_t *selector1 = oneInputRow ? slots[1] : slots[3];

    const ScreenState &screen = ctx->screen;
    BandTables tables;
    tables.thresholds = screen.thresholds.data();
    tables.dotTable[kCumulative] = screen.cumulativeDots.data();
    tables.dotTable[kDirect] = screen.directDots.data();
    for (int k = 0; k < kUnitCount; ++k) tables.errorRow[k] = screen.errorRow[k];
    tables.poolBonus = screen.kernels.bandPoolBonus;

    UpkeepErrorRows(*ctx, tables.errorRow, rowIndex, firstColumn, pixelCount);

    BandUnits units{};
    for (UnitState &u : units.unit) u.activity = rules.activityStart;

    PairReader reader(ChooseReading(direct, ctx->xExpand), slots[0], colour1, selector0, selector1);
    ColourPath colour(screen.levelMap.data(), screen.colourTable[0], screen.colourTable[1]);

    const uint32_t end = firstColumn + pixelCount;
    uint32_t x = firstColumn;
    PairPixels px;
    PairInks inks;
    const auto nextPair = [&] {
        reader.Next(px);
        if (direct)
            DirectAmounts(px, inks);
        else
            colour.Amounts(px, inks);
        rules.runUnits(units, tables, inks, x);
    };
    if (rules.planeBits) {
        PairDotWriter writer(outputRows, planeStride, dotOffset, pixelCount);
        for (; x < end; x += 2) {
            nextPair();
            uint32_t codes[kPlaneCount];
            PlaneBits(units).PairCodes(codes);
            writer.Pair(codes);
        }
        writer.Finish();
    } else {
        DotWriter writer(outputRows, planeStride, dotOffset, pixelCount);
        for (; x < end; x += 2) {
            nextPair();
            uint32_t codes[2][kPlaneCount];
            PlaneCodes(units, 0, codes[0]);  // A
            PlaneCodes(units, 2, codes[1]);  // C
            writer.Column(codes);
            PlaneCodes(units, 1, codes[0]);  // B
            PlaneCodes(units, 3, codes[1]);  // D
            writer.Column(codes);
        }
        writer.Finish();
    }

    for (int i = 0; i < kUnitCount; ++i) {
        int32_t *row = tables.errorRow[kUnits[i].errorRow];
        const UnitState &u = units.unit[i];
        row[static_cast<int64_t>(x) - 2] = u.pending[0].raw();
        row[static_cast<int64_t>(x) - 1] = u.pending[1].raw();
    }
    return TK_OK;
}

}  // namespace tk
