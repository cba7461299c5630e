// The seven-ink colour kernel on AVX2.  The inks of a dot are independent
// once the dot's amounts are known (each has its own error row, carry,
// threshold and filter), so lane k of a 256-bit vector carries ink k (lane 7
// is idle): one error add, one threshold test and one spread per dot for all
// seven.  The error rows around the current column are held interleaved by
// ink in a window on the stack, eight columns moving in and out at a time.
// The grid lookup, the smoothing test and the packing of the planes' bytes
// are the scalar kernels' own.
#include "halftone/rows/colour_kernel.h"

#ifdef TINTKERN_COLOUR_AVX2

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <utility>

#include "frame/arith.h"
#include "halftone/rows/colour_ink_rule.h"
#include "halftone/rows/filters.h"
#include "halftone/rows/row_frame.h"

namespace tk {
namespace {

using namespace colour_rows;

constexpr uint32_t kLanes = 8;
// Farthest tap of the ink filters from the current column.
constexpr int kReach = 7;
// Rows of a weight table: the offsets -kReach to +kReach (the centre at
// kReach), then the carry.
constexpr int kCarryRow = 2 * kReach + 1;
constexpr int kWeightRows = kCarryRow + 1;

// Lane of a weight row that holds an ink's filter, by the ink's choice:
// without a dot by band 0 or not, with a dot by band (kDotBand0 + band).
constexpr int32_t kNoDotAboveT1 = 0;
constexpr int32_t kNoDot = 1;
constexpr int32_t kDotBand0 = 2;

struct alignas(32) Lanes {
    std::array<int32_t, kLanes> v{};
};
using WeightTable = std::array<Lanes, kWeightRows>;

// True when a filter weighs only e and reaches no farther than kReach.
constexpr bool FitsWeightTable(const Filter &f) {
    const DenseFilter d = Dense(f);
    for (int p = 0; p < 2; ++p) {
        if (d.centre[p][1] != 0 || d.carry[p][1] != 0) return false;
        for (int j = 0; j < kDenseColumns; ++j) {
            const int offset = j - kDenseReach;
            if (d.taps[p][1][j] != 0) return false;
            if ((offset < -kReach || offset > kReach) && d.taps[p][0][j] != 0) return false;
        }
    }
    return true;
}
static_assert(FitsWeightTable(*kColourRule.noDotAboveT1) && FitsWeightTable(*kColourRule.noDot) &&
              FitsWeightTable(*kColourRule.dot[0]) && FitsWeightTable(*kColourRule.dot[1]) &&
              FitsWeightTable(*kColourRule.dot[2]));

constexpr void PutFilter(std::array<WeightTable, 2> &t, int32_t lane, const Filter &f) {
    const DenseFilter d = Dense(f);
    for (int p = 0; p < 2; ++p) {
        for (int offset = -kReach; offset <= kReach; ++offset)
            t[p][kReach + offset].v[lane] = d.taps[p][0][kDenseReach + offset];
        t[p][kReach].v[lane] = d.centre[p][0];
        t[p][kCarryRow].v[lane] = d.carry[p][0];
    }
}

// The weights of the rule's filters by parity of the matrix value, each
// row a permutation source indexed by the inks' choices.
constexpr std::array<WeightTable, 2> kInkWeights = [] {
    std::array<WeightTable, 2> t{};
    PutFilter(t, kNoDotAboveT1, *kColourRule.noDotAboveT1);
    PutFilter(t, kNoDot, *kColourRule.noDot);
    for (int32_t band = 0; band < 3; ++band) PutFilter(t, kDotBand0 + band, *kColourRule.dot[band]);
    return t;
}();

// Taps whose weights are all powers of two or 0 multiply by a shift: the
// shift counts of such a row, 32 (which shifts everything out) for a 0.
constexpr bool ShiftsOnly(int row) {
    for (const WeightTable &t : kInkWeights)
        for (int32_t w : t[row].v)
            if (w != 0 && !std::has_single_bit(static_cast<uint32_t>(w))) return false;
    return true;
}
constexpr std::array<WeightTable, 2> kInkShifts = [] {
    std::array<WeightTable, 2> t{};
    for (int p = 0; p < 2; ++p)
        for (int row = 0; row < kWeightRows; ++row)
            for (uint32_t lane = 0; lane < kLanes; ++lane) {
                const int32_t w = kInkWeights[p][row].v[lane];
                t[p][row].v[lane] = w == 0 ? 32 : std::countr_zero(static_cast<uint32_t>(w));
            }
    return t;
}();

// Lanes of the smoothed inks, all ones.
constexpr Lanes kSmoothedLanes = [] {
    Lanes l;
    for (uint32_t k = 0; k < kSmoothedInks; ++k) l.v[k] = -1;
    return l;
}();
constexpr Lanes kStartMemory = [] {
    Lanes l;
    for (uint32_t k = 0; k < kSmoothedInks; ++k) l.v[k] = kStartAmounts[k];
    return l;
}();

constexpr uint32_t kAmounts = kLevels;
// Columns of the window; the live ones are moved back to its start when the
// next eight would not fit.
constexpr int32_t kWindowColumns = 128;
constexpr int32_t kBlock = 8;
// A call reads and writes back the error rows' cells from kBlock before its
// first column to 2 kBlock after its last.
static_assert(2 * kBlock <= int32_t(kErrorRowMarginCells), "the window reaches past the error rows' margins");
// Bits of an amount's word (AmountWord).
constexpr int kThresholdShift = 16;
constexpr int kDotChoiceShift = 8;

// What an amount gives, worked out once per call: its threshold (bits 16
// to 31), the filter choice without a dot (bits 0 to 2) and the difference
// (exclusive or) to the choice with a dot (bits 8 to 10).  A permutation
// reads only bits 0 to 2 of an index.
int32_t AmountWord(int16_t threshold, uint32_t amount, uint32_t t1, uint32_t t2) {
    const int32_t band = amount > t1 ? 0 : amount > t2 ? 1 : 2;
    const int32_t noDot = band == 0 ? kNoDotAboveT1 : kNoDot;
    const int32_t dot = kDotBand0 + band;
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<int32_t>(threshold)) << kThresholdShift) |
                                static_cast<uint32_t>(noDot ^ dot) << kDotChoiceShift | static_cast<uint32_t>(noDot));
}

// What the matrix gives a column, once per call: the grid-rounding weight,
// the parity, and the seven inks' threshold offsets (lane 7 0).
struct ColumnDither {
    uint32_t m2;
    uint32_t odd;
};

using Window = int32_t[kLanes];

// The error rows' cells of kWindowColumns columns, interleaved by ink: the
// kLanes cells of a column side by side, column after column.
struct alignas(32) ErrorWindow {
    int32_t cells[kWindowColumns * kLanes];
    int32_t *Column(int32_t j) { return cells + j * int32_t(kLanes); }
};

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Load(const void *p) {
    return _mm256_load_si256(static_cast<const __m256i *>(p));
}
[[gnu::target("avx2"), gnu::always_inline]] inline void Store(void *p, __m256i v) {
    _mm256_store_si256(static_cast<__m256i *>(p), v);
}

// Eight rows of eight 32-bit values become eight columns, each stored at
// out(j).
template <typename Out>
[[gnu::target("avx2"), gnu::always_inline]] inline void Transpose(__m256i r0, __m256i r1, __m256i r2, __m256i r3,
                                                                  __m256i r4, __m256i r5, __m256i r6, __m256i r7,
                                                                  Out out) {
    const __m256i t0 = _mm256_unpacklo_epi32(r0, r1);
    const __m256i t1 = _mm256_unpackhi_epi32(r0, r1);
    const __m256i t2 = _mm256_unpacklo_epi32(r2, r3);
    const __m256i t3 = _mm256_unpackhi_epi32(r2, r3);
    const __m256i t4 = _mm256_unpacklo_epi32(r4, r5);
    const __m256i t5 = _mm256_unpackhi_epi32(r4, r5);
    const __m256i t6 = _mm256_unpacklo_epi32(r6, r7);
    const __m256i t7 = _mm256_unpackhi_epi32(r6, r7);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2);
    const __m256i u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3);
    const __m256i u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6);
    const __m256i u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7);
    const __m256i u7 = _mm256_unpackhi_epi64(t5, t7);
    _mm256_storeu_si256(out(0), _mm256_permute2x128_si256(u0, u4, 0x20));
    _mm256_storeu_si256(out(1), _mm256_permute2x128_si256(u1, u5, 0x20));
    _mm256_storeu_si256(out(2), _mm256_permute2x128_si256(u2, u6, 0x20));
    _mm256_storeu_si256(out(3), _mm256_permute2x128_si256(u3, u7, 0x20));
    _mm256_storeu_si256(out(4), _mm256_permute2x128_si256(u0, u4, 0x31));
    _mm256_storeu_si256(out(5), _mm256_permute2x128_si256(u1, u5, 0x31));
    _mm256_storeu_si256(out(6), _mm256_permute2x128_si256(u2, u6, 0x31));
    _mm256_storeu_si256(out(7), _mm256_permute2x128_si256(u3, u7, 0x31));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LoadRow(int32_t *const *rows, uint32_t k, int32_t column) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rows[k] + column));
}

// Where the columns go: the window's columns from `first` on; the error
// rows (row 7, the idle lane, to nowhere).
struct ToWindow {
    int32_t *first;
    __m256i *operator()(int j) const { return reinterpret_cast<__m256i *>(first + j * int(kLanes)); }
};
struct ToRows {
    int32_t *const *rows;
    int32_t column;
    __m256i *discard;
    __m256i *operator()(int k) const {
        return k < int(kInkCount) ? reinterpret_cast<__m256i *>(rows[k] + column) : discard;
    }
};

// Columns [column, column + 8) of the seven error rows into the window's
// columns from `first` on.
[[gnu::target("avx2")]] void LoadColumns(int32_t *const *rows, int32_t column, int32_t *first) {
    Transpose(LoadRow(rows, 0, column), LoadRow(rows, 1, column), LoadRow(rows, 2, column),
              LoadRow(rows, 3, column), LoadRow(rows, 4, column), LoadRow(rows, 5, column),
              LoadRow(rows, 6, column), _mm256_setzero_si256(), ToWindow{first});
}

// And back from the window into the error rows.
[[gnu::target("avx2")]] void StoreColumns(int32_t *const *rows, int32_t column, const int32_t *first) {
    __m256i idle;
    constexpr int w = int(kLanes);
    Transpose(Load(first), Load(first + w), Load(first + 2 * w), Load(first + 3 * w), Load(first + 4 * w),
              Load(first + 5 * w), Load(first + 6 * w), Load(first + 7 * w), ToRows{rows, column, &idle});
}

// Weight row `row` of the inks' choices times e (a multiplication that
// wraps, by a shift where it can).
template <int kRow>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Weighted(uint32_t odd, __m256i choice, __m256i e) {
    if constexpr (ShiftsOnly(kRow))
        return _mm256_sllv_epi32(e, _mm256_permutevar8x32_epi32(Load(&kInkShifts[odd][kRow]), choice));
    else
        return _mm256_mullo_epi32(_mm256_permutevar8x32_epi32(Load(&kInkWeights[odd][kRow]), choice), e);
}

// Adds the weights of row kReach + J times e to the window's column at J.
template <int J>
[[gnu::target("avx2"), gnu::always_inline]] inline void AddTap(int32_t *at, uint32_t odd, __m256i choice,
                                                               __m256i e) {
    Store(at + J * int(kLanes), _mm256_add_epi32(Load(at + J * int(kLanes)), Weighted<kReach + J>(odd, choice, e)));
}

template <int kFirst, std::size_t... I>
[[gnu::target("avx2"), gnu::always_inline]] inline void AddTaps(int32_t *at, uint32_t odd, __m256i choice,
                                                                __m256i e, std::index_sequence<I...>) {
    (AddTap<kFirst + static_cast<int>(I)>(at, odd, choice, e), ...);
}

// Spreads the seven errors e of the dot at `at` (the window's current
// column) by each ink's choice of filter, with the weights of the parity
// `odd`: the taps, then the centre (with the arriving carry) and the carry.
[[gnu::target("avx2"), gnu::always_inline]] inline void SpreadErrors(int32_t *at, uint32_t odd, __m256i choice,
                                                                     __m256i e, __m256i &carry) {
    AddTaps<-kReach>(at, odd, choice, e, std::make_index_sequence<kReach>());
    AddTaps<1>(at, odd, choice, e, std::make_index_sequence<kReach>());
    Store(at, _mm256_add_epi32(Weighted<kReach>(odd, choice, e), carry));
    carry = Weighted<kCarryRow>(odd, choice, e);
}

// The dots of the seven inks, gathered in the low bits of the lanes of
// `inverted` (bit 1 a dot not set, the latest dot in bit 0), into the
// planes' packers: the last n dots of each lane.
[[gnu::target("avx2"), gnu::always_inline]] inline void PutDots(DotPacker<1> *planes, __m256i inverted, uint32_t n) {
    // The low byte of each lane, lanes 0 to 3 then 4 to 7.
    const __m256i pick = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4,
                                          8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i bytes = _mm256_shuffle_epi8(_mm256_xor_si256(inverted, _mm256_set1_epi32(-1)), pick);
    const uint64_t all = static_cast<uint32_t>(_mm256_cvtsi256_si32(bytes)) |
                         uint64_t{static_cast<uint32_t>(_mm256_extract_epi32(bytes, 4))} << 32;
    for (uint32_t k = 0; k < kInkCount; ++k) planes[k].PutDots(static_cast<uint32_t>(all >> (8 * k)) & 0xFFu, n);
}

template <bool kRepeat>
[[gnu::target("avx2")]] TkStatus ColourRowAvx2(HalftoneContext *ctx, const uint8_t *colourRow,
                                               const uint8_t *selectorRow, uint8_t *output, uint32_t planeStride,
                                               uint32_t dotOffset, uint32_t pixelCount, uint32_t firstColumn,
                                               uint32_t rowIndex) {
    const TkStatus status = RowPreamble(ctx, firstColumn, pixelCount, rowIndex, kInkCount);
    if (status != TK_OK) return status;
    const ScreenState &screen = ctx->screen;

    alignas(32) int32_t amountWords[kAmounts];
    for (uint32_t a = 0; a < kAmounts; ++a)
        amountWords[a] = AmountWord(screen.thresholds[a], a, ctx->screenTuning[0], ctx->screenTuning[1]);

    const uint16_t *matrixRow = MatrixRow(screen, rowIndex);
    const uint32_t widthMask = screen.matrixWidth - 1;
    const uint32_t roundingShift = RoundingShift(ctx->matrixCells);
    ColumnDither dither[kMaxMatrixWidth];
    alignas(32) Window offsets[kMaxMatrixWidth];
    for (uint32_t x = 0; x <= widthMask; ++x) {
        const uint32_t m = matrixRow[x];
        const uint32_t m2 = RoundingWeight(matrixRow, x, widthMask, roundingShift);
        dither[x] = ColumnDither{m2, m & 1u};
        const int32_t o[2] = {kDitherOffset[m & kLowByte], kDitherOffset[m2]};
        for (uint32_t k = 0; k < kInkCount; ++k) offsets[x][k] = kInkChannels[k].sign * o[kInkChannels[k].offset];
        offsets[x][kInkCount] = 0;
    }

    int32_t *rows[kInkCount];
    for (uint32_t k = 0; k < kInkCount; ++k) rows[k] = screen.errorRow[k];
    DotPacker<1> planes[kInkCount] = {
        {output + size_t{kInkChannels[0].plane} * planeStride, dotOffset},
        {output + size_t{kInkChannels[1].plane} * planeStride, dotOffset},
        {output + size_t{kInkChannels[2].plane} * planeStride, dotOffset},
        {output + size_t{kInkChannels[3].plane} * planeStride, dotOffset},
        {output + size_t{kInkChannels[4].plane} * planeStride, dotOffset},
        {output + size_t{kInkChannels[5].plane} * planeStride, dotOffset},
        {output + size_t{kInkChannels[6].plane} * planeStride, dotOffset},
    };
    // Dots are shifted into the low bits of each lane, inverted, and handed
    // to the packers a byte's worth at a time: the first time the dots that
    // fill the byte at dotOffset.
    __m256i inverted = _mm256_setzero_si256();
    uint32_t dotsHeld = 0;
    uint32_t byteRoom = 8 - dotOffset;

    const GridLookup grid(screen);
    const uint32_t repeat = uint32_t(ctx->xExpand) + 1;
    uint32_t repeatLeft = repeat;

    __m256i carry = _mm256_setzero_si256();
    __m256i memory = Load(&kStartMemory);
    CellMemory memoryCell;
    const __m256i smoothedLanes = Load(&kSmoothedLanes);
    const __m256i allOnes = _mm256_set1_epi32(-1);

    ErrorWindow window;
    const int32_t first = static_cast<int32_t>(firstColumn);
    const int32_t end = first + static_cast<int32_t>(pixelCount);
    int32_t origin = first - kBlock;  // column of the window's first
    for (int32_t j = 0; j < 3; ++j) LoadColumns(rows, origin + kBlock * j, window.Column(kBlock * j));

    int32_t block = first;
    for (int32_t c = first; block < end; block += kBlock) {
        if (block != first) {
            if (block + 2 * kBlock - origin > kWindowColumns) {
                std::copy(window.Column(block - kBlock - origin), window.Column(block + kBlock - origin),
                          window.Column(0));
                origin = block - kBlock;
            }
            LoadColumns(rows, block + kBlock, window.Column(block + kBlock - origin));
        }
        for (const int32_t blockEnd = std::min(block + kBlock, end); c < blockEnd; ++c) {
            const uint8_t *colour = colourRow;
            const uint8_t selector = *selectorRow;
            if (!kRepeat || --repeatLeft == 0) {
                repeatLeft = repeat;
                colourRow += kColourPixelBytes;
                ++selectorRow;
            }
            int32_t *at = window.Column(c - origin);
            __m256i noDot = allOnes;
            if (uint32_t{colour[0]} + colour[1] + colour[2] == kWhiteSum) {
                Store(at, _mm256_setzero_si256());
                carry = _mm256_setzero_si256();
            } else {
                const uint32_t column = uint32_t(c) & widthMask;
                const ColumnDither d = dither[column];
                const GridCell cell = grid.Cell(colour, d.m2);
                const uint8_t *entry = grid.Entry(cell, selector);
                const bool near = memoryCell.NearThenRemember(cell);
                __m256i a = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(entry)));
                const __m256i mean = _mm256_srai_epi32(
                    _mm256_add_epi32(_mm256_add_epi32(a, memory), _mm256_set1_epi32(SmoothingRound(d.odd == 0))), 1);
                a = _mm256_blendv_epi8(a, mean, _mm256_and_si256(_mm256_set1_epi32(-int32_t(near)), smoothedLanes));
                memory = a;

                // Seven scalar reads: a gather is slower on some processors.
                alignas(32) int32_t amount[kLanes];
                Store(amount, a);
                const __m256i word =
                    _mm256_setr_epi32(amountWords[amount[0]], amountWords[amount[1]], amountWords[amount[2]],
                                      amountWords[amount[3]], amountWords[amount[4]], amountWords[amount[5]],
                                      amountWords[amount[6]], 0);
                const __m256i v = _mm256_add_epi32(
                    _mm256_srai_epi32(_mm256_add_epi32(Load(at), _mm256_set1_epi32(kErrorRound)), kErrorScaleShift), a);
                const __m256i threshold =
                    _mm256_add_epi32(_mm256_srai_epi32(word, kThresholdShift), Load(offsets[column]));
                noDot = _mm256_cmpgt_epi32(threshold, v);
                const __m256i e = _mm256_sub_epi32(v, _mm256_andnot_si256(noDot, _mm256_set1_epi32(kFullDotByte)));
                const __m256i choice =
                    _mm256_xor_si256(word, _mm256_andnot_si256(noDot, _mm256_srli_epi32(word, kDotChoiceShift)));
                SpreadErrors(at, d.odd, choice, e, carry);
            }
            inverted = _mm256_sub_epi32(_mm256_add_epi32(inverted, inverted), noDot);
            if (++dotsHeld == byteRoom) {
                PutDots(planes, inverted, dotsHeld);
                dotsHeld = 0;
                byteRoom = 8;
            }
        }
        StoreColumns(rows, block - kBlock, window.Column(block - kBlock - origin));
    }
    if (pixelCount != 0) {
        StoreColumns(rows, block - kBlock, window.Column(block - kBlock - origin));
        StoreColumns(rows, block, window.Column(block - origin));
    }
    if (dotsHeld != 0) PutDots(planes, inverted, dotsHeld);
    for (DotPacker<1> &plane : planes) plane.Finish();
    return TK_OK;
}

}  // namespace

TkStatus ColourKernelAvx2(HalftoneContext *ctx, const uint8_t *colourRow, const uint8_t *selectorRow,
                          uint8_t *output, uint32_t planeStride, uint32_t dotOffset, uint32_t pixelCount,
                          uint32_t firstColumn, uint32_t rowIndex) {
    // Offsets past the first byte and widths that are not a power of two
    // (whose second matrix column, (c + 24) masked, does not follow from the
    // first) take the scalar sibling.
    const ScreenState &screen = ctx->screen;
    assert(screen.matrixWidth <= kMaxMatrixWidth);
    if (dotOffset >= 8 || !screen.matrixWidthPowerOfTwo)
        return ColourKernelFast(ctx, colourRow, selectorRow, output, planeStride, dotOffset, pixelCount, firstColumn,
                                rowIndex);
    if (ctx->xExpand == 0)
        return ColourRowAvx2<false>(ctx, colourRow, selectorRow, output, planeStride, dotOffset, pixelCount,
                                    firstColumn, rowIndex);
    return ColourRowAvx2<true>(ctx, colourRow, selectorRow, output, planeStride, dotOffset, pixelCount, firstColumn,
                               rowIndex);
}

}  // namespace tk

#endif
