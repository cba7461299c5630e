// One-bit monochrome kernels on a hand-filled context.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "halftone/rows/mono_kernel.h"
#include "halftone/rows/one_bit_fixture.h"
#include "halftone/rows/one_bit_footprint.h"

namespace tktest {
namespace {

// Drives the one-bit monochrome kernels one pixel or one short row at a time, on a OneBitContext
// whose tables are set so that the expected result can be worked out by hand. Screen passes a Row
// to the chosen kernel; the tests then read the dots from the output, most significant bit first,
// and the spread error from the context's error row. They cover the dot decision, pixel expansion,
// partial first bytes, the choice of error filter, refusals, and the state that survives a call.
struct Row {
    std::vector<uint8_t> input;
    std::vector<uint8_t> output = std::vector<uint8_t>(16, 0);
};

// Screens a single row with option 0, by default with MonoKernel. The input grows by 16 zero bytes
// first, so a read slightly past the given pixels stays inside the buffer.
TkStatus Screen(OneBitContext &f, Row &row, uint32_t pixelCount, uint32_t firstColumn = 0,
                uint32_t dotOffset = 0, uint32_t rowIndex = 0,
                tk::RowKernel kernel = tk::MonoKernel) {
    row.input.resize(row.input.size() + 16, 0);
    return kernel(&f.ctx, row.input.data(), row.output.data(), 0, dotOffset, pixelCount,
                  firstColumn, 1, rowIndex, 0, 0);
}

// One pixel of level 100 against threshold 100 - o + delta: a dot exactly
// when v >= threshold + o, with o taken from the low byte of m.
TEST(MonoKernel, DotWhenLevelReachesThresholdPlusOffset) {
    struct Case {
        uint16_t m;
        int offset;
    };
    // The values sit on both sides of each change of offset: low bytes 0 to 7 give +24, 8 to 128
    // give +20, 129 to 247 give -20 and 248 to 255 give -24. The two-byte values show that the
    // high byte has no say: 0xFF00 acts as 0 and 0x0181 as 129.
    const Case cases[] = {{0, 24},    {7, 24},   {8, 20},     {128, 20},  {129, -20},
                          {247, -20}, {248, -24}, {0x0181, -20}, {0xFF00, 24}, {0x00FF, -24}};
    for (const Case &c : cases) {
        for (int delta : {0, 1}) {
            OneBitContext f(0);
            f.SetMatrixRow({c.m});
            // For offset 24 and delta 0 the threshold is 76, and 100 >= 76 + 24 prints. With delta
            // 1 it is 77, the sum is 101 and the pixel stays blank.
            f.Thresholds()[100] = int16_t(100 - c.offset + delta);
            Row row{{100}};
            ASSERT_EQ(Screen(f, row, 1), 0u);
            EXPECT_EQ(row.output[0], delta == 0 ? 0x80 : 0x00) << "m " << c.m << " delta " << delta;
        }
    }
}

TEST(MonoKernel, EachInputByteServesXExpandPlusOneDots) {
    struct Case {
        int32_t xExpand;
        uint32_t pixelCount;
        std::vector<uint8_t> expected;
    };
    // pixelCount counts dots, not input bytes. With xExpand 2 each byte covers three dots, so 7
    // dots are 111 from the first 200, 000 from the 0 and a single 1 from the last 200, giving
    // 1110'0010.
    const Case cases[] = {
        {0, 3, {0b1010'0000}},
        {1, 6, {0b1100'1100}},
        {2, 7, {0b1110'0010}},
        {2, 9, {0b1110'0011, 0b1000'0000}},
        {3, 12, {0b1111'0000, 0b1111'0000}},
    };
    for (const Case &c : cases) {
        OneBitContext f(0);
        f.ctx.xExpand = c.xExpand;
        // Low enough for the 200s to print at any dither offset; the 0 in the middle still prints
        // nothing, which marks where one byte's dots end.
        f.SetAllThresholds(-1000);
        Row row{{200, 0, 200}};
        ASSERT_EQ(Screen(f, row, c.pixelCount), 0u);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(row.output[i], c.expected[i]) << "xExpand " << c.xExpand << " byte " << i;
    }
}

TEST(MonoKernel, DotOffsetKeepsEarlierDotsOfTheFirstByte) {
    struct Case {
        uint32_t dotOffset;
        uint32_t pixelCount;
        int16_t threshold;
        std::vector<uint8_t> expected;
    };
    // With dotOffset 5 the first byte keeps its top five bits, 0xFF becoming 0xF8, and loses the
    // rest even when pixelCount is 0. One dot then sets bit 2 and gives 0xFC. A fourth dot opens
    // the second byte, replacing 0xAA by 0x80, while a row ending exactly on a byte boundary
    // leaves the next byte alone.
    const Case cases[] = {
        {5, 1, -1000, {0xFC, 0xAA, 0x55}},
        {5, 1, 1000, {0xF8, 0xAA, 0x55}},
        {5, 4, -1000, {0xFF, 0x80, 0x55}},
        {5, 0, -1000, {0xF8, 0xAA, 0x55}},
        {0, 0, -1000, {0xFF, 0xAA, 0x55}},
        {0, 8, -1000, {0xFF, 0xAA, 0x55}},
        {7, 2, -1000, {0xFF, 0x80, 0x55}},
        {8, 2, -1000, {0xFF, 0x80, 0x55}},  // past the first byte: kept whole, first dot lost
    };
    for (const Case &c : cases) {
        OneBitContext f(0);
        f.SetAllThresholds(c.threshold);
        Row row{std::vector<uint8_t>(8, 200), {0xFF, 0xAA, 0x55}};
        ASSERT_EQ(Screen(f, row, c.pixelCount, 0, c.dotOffset), 0u);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(row.output[i], c.expected[i])
                << "dotOffset " << c.dotOffset << " pixels " << c.pixelCount << " byte " << i;
    }
}

// One pixel at column 32 on a fresh row: the cells it leaves show the
// filter that the rule chose.  Tuning 200, 150, 100, 50; dotValue 255.
TEST(MonoKernel, FilterRuleByLevelDotAndParity) {
    struct Case {
        tk::RowKernel kernel;
        const char *name;
        int32_t level;
        bool dot;
        bool odd;
        const Footprint *filter;
    };
    // A level belongs to a band only when it is above the limit: 201 is over T1 = 200, but 200 is
    // not. The double kernel's blank pixels take GP by parity at level 201 as well as at 20.
    const Case cases[] = {
        {tk::MonoKernel, "square", 201, false, false, &kD1},
        {tk::MonoKernel, "square", 201, true, true, &kD1},
        {tk::MonoKernel, "square", 200, false, false, &kN1},
        {tk::MonoKernel, "square", 151, true, false, &kD2Even},
        {tk::MonoKernel, "square", 151, true, true, &kD2Odd},
        {tk::MonoKernel, "square", 150, true, false, &kD3},
        {tk::MonoKernel, "square", 51, true, false, &kD4Even},
        {tk::MonoKernel, "square", 51, true, true, &kD4Odd},
        {tk::MonoKernel, "square", 50, true, false, &kD4Even},  // L = T4, m even
        {tk::MonoKernel, "square", 50, true, true, &kD5Odd},    // L = T4, m odd
        {tk::MonoKernel, "square", 49, true, false, &kD5Even},
        {tk::MonoKernelDouble, "double", 201, false, false, &kGPEven},
        {tk::MonoKernelDouble, "double", 20, false, true, &kGPOdd},
        {tk::MonoKernelDouble, "double", 201, true, false, &kG1},
        {tk::MonoKernelDouble, "double", 151, true, true, &kDoubleBand2},
        {tk::MonoKernelDouble, "double", 101, true, false, &kG3},
        {tk::MonoKernelDouble, "double", 51, true, true, &kDoubleBand4},
        {tk::MonoKernelDouble, "double", 50, true, false, &kDoubleBand5},
        {tk::MonoKernelDouble, "double", 3, true, true, &kDoubleBand5},
    };
    constexpr uint32_t kColumn = 32;
    for (const Case &c : cases) {
        OneBitContext f(0);
        std::vector<uint16_t> matrix(64, 64);
        // 64 and 65 both lie in the low-byte range with offset +20, so parity changes without
        // moving the dot decision.
        matrix[kColumn] = c.odd ? 65 : 64;
        f.SetMatrix(64, 1, matrix);
        // The extreme thresholds force or forbid the dot whatever the level, so level and dot can
        // be combined freely.
        f.SetAllThresholds(c.dot ? -1000 : 1000);
        Row row{{uint8_t(c.level)}};
        ASSERT_EQ(Screen(f, row, 1, kColumn, 0, 0, c.kernel), 0u);
        EXPECT_EQ(row.output[0], c.dot ? 0x80 : 0x00);
        // The row starts with no error, so v is the level itself. A dot takes off the dotValue of
        // 255: level 201 leaves -54 with a dot and 201 without.
        const int32_t e = c.dot ? c.level - 255 : c.level;
        EXPECT_EQ(f.ErrorRow(0), ExpectedRow(*c.filter, f.ctx.maxPixels, kColumn, e))
            << c.name << " level " << c.level << (c.dot ? " dot" : " no dot")
            << (c.odd ? " odd" : " even");
    }
}

TEST(MonoKernel, RefusalsComeInTheirOrderAndChangeNothing) {
    struct Case {
        uint32_t option;
        uint32_t firstColumn;
        uint32_t pixelCount;
        uint32_t rowCount;
        uint32_t dotOffset;
        TkStatus expected;
    };
    // The first three cases break several rules at once and show which is tested first: option,
    // then column range, then the 520 check. 0xFFFFFFF0 + 32 would wrap to 16 in 32 bits and must
    // still be refused. Columns 60 to 63 just fit.
    const Case cases[] = {
        {1, 60, 10, 0, 9, 523},         {0, 60, 10, 0, 9, 518},   {0, 0, 10, 0, 9, 520},
        {0, 0, 65, 1, 0, 518},          {0, 0xFFFFFFF0u, 32, 1, 0, 518},
        {0, 60, 4, 1, 0, 0},
    };
    for (const Case &c : cases) {
        OneBitContext f(0);
        f.ctx.lastRow = 3;
        f.ctx.lastRowEnd = 40;
        f.Error(0, 61) = 777;
        std::vector<uint8_t> input(16, 100), output(16, 0xEE);
        const TkStatus status = tk::MonoKernel(&f.ctx, input.data(), output.data(), 0, c.dotOffset,
                                               c.pixelCount, c.firstColumn, c.rowCount, 9, 0, c.option);
        EXPECT_EQ(status, c.expected) << "option " << c.option << " first " << c.firstColumn;
        // A successful call leaves lastRowEnd alone too.
        EXPECT_EQ(f.ctx.lastRowEnd, 40u);
        if (status != 0) {
            EXPECT_EQ(f.ctx.lastRow, 3u);
            EXPECT_EQ(f.Error(0, 61), 777);
            EXPECT_EQ(output, std::vector<uint8_t>(16, 0xEE));
        } else {
            EXPECT_EQ(f.ctx.lastRow, 9u);
        }
    }
}

// Row 0 is followed by row 9: the error standing in the row is used, and
// cells outside the screened span keep theirs.
TEST(MonoKernel, ErrorRowIsNeverCleared) {
    OneBitContext f(0);
    // Cells hold error in units of 1/32, so this one adds 200 to the level.
    f.Error(0, 3) = 32 * 200;
    f.Error(0, 40) = 12345;
    f.Error(0, 50) = -999;
    f.ctx.lastRowEnd = 777;
    Row row{{50}};
    ASSERT_EQ(Screen(f, row, 1, 3, 0, 9), 0u);
    EXPECT_EQ(row.output[0], 0x80);  // 200 + 50 reaches 128 + 20
    EXPECT_EQ(f.ctx.lastRow, 9u);
    EXPECT_EQ(f.ctx.lastRowEnd, 777u);
    EXPECT_EQ(f.Error(0, 40), 12345);
    EXPECT_EQ(f.Error(0, 50), -999);

    // The control: without the stored error, level 50 stays below 148, so the dot above came from
    // the error row.
    OneBitContext fresh(0);
    Row same{{50}};
    ASSERT_EQ(Screen(fresh, same, 1, 3, 0, 9), 0u);
    EXPECT_EQ(same.output[0], 0x00);
}

// A level of 0 zeroes its cell and the carry, whatever they held.
TEST(MonoKernel, LevelZeroClearsCellAndCarry) {
    OneBitContext f(0);
    for (int c = 0; c < 4; ++c) f.Error(0, c) = 32 * 50;
    f.SetAllThresholds(1000);
    f.Thresholds()[200] = -1000;
    // T1 drops to 150 so that level 200 lies above it and pixel 0 takes D1; under the default
    // limit of 200 it would not.
    f.SetTuning(150, 100, 60, 20);
    Row row{{200, 0, 10}};
    ASSERT_EQ(Screen(f, row, 3), 0u);
    EXPECT_EQ(row.output[0], 0x80);
    // Pixel 0: v = 50 + 200, e = -5 through D1 (4e reaches column 2 and
    // would be carried).  Column 1 is zeroed and then only receives 8 * 59
    // from pixel 2: (1600 - 20) >> 5 = 49, v = 59, N1 leaves 8 * 59 and no
    // carry at column 2.
    EXPECT_EQ(f.Error(0, 1), 8 * 59);
    EXPECT_EQ(f.Error(0, 2), 8 * 59);
}

}  // namespace
}  // namespace tktest
