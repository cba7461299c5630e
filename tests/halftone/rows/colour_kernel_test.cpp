// One-bit seven-ink colour kernel on a hand-filled context.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "halftone/rows/colour_kernel.h"
#include "halftone/rows/one_bit_fixture.h"
#include "halftone/rows/one_bit_footprint.h"

namespace tktest {
namespace {

using Pixel = std::array<uint8_t, 3>;
constexpr Pixel kWhite = {255, 255, 255};
constexpr uint32_t kStride = 4;
// Ink amount j is printed in plane kPlaneOfInk[j].
constexpr uint32_t kPlaneOfInk[7] = {0, 4, 1, 5, 2, 3, 6};

struct ColourRow {
    std::vector<Pixel> pixels;
    std::vector<uint8_t> planes = std::vector<uint8_t>(7 * kStride, 0);

    uint8_t PlaneByte(uint32_t plane, uint32_t i = 0) const { return planes[plane * kStride + i]; }
};

TkStatus Screen(OneBitContext &f, ColourRow &row, uint32_t firstColumn = 0, uint32_t dotOffset = 0,
                uint32_t rowIndex = 0) {
    std::vector<uint8_t> colour;
    for (const Pixel &p : row.pixels) colour.insert(colour.end(), p.begin(), p.end());
    colour.resize(colour.size() + 8, 0);
    const std::vector<uint8_t> selectors(row.pixels.size() + 8, 1);
    return tk::ColourKernel(&f.ctx, colour.data(), selectors.data(), row.planes.data(), kStride,
                            dotOffset, uint32_t(row.pixels.size()), firstColumn, rowIndex);
}

// A colour pixel in grid cell (i0, i1, i2) with the context's default level map.
Pixel Cell(uint8_t i0, uint8_t i1, uint8_t i2) {
    return {uint8_t(8 * i0), uint8_t(8 * i1), uint8_t(8 * i2)};
}

void SetAmounts(OneBitContext &f, int table, uint32_t i0, uint32_t i1, uint32_t i2,
                const std::array<uint8_t, 7> &a) {
    uint8_t *e = f.Entry(table, i2, i1, i0);
    for (int k = 0; k < 7; ++k) e[k] = a[k];
}

// Probes without dots: thresholds out of reach and T1 = 255, so on a fresh
// column the ink amount a in use leaves 8a in its cell (N1).
void NoDots(OneBitContext &f) {
    f.SetAllThresholds(32767);
    f.SetTuning(255, 255, 0, 0);
}

// Pixel P at column 0, white pixels at 1 to 3, pixel Q at column 4: the
// white pixels leave the remembered cell alone, so Q is smoothed with P.
struct SmoothingCase {
    Pixel p, q;
    bool qOdd;
    uint8_t expected;  // a0 to a5 in use at Q
    const char *what;
};

TEST(ColourKernel, NeighbouringCellsAreSmoothedExceptA6) {
    const SmoothingCase cases[] = {
        {Cell(5, 7, 9), Cell(6, 7, 8), false, 12, "neighbours, m even"},
        {Cell(5, 7, 9), Cell(6, 7, 8), true, 11, "neighbours, m odd"},
        {Cell(5, 7, 9), Cell(7, 7, 9), false, 10, "two apart"},
        {Cell(5, 7, 9), Cell(5, 5, 9), true, 10, "two apart on the second axis"},
    };
    for (const SmoothingCase &c : cases) {
        OneBitContext f(4);
        NoDots(f);
        std::vector<uint16_t> matrix(32, 64);
        matrix[4] = c.qOdd ? 65 : 64;
        f.SetMatrix(32, 1, matrix);
        SetAmounts(f, 0, c.p[0] / 8, c.p[1] / 8, c.p[2] / 8, {13, 13, 13, 13, 13, 13, 13});
        SetAmounts(f, 0, c.q[0] / 8, c.q[1] / 8, c.q[2] / 8, {10, 10, 10, 10, 10, 10, 10});
        ColourRow row{{c.p, kWhite, kWhite, kWhite, c.q}};
        ASSERT_EQ(Screen(f, row), 0u);
        for (uint32_t k = 0; k < 6; ++k)
            EXPECT_EQ(f.Error(k, 4), 8 * c.expected) << c.what << ", ink " << k;
        EXPECT_EQ(f.Error(6, 4), 8 * 10) << c.what << ", a6";
    }
}

// The first pixel of a call is never smoothed, even in the cell next to the
// one remembered at the start.
TEST(ColourKernel, FirstPixelIsNotSmoothed) {
    OneBitContext f(4);
    NoDots(f);
    SetAmounts(f, 0, 31, 0, 0, {40, 40, 40, 40, 40, 40, 40});
    ColourRow row{{Cell(31, 0, 0)}};
    ASSERT_EQ(Screen(f, row), 0u);
    for (uint32_t k = 0; k < 7; ++k) EXPECT_EQ(f.Error(k, 0), 8 * 40);
}

// A grid coordinate is rounded up when the lower point's weight is at most
// m2 = (m >> s) & 0xFE, m being the matrix value 24 columns on.
TEST(ColourKernel, GridCoordinateRoundsUpWhenWeightAtMostM2) {
    struct Case {
        uint32_t width, height;
        uint16_t m;
        uint8_t weight;
        bool up;
    };
    const Case cases[] = {
        {32, 1, 255, 255, false},  // a level on a grid point stays: m2 is at most 254
        {32, 1, 0xFFFF, 255, false},
        {32, 1, 255, 254, true},
        {32, 1, 0, 0, true},
        {32, 1, 99, 98, true},     // bit 0 of m is dropped
        {32, 1, 99, 99, false},
        {64, 64, 0x0650, 100, true},   // s = 4: m2 = 0x64
        {64, 64, 0x0650, 101, false},
        {256, 256, 0x6500, 100, true},  // s = 8
        {256, 256, 0x6500, 101, false},
    };
    for (const Case &c : cases) {
        OneBitContext f(4);
        NoDots(f);
        std::vector<uint16_t> matrix(size_t{c.width} * c.height, 64);
        matrix[24] = c.m;
        f.SetMatrix(c.width, c.height, matrix);
        f.SetLevel(77, 9, c.weight);
        for (uint32_t i0 = 8; i0 < 11; ++i0) SetAmounts(f, 0, i0, 0, 0, {uint8_t(i0), 0, 0, 0, 0, 0, uint8_t(i0)});
        ColourRow row{{{77, 0, 0}}};
        ASSERT_EQ(Screen(f, row), 0u);
        const int expected = c.up ? 10 : 9;
        EXPECT_EQ(f.Error(0, 0), 8 * expected) << c.width << "x" << c.height << " m " << c.m
                                               << " weight " << int(c.weight);
    }
}

// Threshold of each ink: thr(a) + o2, + o2, - o2, - o2, + o1, - o1, + o1,
// with o1 = +24 (m = 2) and o2 = -20 (m2 = 200).  Amount 100 everywhere.
TEST(ColourKernel, EachInkMovesItsThresholdByItsOffset) {
    struct Case {
        int16_t threshold;
        std::array<bool, 7> dot;
    };
    const Case cases[] = {
        {120, {true, true, false, false, false, true, false}},
        {80, {true, true, true, true, false, true, false}},
        {76, {true, true, true, true, true, true, true}},
        {124, {false, false, false, false, false, true, false}},
        {125, {false, false, false, false, false, false, false}},
    };
    for (const Case &c : cases) {
        OneBitContext f(4);
        f.SetMatrixRow({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200});
        f.Thresholds()[100] = c.threshold;
        SetAmounts(f, 0, 0, 0, 0, {100, 100, 100, 100, 100, 100, 100});
        ColourRow row{{{0, 0, 0}}};
        ASSERT_EQ(Screen(f, row), 0u);
        for (uint32_t k = 0; k < 7; ++k)
            EXPECT_EQ(row.PlaneByte(kPlaneOfInk[k]), c.dot[k] ? 0x80 : 0x00)
                << "threshold " << c.threshold << " ink " << k;
    }
}

// Ink k dots only at pixel k; dotOffset 3 keeps the top three bits of the
// first byte of every plane and the dots run on into the second byte.
TEST(ColourKernel, SevenPlanesWithDotOffsetThree) {
    OneBitContext f(4);
    f.SetAllThresholds(32767);
    f.Thresholds()[200] = -32768;
    ColourRow row;
    for (uint8_t k = 0; k < 7; ++k) {
        std::array<uint8_t, 7> a{};
        a[k] = 200;
        SetAmounts(f, 0, 2u * k, 0, 0, a);
        row.pixels.push_back(Cell(uint8_t(2 * k), 0, 0));
    }
    for (uint32_t p = 0; p < 7; ++p) {
        row.planes[p * kStride] = uint8_t(0x20 * p + 0x1F);
        row.planes[p * kStride + 1] = 0xFF;
        row.planes[p * kStride + 2] = 0x5A;
    }
    ASSERT_EQ(Screen(f, row, 0, 3), 0u);
    for (uint32_t k = 0; k < 7; ++k) {
        const uint32_t p = kPlaneOfInk[k];
        const uint8_t first = uint8_t((0x20 * p + 0x1F) & 0xE0);
        const uint8_t expected0 = uint8_t(first | (k < 5 ? 0x10 >> k : 0));
        const uint8_t expected1 = uint8_t(k >= 5 ? 0x80 >> (k - 5) : 0);
        EXPECT_EQ(row.PlaneByte(p, 0), expected0) << "plane " << p;
        EXPECT_EQ(row.PlaneByte(p, 1), expected1) << "plane " << p;
        EXPECT_EQ(row.PlaneByte(p, 2), 0x5A) << "plane " << p;
    }
}

// A white pixel mid-row: no dot in any plane, its cells and the carries
// zeroed, so only the next pixels' errors reach its column afterwards.
TEST(ColourKernel, WhitePixelMidRowClearsItsColumn) {
    OneBitContext f(4);
    f.SetAllThresholds(-32768);
    f.SetTuning(50, 20, 0, 0);
    SetAmounts(f, 0, 1, 1, 1, {100, 100, 100, 100, 100, 100, 100});
    const Pixel p = Cell(1, 1, 1);
    ColourRow row{{p, p, kWhite, p, p}};
    ASSERT_EQ(Screen(f, row), 0u);
    // D1 throughout: e0 = -155, e1 = -194; white; e3 = -179, e4 = -200.
    // Column 2 then holds 4 e3 + 4 e4, column 3 holds 8 e3 + 4 e4 (no carry).
    for (uint32_t k = 0; k < 7; ++k) {
        EXPECT_EQ(row.PlaneByte(kPlaneOfInk[k]), 0b1101'1000) << "ink " << k;
        EXPECT_EQ(f.Error(k, 2), 4 * -179 + 4 * -200) << "ink " << k;
        EXPECT_EQ(f.Error(k, 3), 8 * -179 + 4 * -200) << "ink " << k;
    }
}

// One pixel at column 32: the filter by the band of the amount, dot or not.
TEST(ColourKernel, FilterByBandOfAmount) {
    struct Case {
        uint8_t amount;
        bool dot;
        bool odd;
        const Footprint *filter;
    };
    const Case cases[] = {
        {201, true, false, &kD1},  {201, false, true, &kD1},  {200, false, false, &kN1},
        {151, true, false, &kD2Even}, {151, true, true, &kD2Odd}, {150, true, false, &kD3},
        {3, true, true, &kD3},     {0, false, false, &kN1},
    };
    constexpr uint32_t kColumn = 32;
    for (const Case &c : cases) {
        OneBitContext f(4);
        f.SetTuning(200, 150, 0, 0);
        f.SetAllThresholds(c.dot ? -32768 : 32767);
        std::vector<uint16_t> matrix(64, 64);
        matrix[kColumn] = c.odd ? 65 : 64;
        f.SetMatrix(64, 1, matrix);
        SetAmounts(f, 0, 3, 0, 0, {c.amount, c.amount, c.amount, c.amount, c.amount, c.amount, c.amount});
        ColourRow row{{Cell(3, 0, 0)}};
        ASSERT_EQ(Screen(f, row, kColumn), 0u);
        const int32_t e = c.dot ? c.amount - 255 : c.amount;
        for (uint32_t k = 0; k < 7; ++k)
            EXPECT_EQ(f.ErrorRow(k), ExpectedRow(*c.filter, f.ctx.maxPixels, kColumn, e))
                << "amount " << int(c.amount) << (c.dot ? " dot" : " no dot") << " ink " << k;
    }
}

// The selector byte 1 takes the first table, any other value the second;
// with xExpand 1 each pixel and its selector serve two dots.  Plane 6
// shows a6: 10 in the first table (no dot), 20 in the second (dot).
TEST(ColourKernel, SelectorChoosesTableAndRepeatsWithPixel) {
    OneBitContext f(4);
    f.SetAllThresholds(32767);
    f.Thresholds()[20] = -32768;
    f.UseTwoTables();
    f.ctx.xExpand = 1;
    SetAmounts(f, 0, 0, 0, 0, {10, 10, 10, 10, 10, 10, 10});
    SetAmounts(f, 1, 0, 0, 0, {20, 20, 20, 20, 20, 20, 20});
    const std::vector<uint8_t> colour(12, 0);
    const std::vector<uint8_t> selectors = {1, 2, 0, 1};
    std::vector<uint8_t> planes(7 * kStride, 0);
    ASSERT_EQ(tk::ColourKernel(&f.ctx, colour.data(), selectors.data(), planes.data(), kStride, 0, 8,
                               0, 0),
              0u);
    EXPECT_EQ(planes[6 * kStride], 0b0011'1100);
}

TEST(ColourKernel, RangeBeyondRowIsRefusedUnchanged) {
    OneBitContext f(4);
    f.ctx.lastRow = 4;
    f.ctx.lastRowEnd = 10;
    f.Error(3, 63) = 5;
    ColourRow row{std::vector<Pixel>(2, Pixel{0, 0, 0})};
    row.planes.assign(row.planes.size(), 0xEE);
    EXPECT_EQ(Screen(f, row, 63), 518u);
    EXPECT_EQ(f.ctx.lastRow, 4u);
    EXPECT_EQ(f.ctx.lastRowEnd, 10u);
    EXPECT_EQ(f.Error(3, 63), 5);
    EXPECT_EQ(row.planes, std::vector<uint8_t>(7 * kStride, 0xEE));
    ColourRow fits{{Pixel{0, 0, 0}}};
    EXPECT_EQ(Screen(f, fits, 63, 0, 5), 0u);
    EXPECT_EQ(f.ctx.lastRow, 5u);
    EXPECT_EQ(f.ctx.lastRowEnd, 64u);
}

// A skipped row clears all seven error rows before the row is screened.
TEST(ColourKernel, SkippedRowClearsAllSevenErrorRows) {
    OneBitContext f(4);
    NoDots(f);
    for (uint32_t k = 0; k < 7; ++k) {
        f.Error(k, 10) = 1000 + int(k);
        f.Error(k, 50) = 2000 + int(k);
    }
    f.ctx.lastRow = 3;
    f.ctx.lastRowEnd = 64;
    ColourRow row{{kWhite}};
    ASSERT_EQ(Screen(f, row, 0, 0, 5), 0u);
    for (uint32_t k = 0; k < 7; ++k) {
        EXPECT_EQ(f.Error(k, 10), 0);
        EXPECT_EQ(f.Error(k, 50), 0);
    }
}

}  // namespace
}  // namespace tktest
