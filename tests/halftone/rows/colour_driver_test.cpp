// Mode-8 colour driver: refused pair, selector rows and the row loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "halftone/rows/colour_kernel.h"
#include "halftone/rows/one_bit_fixture.h"

namespace tktest {
namespace {

constexpr uint32_t kPixels = 24;
// Each output row holds seven planes back to back, kStride bytes apiece, so its buffer is 7 * 4 =
// 28 bytes.
constexpr uint32_t kStride = 4;

// Tables whose amounts differ by cell and table, and a matrix with both
// parities and all four offsets.
void Prepare(OneBitContext &f, uint32_t x, uint32_t y) {
    f.ctx.xResolution = x;
    f.ctx.yResolution = y;
    // Each cell has 8 entries, and i / 8 is the cell number. Entry 8 gets 56 + 13 = 69 in table 0
    // and 170 in table 1, so a read from the wrong table changes the amount.
    for (uint32_t t = 0; t < 2; ++t)
        for (uint32_t i = 0; i < kGrid * kGrid * kGrid * 8; ++i)
            f.Table(int(t))[i] = uint8_t((i * 7 + t * 101 + i / 8 * 13) % 256);
    std::vector<uint16_t> matrix(32 * 2);
    // 2053 leaves 1 when divided by 4, so the low two bits run 0, 1, 2, 3 along the matrix; the
    // wrap at 65536 (first at i = 32, giving 160) keeps that cycle.
    for (size_t i = 0; i < matrix.size(); ++i) matrix[i] = uint16_t(i * 2053 % 65536);
    f.SetMatrix(32, 2, matrix);
    // Half slope around 128: the thresholds run from 64 at k = 0 to 191 at k = 255.
    for (int k = 0; k < 256; ++k) f.Thresholds()[k] = int16_t(128 + (k - 128) / 2);
    f.SetTuning(180, 60, 0, 0);
}

// 29 shares no factor with 250, so the 72 bytes of a row are all different, and none exceeds 249.
std::vector<uint8_t> ColourRamp(uint32_t seed) {
    std::vector<uint8_t> row(3 * kPixels);
    for (uint32_t i = 0; i < row.size(); ++i) row[i] = uint8_t((i * 29 + seed * 53) % 250);
    return row;
}

TEST(ColourRowDriver, RefusesTwoEightEightyBySevenTwenty) {
    for (uint32_t rowCount : {0u, 1u}) {
        OneBitContext f(4);
        Prepare(f, 2880, 720);
        const std::vector<uint8_t> input = ColourRamp(1);
        std::vector<uint8_t> planes(7 * kStride, 0xEE);
        const uint8_t *in[] = {input.data()};
        uint8_t *out[] = {planes.data()};
        // A row count of 0 gives 512 as well, so the refusal does not depend on there being a row
        // to screen. The 0xEE fill shows that no plane byte was written.
        EXPECT_EQ(tk::ColourRowDriver(&f.ctx, {in, out, kStride, 0, kPixels, 0, rowCount, 0, 0, 0}), 512u);
        EXPECT_EQ(planes, std::vector<uint8_t>(7 * kStride, 0xEE));
    }
}

// With one table the row of ones stands in for the selector, and no entry
// beyond the colour rows is read; 1440 x 720 screens like 720 x 720.
TEST(ColourRowDriver, OneTableUsesRowOfOnes) {
    for (uint32_t x : {720u, 1440u}) {
        // Screening changes the error rows, so the driver and the reference kernel calls each need
        // a context of their own, prepared alike.
        OneBitContext f(4), g(4);
        Prepare(f, x, 720);
        Prepare(g, 720, 720);
        const std::vector<uint8_t> r0 = ColourRamp(1), r1 = ColourRamp(2);
        std::vector<uint8_t> a0(7 * kStride, 0), a1(7 * kStride, 0), b0(7 * kStride, 0),
            b1(7 * kStride, 0);
        const uint8_t *in[] = {r0.data(), r1.data()};
        uint8_t *out[] = {a0.data(), a1.data()};
        // The array holds just the two colour rows, so in[2] must not be touched. The start row 6
        // becomes rows 6 and 7 in the kernel calls below.
        ASSERT_EQ(tk::ColourRowDriver(&f.ctx, {in, out, kStride, 1, kPixels, 3, 2, 6, 0, 9}), 0u);
        ASSERT_EQ(tk::ColourKernel(&g.ctx, r0.data(), g.ctx.onesRow, b0.data(), kStride, 1, kPixels, 3, 6), 0u);
        ASSERT_EQ(tk::ColourKernel(&g.ctx, r1.data(), g.ctx.onesRow, b1.data(), kStride, 1, kPixels, 3, 7), 0u);
        EXPECT_EQ(a0, b0);
        EXPECT_EQ(a1, b1);
        EXPECT_EQ(f.ctx.lastRow, 7u);
        // Equal dots are not enough: the error left behind must match too, or later rows could
        // differ.
        for (uint32_t k = 0; k < 7; ++k) EXPECT_EQ(f.ErrorRow(k), g.ErrorRow(k));
    }
}

TEST(ColourRowDriver, TwoTablesTakeSelectorRowsAfterTheColourRows) {
    OneBitContext f(4), g(4);
    Prepare(f, 720, 720);
    Prepare(g, 720, 720);
    f.UseTwoTables();
    g.UseTwoTables();
    const std::vector<uint8_t> r0 = ColourRamp(3), r1 = ColourRamp(4);
    std::vector<uint8_t> s0(kPixels), s1(kPixels);
    for (uint32_t i = 0; i < kPixels; ++i) {
        s0[i] = uint8_t(i % 3);
        s1[i] = uint8_t((i / 2) % 2);
    }
    std::vector<uint8_t> a0(7 * kStride, 0), a1(7 * kStride, 0), b0(7 * kStride, 0),
        b1(7 * kStride, 0);
    // Row r finds its selector at in[rowCount + r], here in[2] and in[3].
    const uint8_t *in[] = {r0.data(), r1.data(), s0.data(), s1.data()};
    uint8_t *out[] = {a0.data(), a1.data()};
    ASSERT_EQ(tk::ColourRowDriver(&f.ctx, {in, out, kStride, 0, kPixels, 0, 2, 0, 0, 0}), 0u);
    ASSERT_EQ(tk::ColourKernel(&g.ctx, r0.data(), s0.data(), b0.data(), kStride, 0, kPixels, 0, 0), 0u);
    ASSERT_EQ(tk::ColourKernel(&g.ctx, r1.data(), s1.data(), b1.data(), kStride, 0, kPixels, 0, 1), 0u);
    EXPECT_EQ(a0, b0);
    EXPECT_EQ(a1, b1);
    // The selectors matter for these rows.
    OneBitContext h(4);
    Prepare(h, 720, 720);
    h.UseTwoTables();
    std::vector<uint8_t> c0(7 * kStride, 0);
    // Same first row on a fresh context, with the selector as the only difference. Were the result
    // equal, the comparisons above could not tell whether the driver used the selectors.
    ASSERT_EQ(tk::ColourKernel(&h.ctx, r0.data(), h.ctx.onesRow, c0.data(), kStride, 0, kPixels, 0, 0), 0u);
    EXPECT_NE(a0, c0);
}

// Grid entries narrower than eight bytes would be read past the table.
TEST(ColourRowDriver, RefusesTablesWithNarrowEntries) {
    OneBitContext f(4);
    Prepare(f, 720, 720);
    // Only the second table is narrowed, and UseTwoTables is not called, yet the driver must still
    // refuse.
    f.ctx.lut[1].channels = 7;
    const std::vector<uint8_t> input = ColourRamp(1);
    std::vector<uint8_t> planes(7 * kStride, 0xEE);
    const uint8_t *in[] = {input.data()};
    uint8_t *out[] = {planes.data()};
    EXPECT_EQ(tk::ColourRowDriver(&f.ctx, {in, out, kStride, 0, kPixels, 0, 1, 0, 0, 0}), 513u);
    EXPECT_EQ(planes, std::vector<uint8_t>(7 * kStride, 0xEE));
}

}  // namespace
}  // namespace tktest
