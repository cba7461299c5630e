// The row frame of the two-bit kernels and the five kernels' tables.
#include "halftone/rows/two_bit_kernels.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace tk {
namespace {

// Matrix columns between the value that sets the dither offset and the one
// that sets the jitter.
constexpr uint32_t kJitterColumnShift = 24;
// Bit 0 of a matrix value picks the even or odd taps, not the offset.
constexpr uint32_t kOffsetBits = 0xFE;

// An AmountRule with its limits read from the context.
struct ResolvedRule {
    uint32_t count;
    std::array<uint32_t, 3> limits;
    std::array<const Filter *, 4> filters;

    uint32_t Index(uint32_t amount) const {
        uint32_t i = 0;
        while (i < count && !(amount > limits[i])) ++i;
        return i;
    }
    const Filter &Pick(uint32_t amount) const { return *filters[Index(amount)]; }
    // Index for a rule of kCount limits, without a loop or a branch.
    template <uint32_t kCount>
    uint32_t IndexOf(uint32_t amount) const {
        uint32_t i = kCount;
        for (uint32_t k = kCount; k-- > 0;) i = amount > limits[k] ? k : i;
        return i;
    }
};

ResolvedRule Resolve(const AmountRule &rule, const HalftoneContext *ctx) {
    ResolvedRule r{rule.limitCount, {}, rule.filters};
    for (uint32_t i = 0; i < rule.limitCount; ++i) {
        const AmountLimit &limit = rule.limits[i];
        r.limits[i] = limit.tuning < 0 ? limit.fixed : ctx->screenTuning[limit.tuning];
    }
    return r;
}

// The tables and error rows one call works on.
struct TwoBitRowState {
    const uint16_t *matrixRow;
    uint32_t widthMask;
    const uint16_t *tone;        // padded tone table, entry 0 the spread
    uint32_t spread;
    const uint16_t *split;       // dot split table: small, medium, large, sum
    const int16_t *thresholds;
    std::array<int32_t *, kDotSizes> rows;
    std::array<int32_t, kDotSizes> carry;
    ResolvedRule dotBands;
    std::array<ResolvedRule, kDotSizes> noDot;
    std::array<int32_t, kDotSizes> offsetSign;
    std::array<bool, kDotSizes> dropWhenZero;
};

// Words of a dot split entry.
constexpr int kSplitSmall = 0;
constexpr int kSplitMedium = 1;
constexpr int kSplitLarge = 2;
constexpr int kSplitWords = 4;

// Decides the sizes large, medium, small in turn at column c and spreads
// their errors; returns the dot code (3 large ... 0 none).
uint8_t PixelStep(TwoBitRowState &s, uint32_t c, uint32_t m, int32_t offset,
                  const std::array<uint32_t, kDotSizes> &amount) {
    for (int size = kLargeDot; size < kDotSizes; ++size) {
        int32_t *row = s.rows[size];
        const uint32_t d = amount[size];
        const int32_t v = WrapAdd(RoundedError(row[c]), static_cast<int32_t>(d));
        const int32_t threshold = s.thresholds[d] + s.offsetSign[size] * offset;
        if (v > threshold) {
            ApplyFilter(row, c, s.dotBands.Pick(d).For(m), WrapSub(v, kFullDotByte), s.carry[size]);
            for (int smaller = size + 1; smaller < kDotSizes; ++smaller)
                PassErrorRow(s.rows[smaller], c, s.carry[smaller]);
            return static_cast<uint8_t>(kDotSizes - size);
        }
        if (s.dropWhenZero[size] && d == 0)
            DropErrorRow(row, c, s.carry[size]);
        else
            ApplyFilter(row, c, s.noDot[size].Pick(d).For(m), v, s.carry[size]);
    }
    return 0;
}

// ---- The fast siblings: filters compiled for their taps ------------------

// The amount rule of the dots (kRule -1) or of size kRule without a dot.
template <const TwoBitKernelRules &R, int kRule>
constexpr const AmountRule &RuleOf() {
    if constexpr (kRule < 0)
        return R.dotBands;
    else
        return R.sizes[kRule].noDot;
}

// Both parities of a filter at once: oddMask is all ones for an odd matrix
// value, else 0.
template <const TwoBitKernelRules &R, int kRule>
[[gnu::always_inline]] inline void ApplyRuleCompiled(uint32_t index, int32_t *row, uint32_t c, int32_t oddMask,
                                                    int32_t e, int32_t &carry) {
    constexpr const AmountRule &a = RuleOf<R, kRule>();
    int32_t *at = row + c;
    if constexpr (a.limitCount == 0) {
        ApplyFilterBlended<*a.filters[0]>(at, oddMask, e, carry);
    } else {
        switch (index) {
            case 0: ApplyFilterBlended<*a.filters[0]>(at, oddMask, e, carry); break;
            case 1: ApplyFilterBlended<*a.filters[1]>(at, oddMask, e, carry); break;
            case 2: ApplyFilterBlended<*a.filters[2]>(at, oddMask, e, carry); break;
            default: ApplyFilterBlended<*a.filters[3]>(at, oddMask, e, carry); break;
        }
    }
}

// The carries of the three rows, kept apart from the state so that the
// compiler can hold them in registers across error-row stores.
using RowCarries = std::array<int32_t, kDotSizes>;

// One size of PixelStep with the size's amount d and threshold thr(d); true
// when it sets its dot.
template <const TwoBitKernelRules &R, int kSize>
[[gnu::always_inline]] inline bool SizeStepCompiled(const TwoBitRowState &s, RowCarries &carry, uint32_t c,
                                                   int32_t oddMask, int32_t offset, uint32_t d, int32_t thr) {
    int32_t *row = s.rows[kSize];
    const int32_t v = WrapAdd(RoundedError(row[c]), static_cast<int32_t>(d));
    const int32_t threshold = thr + R.sizes[kSize].offsetSign * offset;
    if (v > threshold) {
        ApplyRuleCompiled<R, -1>(s.dotBands.IndexOf<R.dotBands.limitCount>(d), row, c, oddMask, WrapSub(v, kFullDotByte), carry[kSize]);
        for (int smaller = kSize + 1; smaller < kDotSizes; ++smaller)
            PassErrorRow(s.rows[smaller], c, carry[smaller]);
        return true;
    }
    if (R.sizes[kSize].dropWhenZero && d == 0)
        DropErrorRow(row, c, carry[kSize]);
    else
        ApplyRuleCompiled<R, kSize>(s.noDot[kSize].IndexOf<R.sizes[kSize].noDot.limitCount>(d), row, c, oddMask, v, carry[kSize]);
    return false;
}

// What an index into the padded tone table (jitter + input value) gives the
// three sizes, worked out once per call: the level, and each size's amount
// and threshold (large, medium, small).
struct ToneEntry {
    std::array<uint16_t, kDotSizes> amount;
    uint16_t level;
    std::array<int16_t, kDotSizes> threshold;
    int16_t unused;
};
constexpr uint32_t kMaxToneEntries = 512;
static_assert(kMaxToneSpread + kBlankInput <= kMaxToneEntries);

template <const TwoBitKernelRules &R>
[[gnu::always_inline]] inline uint8_t PixelStepCompiled(const TwoBitRowState &s, RowCarries &carry, uint32_t c,
                                                        int32_t oddMask, int32_t offset, const ToneEntry &t) {
    if (SizeStepCompiled<R, kLargeDot>(s, carry, c, oddMask, offset, t.amount[kLargeDot], t.threshold[kLargeDot]))
        return 3;
    if (SizeStepCompiled<R, kMediumDot>(s, carry, c, oddMask, offset, t.amount[kMediumDot], t.threshold[kMediumDot]))
        return 2;
    if (SizeStepCompiled<R, kSmallDot>(s, carry, c, oddMask, offset, t.amount[kSmallDot], t.threshold[kSmallDot]))
        return 1;
    return 0;
}

// a % d for a and d below 2^16 by a multiplication: with r = ceil(2^32 / d),
// (a * r) >> 32 is a / d exactly.
class SmallDivisor {
public:
    explicit SmallDivisor(uint32_t d) : d_(d), reciprocal_((uint64_t{1} << 32) / d + 1) {}
    uint32_t Remainder(uint32_t a) const {
        const auto q = static_cast<uint32_t>((uint64_t{a} * reciprocal_) >> 32);
        return a - q * d_;
    }

private:
    uint32_t d_;
    uint64_t reciprocal_;
};

// The screen's tables and the kernel's rules for one row, as both frames read them.
TwoBitRowState BindRowState(const TwoBitKernelRules &rules, const HalftoneContext *ctx, uint32_t rowIndex) {
    const ScreenState &screen = ctx->screen;
    TwoBitRowState s{};
    s.matrixRow = MatrixRow(screen, rowIndex);
    s.widthMask = screen.matrixWidth - 1;
    s.tone = screen.paddedTone.data();
    s.spread = s.tone[0];
    s.split = screen.dotSplit.data();
    s.thresholds = screen.thresholds.data();
    s.dotBands = Resolve(rules.dotBands, ctx);
    for (int size = kLargeDot; size < kDotSizes; ++size) {
        s.rows[size] = screen.errorRow[size];
        s.noDot[size] = Resolve(rules.sizes[size].noDot, ctx);
        s.offsetSign[size] = rules.sizes[size].offsetSign;
        s.dropWhenZero[size] = rules.sizes[size].dropWhenZero;
    }
    return s;
}

// The row frame of the plain kernels.
TkStatus TwoBitRowFrame(const TwoBitKernelRules &rules, HalftoneContext *ctx, const uint8_t *input,
                        uint8_t *output, uint32_t dotOffset, uint32_t pixelCount, uint32_t firstColumn,
                        uint32_t rowIndex) {
    const TkStatus status = RowPreamble(ctx, firstColumn, pixelCount, rowIndex, kDotSizes);
    if (status != TK_OK) return status;

    TwoBitRowState s = BindRowState(rules, ctx, rowIndex);

    // Input stepping: two bytes per dot (paired), one byte for two dots
    // (xExpand 1, the step flipping between 0 and 1), else one per dot.
    const bool paired = rules.pairedInput && ctx->xExpand == -1;
    const bool shared = ctx->xExpand == 1;
    uint32_t step = shared ? 0 : 1;

    DotPacker<2> packer(output, dotOffset);
    const uint32_t end = firstColumn + pixelCount;
    for (uint32_t c = firstColumn; c < end; ++c) {
        uint8_t value;
        bool complement = false;
        if (paired) {
            value = std::min(input[0], input[1]);
            complement = (input[0] ^ input[1]) == 0xFF;
            input += 2;
        } else {
            value = *input;
            input += step;
            if (shared) step ^= 1;
        }

        uint8_t code = 0;
        if (value == kBlankInput) {
            for (int size = kLargeDot; size < kDotSizes; ++size) DropErrorRow(s.rows[size], c, s.carry[size]);
        } else {
            const uint32_t m = s.matrixRow[c & s.widthMask];
            const int32_t offset = kDitherOffset[m & kOffsetBits];
            const uint32_t spreadOver = s.matrixRow[(c + kJitterColumnShift) & s.widthMask];
            const uint32_t jitter = spreadOver % s.spread;
            const uint32_t level = s.tone[1 + jitter + value];
            const uint16_t *entry = s.split + kSplitWords * level;
            code = PixelStep(s, c, m, offset, {entry[kSplitLarge], entry[kSplitMedium], entry[kSplitSmall]});
            // Two complementary input bytes at level 0 still print a small dot.
            if (complement && level == 0) code = 1;
        }
        packer.Put(kTwoBitPattern[code]);
    }
    packer.Finish();
    return TK_OK;
}


// How the input advances: one byte per dot, one byte for two dots (xExpand
// 1), two bytes per dot (paired).
enum class InputStepping { kOne, kShared, kPaired };

// What the matrix gives a column, worked out once per call for each column
// of the matrix row: where its jitter starts the tone entries, the dither
// offset and the parity.
struct ColumnDither {
    const ToneEntry *tone;  // the tone entries from this column's jitter on
    int32_t offset;
    int32_t oddMask;  // -1 for an odd matrix value, else 0
};

// Dot codes are kept one byte a dot for a run of columns and packed
// afterwards, four to an output byte at a time.
constexpr uint32_t kCodeRun = 64;

// Four dot codes (two bits each, one a byte) as one output byte, the first
// in bits 7 and 6: the multiplication moves code k to bit 30 - 2k, and its
// other products land in separate pairs of bits below bit 24.
inline uint8_t PackFourCodes(const uint8_t *codes) {
    uint32_t four;
    std::memcpy(&four, codes, sizeof four);
    if constexpr (std::endian::native == std::endian::big) four = __builtin_bswap32(four);
    return static_cast<uint8_t>((four * 0x40100401u) >> 24);
}

inline void PutCodes(DotPacker<2> &packer, const uint8_t *codes, uint32_t count) {
    uint32_t i = 0;
    for (; i < count && !packer.AtByteStart(); ++i) packer.Put(kTwoBitPattern[codes[i]]);
    for (; i + 4 <= count; i += 4) packer.PutByte(PackFourCodes(codes + i));
    for (; i < count; ++i) packer.Put(kTwoBitPattern[codes[i]]);
}

// The fast sibling of the kernel with rules R: compiled filters, the
// matrix's contribution per matrix column once per call, the input stepping
// fixed for the loop.  The columns go by runs; within a run one index
// reaches the input, the dither, the error rows and the codes.
template <const TwoBitKernelRules &R, InputStepping kStepping>
void TwoBitRowFast(const TwoBitRowState &s, const ColumnDither *dither, const uint8_t *input,
                   DotPacker<2> &packer, uint32_t firstColumn, uint32_t end) {
    uint32_t step = 0;
    RowCarries carry = s.carry;
    TwoBitRowState run = s;
    uint8_t codes[kCodeRun + 3];
    for (uint32_t runStart = firstColumn; runStart < end; runStart += kCodeRun) {
        const uint32_t count = std::min(end - runStart, kCodeRun);
        for (int size = kLargeDot; size < kDotSizes; ++size) run.rows[size] = s.rows[size] + runStart;
        const ColumnDither *runDither = dither + (runStart & s.widthMask);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t value;
            bool complement = false;
            if constexpr (kStepping == InputStepping::kPaired) {
                value = std::min(input[2 * i], input[2 * i + 1]);
                complement = (input[2 * i] ^ input[2 * i + 1]) == 0xFF;
            } else if constexpr (kStepping == InputStepping::kShared) {
                value = *input;
                input += step;
                step ^= 1;
            } else {
                value = input[i];
            }

            if (value == kBlankInput) {
                for (int size = kLargeDot; size < kDotSizes; ++size) DropErrorRow(run.rows[size], i, carry[size]);
                codes[i] = 0;
            } else {
                const ColumnDither d = runDither[i];
                const ToneEntry &t = d.tone[value];
                codes[i] = PixelStepCompiled<R>(run, carry, i, d.oddMask, d.offset, t);
                if constexpr (kStepping == InputStepping::kPaired)
                    if (complement && t.level == 0) codes[i] = 1;
            }
        }
        if constexpr (kStepping == InputStepping::kPaired)
            input += 2 * count;
        else if constexpr (kStepping == InputStepping::kOne)
            input += count;
        PutCodes(packer, codes, count);
    }
}

// The tone entries of the indices 0 to spread + 254 (a blank input value of
// 255 reads none).  The levels and amounts stay inside the dot split table
// and the thresholds (screen_state.h, what the kernels rely on).
void BuildToneEntries(const ScreenState &screen, uint32_t spread, ToneEntry *tone) {
    const uint32_t count = spread + kBlankInput;
    assert(screen.paddedTone.size() >= count + 1);
    constexpr int kWord[kDotSizes] = {kSplitLarge, kSplitMedium, kSplitSmall};
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t level = screen.paddedTone[1 + i];
        assert(level < screen.dotSplit.size() / kSplitWords);
        ToneEntry &t = tone[i];
        t.level = static_cast<uint16_t>(level);
        for (int size = kLargeDot; size < kDotSizes; ++size) {
            const uint16_t d = screen.dotSplit[kSplitWords * level + kWord[size]];
            assert(d < screen.thresholds.size());
            t.amount[size] = d;
            t.threshold[size] = screen.thresholds[d];
        }
    }
}

template <const TwoBitKernelRules &R>
TkStatus TwoBitRowFastFrame(HalftoneContext *ctx, const uint8_t *input, uint8_t *output, uint32_t dotOffset,
                            uint32_t pixelCount, uint32_t firstColumn, uint32_t rowIndex) {
    const ScreenState &screen = ctx->screen;
    // The per-column table repeats with the matrix only when the column mask
    // is a true modulus: a width that is not a power of two takes the plain
    // frame.
    if (!screen.matrixWidthPowerOfTwo)
        return TwoBitRowFrame(R, ctx, input, output, dotOffset, pixelCount, firstColumn, rowIndex);
    assert(screen.matrixWidth <= kMaxMatrixWidth && !screen.paddedTone.empty() &&
           screen.paddedTone[0] <= kMaxToneSpread);
    const TkStatus status = RowPreamble(ctx, firstColumn, pixelCount, rowIndex, kDotSizes);
    if (status != TK_OK) return status;
    ToneEntry tone[kMaxToneEntries];
    BuildToneEntries(screen, screen.paddedTone[0], tone);

    TwoBitRowState s = BindRowState(R, ctx, rowIndex);

    // Columns past the matrix width repeat its start, so that a run reads
    // its dither without wrapping.
    ColumnDither dither[kMaxMatrixWidth + kCodeRun];
    const SmallDivisor spread(s.spread);
    for (uint32_t x = 0; x <= s.widthMask + kCodeRun; ++x) {
        const uint32_t m = s.matrixRow[x & s.widthMask];
        dither[x] = ColumnDither{tone + spread.Remainder(s.matrixRow[(x + kJitterColumnShift) & s.widthMask]),
                                 kDitherOffset[m & kOffsetBits], -static_cast<int32_t>(m & 1u)};
    }

    DotPacker<2> packer(output, dotOffset);
    const uint32_t end = firstColumn + pixelCount;
    if (R.pairedInput && ctx->xExpand == -1)
        TwoBitRowFast<R, InputStepping::kPaired>(s, dither, input, packer, firstColumn, end);
    else if (ctx->xExpand == 1)
        TwoBitRowFast<R, InputStepping::kShared>(s, dither, input, packer, firstColumn, end);
    else
        TwoBitRowFast<R, InputStepping::kOne>(s, dither, input, packer, firstColumn, end);
    packer.Finish();
    return TK_OK;
}

}  // namespace

TkStatus ScreenTwoBitRow(const TwoBitKernelRules &rules, HalftoneContext *ctx, const uint8_t *input,
                         uint8_t *output, uint32_t dotOffset, uint32_t pixelCount,
                         uint32_t firstColumn, uint32_t rowIndex) {
    return TwoBitRowFrame(rules, ctx, input, output, dotOffset, pixelCount, firstColumn, rowIndex);
}

// ---- The five kernels ---------------------------------------------------

namespace {

constexpr AmountRule Always(const Filter &f) { return AmountRule{0, {}, {&f, &f, &f, &f}}; }
constexpr AmountRule Above(AmountLimit limit, const Filter &above, const Filter &rest) {
    return AmountRule{1, {limit}, {&above, &rest, &rest, &rest}};
}
constexpr AmountRule Bands3(AmountLimit l1, AmountLimit l2, const Filter &b1, const Filter &b2,
                            const Filter &b3) {
    return AmountRule{2, {l1, l2}, {&b1, &b2, &b3, &b3}};
}
constexpr AmountRule Bands4(AmountLimit l1, AmountLimit l2, AmountLimit l3, const Filter &b1,
                            const Filter &b2, const Filter &b3, const Filter &b4) {
    return AmountRule{3, {l1, l2, l3}, {&b1, &b2, &b3, &b4}};
}

constexpr AmountLimit kT1 = TuningLimit(0);
constexpr AmountLimit kT2 = TuningLimit(1);
constexpr AmountLimit kT3 = TuningLimit(2);

constexpr TwoBitKernelRules kSquareKernel{
    Bands4(kT1, kT2, kT3, kFilterD1, kFilterD2, kFilterD3, kFilterD4),
    {{{0, true, Always(kFilterD1)},
      {+1, true, Above(kT1, kFilterD1, kFilterN1)},
      {+1, false, Always(kFilterN2)}}},
    false};

constexpr TwoBitKernelRules kHalfKernel{
    Bands4(kT1, kT2, kT3, kFilterHalfBand1, kFilterHalfBand2, kFilterHalfBand3, kFilterHalfBand4),
    {{{0, true, Above(kT2, kFilterHalfBand2, kFilterHalfN)},
      {+1, true, Above(kT2, kFilterHalfBand2, kFilterHalfN)},
      {+1, false, Above(kT2, kFilterHalfBand2, kFilterHalfN)}}},
    true};

constexpr TwoBitKernelRules k720x360Kernel{
    Bands3(FixedLimit(11), FixedLimit(6), kFilterG1, kFilter720x360Band2, kFilterG2),
    {{{+1, false, Always(kFilter720x360N)},
      {-1, false, Always(kFilter720x360N)},
      {+1, false, Always(kFilter720x360N)}}},
    false};

constexpr TwoBitKernelRules kDoubleKernel{
    Bands3(kT1, kT2, kFilterG1, kFilterDoubleBand2, kFilterG3),
    {{{0, true, Always(kFilterGP)}, {+1, true, Always(kFilterGP)}, {+1, false, Always(kFilterGP)}}},
    false};

constexpr AmountRule k2880NoDot = Bands3(FixedLimit(15), FixedLimit(1), kFilter2880N1, kFilter2880N2, kFilterGP);
constexpr TwoBitKernelRules k2880Kernel{
    Bands4(FixedLimit(15), FixedLimit(5), FixedLimit(1), kFilterG3, kFilterG2, kFilter2880Band3,
           kFilter2880Band4),
    {{{0, true, k2880NoDot}, {+1, true, k2880NoDot}, {+1, false, k2880NoDot}}},
    false};

}  // namespace

TkStatus RowKernelSquare(HalftoneContext *ctx, const uint8_t *input, uint8_t *output, uint32_t,
                         uint32_t dotOffset, uint32_t pixelCount, uint32_t firstColumn, uint32_t,
                         uint32_t rowIndex, uint32_t, uint32_t) {
    return ScreenTwoBitRow(kSquareKernel, ctx, input, output, dotOffset, pixelCount, firstColumn, rowIndex);
}

TkStatus RowKernelDouble(HalftoneContext *ctx, const uint8_t *input, uint8_t *output, uint32_t,
                         uint32_t dotOffset, uint32_t pixelCount, uint32_t firstColumn, uint32_t,
                         uint32_t rowIndex, uint32_t, uint32_t) {
    return ScreenTwoBitRow(kDoubleKernel, ctx, input, output, dotOffset, pixelCount, firstColumn, rowIndex);
}

TkStatus RowKernelHalf(HalftoneContext *ctx, const uint8_t *input, uint8_t *output, uint32_t,
                       uint32_t dotOffset, uint32_t pixelCount, uint32_t firstColumn, uint32_t,
                       uint32_t rowIndex, uint32_t, uint32_t) {
    return ScreenTwoBitRow(kHalfKernel, ctx, input, output, dotOffset, pixelCount, firstColumn, rowIndex);
}

TkStatus RowKernel720x360(HalftoneContext *ctx, const uint8_t *input, uint8_t *output, uint32_t,
                          uint32_t dotOffset, uint32_t pixelCount, uint32_t firstColumn, uint32_t,
                          uint32_t rowIndex, uint32_t, uint32_t) {
    return ScreenTwoBitRow(k720x360Kernel, ctx, input, output, dotOffset, pixelCount, firstColumn, rowIndex);
}

TkStatus RowKernel2880(HalftoneContext *ctx, const uint8_t *input, uint8_t *output, uint32_t,
                       uint32_t dotOffset, uint32_t pixelCount, uint32_t firstColumn, uint32_t,
                       uint32_t rowIndex, uint32_t, uint32_t) {
    return ScreenTwoBitRow(k2880Kernel, ctx, input, output, dotOffset, pixelCount, firstColumn, rowIndex);
}
// The fast siblings: the same dots, filters compiled for their taps.

TkStatus RowKernelSquareFast(HalftoneContext *ctx, const uint8_t *input, uint8_t *output, uint32_t,
                             uint32_t dotOffset, uint32_t pixelCount, uint32_t firstColumn, uint32_t,
                             uint32_t rowIndex, uint32_t, uint32_t) {
    return TwoBitRowFastFrame<kSquareKernel>(ctx, input, output, dotOffset, pixelCount, firstColumn, rowIndex);
}

TkStatus RowKernelDoubleFast(HalftoneContext *ctx, const uint8_t *input, uint8_t *output, uint32_t,
                             uint32_t dotOffset, uint32_t pixelCount, uint32_t firstColumn, uint32_t,
                             uint32_t rowIndex, uint32_t, uint32_t) {
    return TwoBitRowFastFrame<kDoubleKernel>(ctx, input, output, dotOffset, pixelCount, firstColumn, rowIndex);
}

TkStatus RowKernelHalfFast(HalftoneContext *ctx, const uint8_t *input, uint8_t *output, uint32_t,
                           uint32_t dotOffset, uint32_t pixelCount, uint32_t firstColumn, uint32_t,
                           uint32_t rowIndex, uint32_t, uint32_t) {
    return TwoBitRowFastFrame<kHalfKernel>(ctx, input, output, dotOffset, pixelCount, firstColumn, rowIndex);
}

TkStatus RowKernel720x360Fast(HalftoneContext *ctx, const uint8_t *input, uint8_t *output, uint32_t,
                              uint32_t dotOffset, uint32_t pixelCount, uint32_t firstColumn, uint32_t,
                              uint32_t rowIndex, uint32_t, uint32_t) {
    return TwoBitRowFastFrame<k720x360Kernel>(ctx, input, output, dotOffset, pixelCount, firstColumn, rowIndex);
}

TkStatus RowKernel2880Fast(HalftoneContext *ctx, const uint8_t *input, uint8_t *output, uint32_t,
                           uint32_t dotOffset, uint32_t pixelCount, uint32_t firstColumn, uint32_t,
                           uint32_t rowIndex, uint32_t, uint32_t) {
    return TwoBitRowFastFrame<k2880Kernel>(ctx, input, output, dotOffset, pixelCount, firstColumn, rowIndex);
}

}  // namespace tk
