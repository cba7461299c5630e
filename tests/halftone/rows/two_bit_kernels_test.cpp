/*
 * Checks the two-bit row kernels one rule at a time by screening a few pixels and reading back the
 * packed dots and the error rows. The input byte and the matrix jitter give a level, the level's
 * split gives an amount per dot size, and amount plus stored error is compared with a threshold.
 * What remains is spread by a filter over the error row of that size, in 32nds, and a carry goes
 * on to the next column. The tests shape the fixture's tables so that a single step decides the
 * outcome.
 */
#include "halftone/rows/two_bit_kernels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "row_fixture.h"

namespace tk {
namespace {

using rowtest::DotCode;
using rowtest::kAlwaysThreshold;
using rowtest::kEmptyLevel;
using rowtest::kLargeLevel;
using rowtest::kMediumLevel;
using rowtest::kNeverThreshold;
using rowtest::kSmallLevel;
using rowtest::RowContext;

constexpr uint32_t kColumn = 40;
// The fixture gives amounts to levels 0 to 2 only, so this level prints nothing until a test sets
// its split.
constexpr uint8_t kTestLevel = 10;

std::vector<int> Codes(const std::vector<uint8_t> &row, uint32_t first, uint32_t count) {
    std::vector<int> codes;
    for (uint32_t i = 0; i < count; ++i) codes.push_back(DotCode(row, first + i));
    return codes;
}

TEST(RowKernelSquare, WorkedExample) {
    RowContext rc(100);
    rc.ctx.screenTuning[0] = 100;
    // 200 passes the threshold 128, so a large dot is set and e = 200 - 255 = -55. As 200 lies
    // above the band limit of 100, D1 applies: 8e = -440 at the centre and at +1, 4e = -220 at +2,
    // -1 and -2, and 4e as the carry. These weights add up to 32, the scale of the error rows.
    rc.SetSplit(kTestLevel, 0, 0, 200);
    rc.SetThreshold(200, 128);
    // The blank column after the dot receives the carry in the large-dot row.
    std::vector<uint8_t> out(1, 0);
    ASSERT_EQ(rc.Screen(RowKernelSquare, {kTestLevel, 255}, out, 2, kColumn), TK_OK);
    EXPECT_EQ(DotCode(out, 0), 3);
    EXPECT_EQ(DotCode(out, 1), 0);
    const int32_t *large = rc.Row(kLargeDot);
    EXPECT_EQ(large[kColumn], -440);
    EXPECT_EQ(large[kColumn + 1], -220);  // the carry; the blank rule replaced the -440 there
    EXPECT_EQ(large[kColumn + 2], -220);
    EXPECT_EQ(large[kColumn - 1], -220);
    EXPECT_EQ(large[kColumn - 2], -220);
    EXPECT_EQ(large[kColumn - 3], 0);
    EXPECT_EQ(large[kColumn + 3], 0);
    for (int size : {kMediumDot, kSmallDot})
        for (uint32_t c = 0; c < 100; ++c) ASSERT_EQ(rc.Row(size)[c], 0) << size << " " << c;
}

TEST(RowKernelSquare, BlankRowZeroesTheScreenedColumnsOnly) {
    RowContext rc(100);
    for (int size = 0; size < kDotSizes; ++size)
        for (int c = -30; c < 130; ++c) rc.Row(size)[c] = 1000 + c;
    rc.ctx.lastRowEnd = 10;  // a further segment of row 0 right after [0, 10)
    std::vector<uint8_t> out(14, 0x77);
    ASSERT_EQ(rc.Screen(RowKernelSquare, std::vector<uint8_t>(50, 255), out, 50, 10), TK_OK);
    // 50 dots fill twelve bytes and half of a thirteenth, whose unused dots are written as 0; the
    // fourteenth byte is not touched.
    for (size_t k = 0; k < out.size(); ++k) EXPECT_EQ(out[k], k < 13 ? 0 : 0x77) << k;
    // A blank pixel replaces its cell by the carry that reaches it, which is 0 throughout this
    // row.
    for (int size = 0; size < kDotSizes; ++size)
        for (int c = -30; c < 130; ++c)
            ASSERT_EQ(rc.Row(size)[c], c >= 10 && c < 60 ? 0 : 1000 + c) << size << " " << c;
}

TEST(RowKernelSquare, PacksFromDotOffsetKeepingEarlierDots) {
    RowContext rc(16);
    // Dots 0 and 1 of the first byte, 10 and 01, stay. The old 11 and 00 behind them give way to
    // 01 for small and 10 for medium, and the large dot opens the next byte.
    std::vector<uint8_t> out = {0b10011100, 0x5A, 0x5A};
    ASSERT_EQ(rc.Screen(RowKernelSquare, {kSmallLevel, kMediumLevel, kLargeLevel}, out, 3, 0, 0, 2), TK_OK);
    EXPECT_EQ(out, (std::vector<uint8_t>{0b10010110, 0b11000000, 0x5A}));

    out = {0x5A, 0x5A};
    ASSERT_EQ(rc.Screen(RowKernelSquare, {kLargeLevel, kMediumLevel, kSmallLevel, kEmptyLevel, kLargeLevel},
                        out, 5),
              TK_OK);
    // The fifth dot opens the second byte, and the rest of that byte becomes 0 instead of keeping
    // bits of 0x5A.
    EXPECT_EQ(out, (std::vector<uint8_t>{0b11100100, 0b11000000}));
}

TEST(RowKernelSquare, EmptySegmentRewritesOnlyAPartialFirstByte) {
    RowContext rc(16);
    std::vector<uint8_t> out = {0xFF};
    ASSERT_EQ(rc.Screen(RowKernelSquare, {}, out, 0, 0, 0, 0), TK_OK);
    EXPECT_EQ(out[0], 0xFF);
    // At offset 1 the byte is written back although no dot was added: dot 0 keeps its 11 and the
    // other three become 0, which gives 0xC0. At offset 0 there is no earlier dot to keep, and the
    // byte is not written.
    ASSERT_EQ(rc.Screen(RowKernelSquare, {}, out, 0, 0, 0, 1), TK_OK);
    EXPECT_EQ(out[0], 0xC0);
}

TEST(RowKernelSquare, InputStepping) {
    // With xExpand 1 the five dots read bytes 0, 0, 1, 1 and 2, so the last one is medium; with 0
    // or -1 they read bytes 0 to 4.
    const std::vector<uint8_t> input = {kLargeLevel, kEmptyLevel, kMediumLevel, kSmallLevel, kLargeLevel};
    struct Case {
        int32_t xExpand;
        std::vector<int> codes;
    };
    // xExpand 1: every input byte serves two neighbouring dots.
    for (const Case &c : {Case{1, {3, 3, 0, 0, 2}}, Case{0, {3, 0, 2, 1, 3}}, Case{-1, {3, 0, 2, 1, 3}}}) {
        RowContext rc(16, 720, 720, c.xExpand);
        std::vector<uint8_t> out(2, 0);
        ASSERT_EQ(rc.Screen(RowKernelSquare, input, out, 5), TK_OK);
        EXPECT_EQ(Codes(out, 0, 5), c.codes) << c.xExpand;
    }
}

TEST(RowKernelSquare, OnlyTwoHundredFiftyFiveIsBlank) {
    RowContext rc(16);
    rc.SetSplit(254, 0, 0, 255);
    // Both levels would print a large dot, so the missing second dot shows that blankness is
    // judged by the input byte and not by the amounts of its level.
    rc.SetSplit(255, 0, 0, 255);
    std::vector<uint8_t> out(1, 0);
    ASSERT_EQ(rc.Screen(RowKernelSquare, {254, 255}, out, 2), TK_OK);
    EXPECT_EQ(Codes(out, 0, 2), (std::vector<int>{3, 0}));
}

TEST(RowKernelSquare, JitterComesFromTheMatrix24ColumnsOn) {
    // Spread 2: level = t[value] when the jitter is 1, t[value - 1] when 0.
    RowContext rc(64);
    rc.SetSpread(2);
    rc.SetSplit(kTestLevel, 0, 0, 255);
    // (40 + 24) % 32 = 0 and (41 + 24) % 32 = 1, so the two pixels use cells 0 and 1. The second
    // pixel ends at level 9, which has no amounts.
    std::vector<uint16_t> matrix(32, 0);
    matrix[(kColumn + 24) % 32] = 5;      // odd: jitter 1
    matrix[(kColumn + 1 + 24) % 32] = 6;  // even: jitter 0
    rc.SetMatrix(32, 1, matrix);
    std::vector<uint8_t> out(1, 0);
    ASSERT_EQ(rc.Screen(RowKernelSquare, {kTestLevel, kTestLevel}, out, 2, kColumn), TK_OK);
    EXPECT_EQ(Codes(out, 0, 2), (std::vector<int>{3, 0}));
}

TEST(RowKernelSquare, MatrixRowFollowsTheRowIndex) {
    RowContext rc(64);
    rc.SetSpread(2);
    rc.SetSplit(kTestLevel, 0, 0, 255);
    // The row index wraps at the matrix height, so rows 1 and 4 meet the odd value and print,
    // while the others reach level 9 and stay empty.
    rc.SetMatrix(1, 3, {0, 1, 0});  // row 1 jitters by 1
    for (uint32_t row : {0u, 1u, 2u, 3u, 4u}) {
        std::vector<uint8_t> out(1, 0);
        ASSERT_EQ(rc.Screen(RowKernelSquare, {kTestLevel}, out, 1, 0, row), TK_OK);
        EXPECT_EQ(DotCode(out, 0), row % 3 == 1 ? 3 : 0) << row;
    }
}

TEST(RowKernelSquare, LargeDotPassesTheSmallerRows) {
    RowContext rc(100);
    // A large dot halves the stored error of the smaller sizes: one half stays in the column, the
    // other is added to the next. 66 gives 33 and 1 + 33 = 34. The halving rounds down, so -67
    // gives -34 twice, one less in total than the cell held.
    rc.Row(kMediumDot)[kColumn] = 66;
    rc.Row(kMediumDot)[kColumn + 1] = 1;
    rc.Row(kSmallDot)[kColumn] = -67;
    std::vector<uint8_t> out(1, 0);
    ASSERT_EQ(rc.Screen(RowKernelSquare, {kLargeLevel}, out, 1, kColumn), TK_OK);
    EXPECT_EQ(DotCode(out, 0), 3);
    EXPECT_EQ(rc.Row(kMediumDot)[kColumn], 33);
    EXPECT_EQ(rc.Row(kMediumDot)[kColumn + 1], 34);
    EXPECT_EQ(rc.Row(kSmallDot)[kColumn], -34);
    EXPECT_EQ(rc.Row(kSmallDot)[kColumn + 1], -34);
}

TEST(RowKernelSquare, DroppedLargeRowKeepsOnlyTheCarry) {
    // A large dot at c (D1, e = 200 - 255) then a pixel without large amount:
    // the error pushed into c + 1 is discarded and the carry 4e goes down.
    RowContext rc(100);
    rc.SetSplit(kTestLevel, 0, 0, 200);
    rc.SetThreshold(200, 128);
    rc.ctx.screenTuning[0] = 100;
    std::vector<uint8_t> out(1, 0);
    // The dot puts 8 * -55 = -440 into c + 1. The second pixel is not blank but has a large amount
    // of 0, so its decision discards that cell and leaves only the carry of -220.
    ASSERT_EQ(rc.Screen(RowKernelSquare, {kTestLevel, kEmptyLevel}, out, 2, kColumn), TK_OK);
    EXPECT_EQ(Codes(out, 0, 2), (std::vector<int>{3, 0}));
    EXPECT_EQ(rc.Row(kLargeDot)[kColumn + 1], 4 * -55);
    EXPECT_EQ(rc.Row(kLargeDot)[kColumn + 2], 4 * -55);  // the +2 tap of the dot stays
}

// The threshold test of each size: the large dot of the square kernel is
// tested without the dither offset, the 720 by 360 kernel adds it to the
// large and small thresholds and takes it away from the medium one.
TEST(TwoBitKernels, DitherOffsetSignsOfTheThresholdRule) {
    struct Case {
        const char *name;
        RowKernel kernel;
        int size;
        int32_t margin;  // v minus thr(amount)
        int code;
    };
    // Matrix value 0: offset +24.
    const std::vector<Case> cases = {
        {"square large, no offset", RowKernelSquare, kLargeDot, 1, 3},
        {"square large at its threshold", RowKernelSquare, kLargeDot, 0, 0},
        {"square medium needs more than the offset", RowKernelSquare, kMediumDot, 24, 0},
        {"square medium above the offset", RowKernelSquare, kMediumDot, 25, 2},
        {"square small above the offset", RowKernelSquare, kSmallDot, 25, 1},
        {"720x360 large takes the offset", RowKernel720x360, kLargeDot, 24, 0},
        {"720x360 large above the offset", RowKernel720x360, kLargeDot, 25, 3},
        {"720x360 medium below the threshold", RowKernel720x360, kMediumDot, -23, 2},
        {"720x360 medium at minus the offset", RowKernel720x360, kMediumDot, -24, 0},
        {"double medium", RowKernelDouble, kMediumDot, 25, 2},
        {"2880 large", RowKernel2880, kLargeDot, 1, 3},
        {"half small", RowKernelHalf, kSmallDot, 24, 0},
    };
    for (const Case &c : cases) {
        RowContext rc(100);
        const uint16_t amount = 100;
        std::array<uint16_t, 3> amounts{};
        amounts[c.size] = amount;
        rc.SetSplit(kTestLevel, amounts[kSmallDot], amounts[kMediumDot], amounts[kLargeDot]);
        // Without stored error v is the amount, 100. For a size that adds the offset, a margin of
        // 25 gives the threshold 75, and 100 passes 75 + 24 = 99; a margin of 24 gives exactly
        // 100, and equality prints nothing. The sizes with amount 0 meet the fixture's unreachable
        // threshold and cannot print.
        rc.SetThreshold(amount, static_cast<int16_t>(amount - c.margin));
        std::vector<uint8_t> out(1, 0);
        ASSERT_EQ(rc.Screen(c.kernel, {kTestLevel}, out, 1, kColumn), TK_OK);
        EXPECT_EQ(DotCode(out, 0), c.code) << c.name;
    }
}

TEST(TwoBitKernels, MatrixBitZeroPicksTapsNotOffset) {
    // Band 2 of the square kernel is D2, whose +5 tap is there only for even m.
    for (uint16_t m : {2, 3}) {
        RowContext rc(100);
        rc.SetMatrix(1, 1, {m});
        // 10 lies above the band limit of 3 and not above 15, so band 2 applies, and the forced
        // dot leaves e = 10 - 255 = -245. A +5 tap of weight 2 stores -490 for m = 2; for m = 3
        // the cell stays 0.
        rc.SetSplit(kTestLevel, 0, 0, 10);
        rc.SetThreshold(10, kAlwaysThreshold);
        std::vector<uint8_t> out(1, 0);
        ASSERT_EQ(rc.Screen(RowKernelSquare, {kTestLevel}, out, 1, kColumn), TK_OK);
        EXPECT_EQ(rc.Row(kLargeDot)[kColumn + 5] != 0, m == 2) << m;
    }
}

// Which filter a kernel uses for one size: with a dot by the band of the
// amount, without one by the kernel's rule, or a drop (null).
struct FilterCase {
    const char *kernelName;
    RowKernel kernel;
    int size;
    uint16_t amount;
    bool dot;
    const Filter *filter;
};

std::string Describe(const FilterCase &c, uint16_t m) {
    static const char *const sizes[] = {"large", "medium", "small"};
    return std::string(c.kernelName) + " " + sizes[c.size] + " amount " + std::to_string(c.amount) +
           (c.dot ? " dot" : " no dot") + " m " + std::to_string(m);
}

TEST(TwoBitKernels, FilterOfEachSizeBandAndDecision) {
    const Filter *drop = nullptr;
    // A limit belongs to the band below it: with T1 = 15 an amount of 16 takes band 1 and 15 takes
    // band 2. Kernels with fixed bands do not follow the context's tuning, so 12 is already in the
    // first band of 720x360.
    const std::vector<FilterCase> cases = {
        // Bands T1 = 15, T2 = 3, T3 = 1.
        {"square", RowKernelSquare, kLargeDot, 200, true, &kFilterD1},
        {"square", RowKernelSquare, kLargeDot, 15, true, &kFilterD2},
        {"square", RowKernelSquare, kLargeDot, 4, true, &kFilterD2},
        {"square", RowKernelSquare, kLargeDot, 3, true, &kFilterD3},
        {"square", RowKernelSquare, kLargeDot, 1, true, &kFilterD4},
        {"square", RowKernelSquare, kMediumDot, 2, true, &kFilterD3},
        {"square", RowKernelSquare, kSmallDot, 16, true, &kFilterD1},
        {"square", RowKernelSquare, kLargeDot, 0, false, drop},
        {"square", RowKernelSquare, kLargeDot, 5, false, &kFilterD1},
        {"square", RowKernelSquare, kLargeDot, 1, false, &kFilterD1},
        {"square", RowKernelSquare, kMediumDot, 0, false, drop},
        {"square", RowKernelSquare, kMediumDot, 16, false, &kFilterD1},
        {"square", RowKernelSquare, kMediumDot, 15, false, &kFilterN1},
        {"square", RowKernelSquare, kSmallDot, 0, false, &kFilterN2},
        {"square", RowKernelSquare, kSmallDot, 200, false, &kFilterN2},
        // Bands T1, T2 only.
        {"double", RowKernelDouble, kLargeDot, 16, true, &kFilterG1},
        {"double", RowKernelDouble, kMediumDot, 4, true, &kFilterDoubleBand2},
        {"double", RowKernelDouble, kSmallDot, 3, true, &kFilterG3},
        {"double", RowKernelDouble, kLargeDot, 1, true, &kFilterG3},
        {"double", RowKernelDouble, kLargeDot, 5, false, &kFilterGP},
        {"double", RowKernelDouble, kLargeDot, 0, false, drop},
        {"double", RowKernelDouble, kMediumDot, 0, false, drop},
        {"double", RowKernelDouble, kSmallDot, 0, false, &kFilterGP},
        {"half", RowKernelHalf, kLargeDot, 16, true, &kFilterHalfBand1},
        {"half", RowKernelHalf, kLargeDot, 4, true, &kFilterHalfBand2},
        {"half", RowKernelHalf, kMediumDot, 2, true, &kFilterHalfBand3},
        {"half", RowKernelHalf, kSmallDot, 1, true, &kFilterHalfBand4},
        {"half", RowKernelHalf, kLargeDot, 0, false, drop},
        {"half", RowKernelHalf, kLargeDot, 4, false, &kFilterHalfBand2},
        {"half", RowKernelHalf, kLargeDot, 3, false, &kFilterHalfN},
        {"half", RowKernelHalf, kMediumDot, 200, false, &kFilterHalfBand2},
        {"half", RowKernelHalf, kSmallDot, 0, false, &kFilterHalfN},
        {"half", RowKernelHalf, kSmallDot, 4, false, &kFilterHalfBand2},
        // Fixed bands 11 and 6; nothing is dropped.
        {"720x360", RowKernel720x360, kLargeDot, 12, true, &kFilterG1},
        {"720x360", RowKernel720x360, kMediumDot, 8, true, &kFilter720x360Band2},
        {"720x360", RowKernel720x360, kMediumDot, 11, true, &kFilter720x360Band2},
        {"720x360", RowKernel720x360, kSmallDot, 6, true, &kFilterG2},
        {"720x360", RowKernel720x360, kLargeDot, 0, false, &kFilter720x360N},
        {"720x360", RowKernel720x360, kMediumDot, 0, false, &kFilter720x360N},
        {"720x360", RowKernel720x360, kSmallDot, 0, false, &kFilter720x360N},
        {"720x360", RowKernel720x360, kLargeDot, 200, false, &kFilter720x360N},
        // Fixed bands 15, 5, 1.
        {"2880", RowKernel2880, kLargeDot, 16, true, &kFilterG3},
        {"2880", RowKernel2880, kLargeDot, 15, true, &kFilterG2},
        {"2880", RowKernel2880, kMediumDot, 5, true, &kFilter2880Band3},
        {"2880", RowKernel2880, kMediumDot, 2, true, &kFilter2880Band3},
        {"2880", RowKernel2880, kSmallDot, 1, true, &kFilter2880Band4},
        {"2880", RowKernel2880, kLargeDot, 0, false, drop},
        {"2880", RowKernel2880, kLargeDot, 1, false, &kFilterGP},
        {"2880", RowKernel2880, kLargeDot, 2, false, &kFilter2880N2},
        {"2880", RowKernel2880, kMediumDot, 15, false, &kFilter2880N2},
        {"2880", RowKernel2880, kMediumDot, 16, false, &kFilter2880N1},
        {"2880", RowKernel2880, kMediumDot, 0, false, drop},
        {"2880", RowKernel2880, kSmallDot, 0, false, &kFilterGP},
    };
    for (const FilterCase &c : cases) {
        // A filter may have different taps for even and odd matrix values, so each case runs once
        // with either kind.
        for (uint16_t m : {0, 1}) {
            RowContext rc(100);
            rc.SetMatrix(1, 1, {m});
            std::array<uint16_t, 3> amounts{};
            amounts[c.size] = c.amount;
            rc.SetSplit(kTestLevel, amounts[kSmallDot], amounts[kMediumDot], amounts[kLargeDot]);
            // The threshold alone forces the decision, so a dot can be had even at amount 1.
            // Amount 0 keeps the fixture's unreachable threshold.
            if (c.amount != 0) rc.SetThreshold(c.amount, c.dot ? kAlwaysThreshold : kNeverThreshold);
            rc.ctx.lastRowEnd = kColumn;  // a further segment: nothing is cleared
            int32_t *row = rc.Row(c.size);
            // Stored error is in 32nds: 227 / 32 gives 7, and the remainder of 3 must not count.
            // The values at +3 and -3 reveal a tap that overwrites a cell instead of adding to it.
            row[kColumn] = 7 * 32 + 3;  // reads as 7
            row[kColumn + 3] = 1000;
            row[kColumn - 3] = -1000;

            std::vector<int32_t> expected = rc.RowCopy(c.size);
            int32_t *at = expected.data() + kErrorRowMarginCells;
            // A dot of amount 200 leaves 207 - 255 = -48 to spread, while a pixel without a dot
            // spreads the whole of v. The carry is not entered in the expected row, because with a
            // single pixel no next column receives it.
            const int32_t v = 7 + c.amount;
            int32_t carry = 0;
            if (c.dot)
                ApplyFilter(at, kColumn, c.filter->For(m), v - 255, carry);
            else if (c.filter == nullptr)
                DropErrorRow(at, kColumn, carry);
            else
                ApplyFilter(at, kColumn, c.filter->For(m), v, carry);

            std::vector<uint8_t> out(1, 0);
            ASSERT_EQ(rc.Screen(c.kernel, {kTestLevel}, out, 1, kColumn), TK_OK);
            EXPECT_EQ(DotCode(out, 0), c.dot ? kDotSizes - c.size : 0) << Describe(c, m);
            EXPECT_EQ(rc.RowCopy(c.size), expected) << Describe(c, m);
        }
    }
}

TEST(RowKernelHalf, PairedInputWhenXExpandIsMinusOne) {
    struct Case {
        uint8_t a, b;
        int code;
    };
    // Level 0 prints nothing here; level 40 a medium dot; level 100 a large one.
    const std::vector<Case> cases = {
        {0, 255, 1},     // complementary bytes at level 0: a small dot
        {255, 0, 1},
        {255, 255, 0},   // blank only when both bytes are 255
        {40, 60, 2},     // the smaller byte
        {60, 40, 2},
        {100, 155, 3},   // complementary, but not level 0
    };
    RowContext rc(100, 360, 720, -1);
    // Level 0 loses its default large amount, so the small dots below can come only from the
    // complement rule. The amounts are 0 or 255, which leaves no error that could change a
    // neighbour's dot.
    rc.SetSplit(0, 0, 0, 0);
    rc.SetSplit(40, 0, 255, 0);
    rc.SetSplit(100, 0, 0, 255);
    std::vector<uint8_t> input;
    for (const Case &c : cases) {
        input.push_back(c.a);
        input.push_back(c.b);
    }
    std::vector<uint8_t> out(2, 0);
    ASSERT_EQ(rc.Screen(RowKernelHalf, input, out, static_cast<uint32_t>(cases.size())), TK_OK);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(DotCode(out, static_cast<uint32_t>(i)), cases[i].code) << int(cases[i].a) << " " << int(cases[i].b);

    // The other kernels read one byte per dot whatever xExpand says.
    std::vector<uint8_t> square(2, 0);
    // Level 0 has no amounts here, 255 is blank and 40 prints a medium dot, each from a byte of
    // its own.
    ASSERT_EQ(rc.Screen(RowKernelSquare, {0, 255, 40}, square, 3), TK_OK);
    EXPECT_EQ(Codes(square, 0, 3), (std::vector<int>{0, 0, 2}));
}

TEST(RowKernelHalf, ComplementSmallDotLeavesTheErrorRowsAlone) {
    RowContext rc(100, 360, 720, -1);
    rc.SetSplit(0, 0, 0, 0);
    std::vector<uint8_t> out(1, 0);
    // Passed through a filter, a dot at amount 0 would leave 0 - 255 = -255 to spread around the
    // column. The zeros show that the complement dot skips that step.
    ASSERT_EQ(rc.Screen(RowKernelHalf, {0, 255}, out, 1, kColumn), TK_OK);
    EXPECT_EQ(DotCode(out, 0), 1);
    for (int size = 0; size < kDotSizes; ++size)
        for (uint32_t c = 0; c < 100; ++c) ASSERT_EQ(rc.Row(size)[c], 0);
}

TEST(TwoBitKernels, RefuseAColumnRangePastTheRow) {
    for (RowKernel kernel : {RowKernelSquare, RowKernelDouble, RowKernelHalf, RowKernel720x360, RowKernel2880}) {
        RowContext rc(16);
        std::vector<uint8_t> out = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
        // Neither 0 + 17 nor 16 + 1 fits into 16 columns. The refusal comes before the output or
        // lastRow changes, so row 4 can still be screened by the valid call that follows.
        EXPECT_EQ(rc.Screen(kernel, std::vector<uint8_t>(17, 0), out, 17, 0, 4), TK_ERR_RANGE);
        EXPECT_EQ(rc.Screen(kernel, std::vector<uint8_t>(17, 0), out, 1, 16, 4), TK_ERR_RANGE);
        EXPECT_EQ(out, (std::vector<uint8_t>(5, 0x5A)));
        EXPECT_EQ(rc.ctx.lastRow, 0u);
        EXPECT_EQ(rc.Screen(kernel, std::vector<uint8_t>(16, 0), out, 16, 0, 4), TK_OK);
        EXPECT_EQ(rc.ctx.lastRow, 4u);
        EXPECT_EQ(rc.ctx.lastRowEnd, 16u);
    }
}

}  // namespace
}  // namespace tk
