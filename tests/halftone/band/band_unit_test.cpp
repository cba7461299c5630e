// The screening units of the three band kernels, one pair at a time.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "halftone/band/band_fixtures.h"

namespace {

using tktest::UnitProbe;

constexpr int kFirstInk0 = 0;  // unit 1: first unit of plane 0, cumulative column 1, draws the offset
constexpr int kLastInk0 = 1;   // unit 2: last unit of plane 0, column 0, follows unit 1
constexpr int kFirstInk1 = 2;  // unit 3: first unit of plane 4, direct column 2, draws no offset

// Four single-column values adding up to S / 4, the remainder on A.
void SplitDensity(int32_t S, int16_t (&values)[4]) {
    const int32_t sum = S / 4;
    for (int p = 1; p < 4; ++p) values[p] = static_cast<int16_t>(sum / 4);
    values[0] = static_cast<int16_t>(sum - 3 * (sum / 4));
}

// ---- spread of the single dot (square grid, regime 4) ----------------------------------

struct SpreadCase {
    int32_t S;
    int reach;  // furthest column written on the left; the right reaches reach + 1
};

class SquareSpread : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(SquareSpread, ReachesFurtherTheLighterTheBlock) {
    const SpreadCase c = GetParam();
    UnitProbe probe;
    probe.Start(0x10);
    probe.SetThresholds(-2000);
    int16_t d[4];
    SplitDensity(c.S, d);
    probe.SetDensities(kFirstInk0, 1, d);
    probe.SetPool(kFirstInk0, 1);
    probe.Run(tk::BandUnitsSquare);

    EXPECT_EQ(probe.units.unit[kFirstInk0].dots, uint32_t{tk::kDotD});
    EXPECT_NE(probe.E(kFirstInk0, -c.reach), 0);
    EXPECT_NE(probe.E(kFirstInk0, c.reach + 1), 0);
    EXPECT_EQ(probe.E(kFirstInk0, -c.reach - 2), 0);
    EXPECT_EQ(probe.E(kFirstInk0, c.reach + 3), 0);
}

INSTANTIATE_TEST_SUITE_P(Band, SquareSpread,
                         ::testing::Values(SpreadCase{12, 9}, SpreadCase{16, 9}, SpreadCase{20, 7},
                                           SpreadCase{32, 7}, SpreadCase{36, 5}, SpreadCase{96, 5}),
                         [](const ::testing::TestParamInfo<SpreadCase> &info) {
                             return std::string("S").append(std::to_string(info.param.S));
                         });

// ---- regime bounds of the square and double grids ----------------------------------------

// The regime a first unit takes at density S, read from what it does.
int RegimeOfFirstUnit(tk::BandUnitsFn fn, uint32_t activity, int32_t S) {
    int16_t d[4];
    SplitDensity(S, d);
    {  // Low thresholds: one dot in regimes 4 and 5, more in the pixel pass.
        UnitProbe probe;
        probe.Start(activity);
        probe.SetThresholds(-2000);
        probe.SetDensities(kFirstInk0, 1, d);
        probe.SetPool(kFirstInk0, 1);
        probe.Run(fn);
        const tk::UnitState &u = probe.units.unit[kFirstInk0];
        if (std::popcount(u.dots) == 1) return u.carryBottom != 0 ? 4 : 5;
    }
    {  // High thresholds: only regime 6 settles the block without a pass.
        UnitProbe probe;
        probe.Start(activity);
        probe.SetThresholds(30000);
        probe.SetDensities(kFirstInk0, 1, d);
        probe.SetPool(kFirstInk0, 1);
        probe.Run(fn);
        if (probe.E(kFirstInk0, 3) != 0) return 6;
    }
    // A dot two pairs back raises A's threshold by the offset in regime 7 only.
    UnitProbe probe;
    probe.Start(activity);
    probe.SetThresholds(static_cast<int16_t>(4 * d[0] - 10));
    probe.SetDensities(kFirstInk0, 1, d);
    probe.SetPool(kFirstInk0, 1);
    probe.units.unit[kFirstInk0].history = 0x100;
    probe.Run(fn);
    return (probe.units.unit[kFirstInk0].dots & tk::kDotA) != 0 ? 9 : 7;
}

struct BoundCase {
    const char *grid;
    int32_t S;
    int regime;
};

class RegimeBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(RegimeBounds, DensityPicksTheRegime) {
    const BoundCase c = GetParam();
    const bool square = std::string(c.grid) == "square";
    EXPECT_EQ(RegimeOfFirstUnit(square ? tk::BandUnitsSquare : tk::BandUnitsDouble,
                                square ? 0x10 : 0x40, c.S),
              c.regime);
}

INSTANTIATE_TEST_SUITE_P(
    Band, RegimeBounds,
    ::testing::Values(BoundCase{"square", 96, 4}, BoundCase{"square", 100, 5},
                      BoundCase{"square", 192, 5}, BoundCase{"square", 196, 6},
                      BoundCase{"square", 320, 6}, BoundCase{"square", 324, 7},
                      BoundCase{"square", 576, 7}, BoundCase{"square", 580, 9},
                      BoundCase{"double", 128, 4}, BoundCase{"double", 132, 5},
                      BoundCase{"double", 208, 5}, BoundCase{"double", 212, 6},
                      BoundCase{"double", 448, 6}, BoundCase{"double", 452, 7},
                      BoundCase{"double", 768, 7}, BoundCase{"double", 772, 9}),
    [](const ::testing::TestParamInfo<BoundCase> &info) {
        return std::string(info.param.grid) + "S" + std::to_string(info.param.S);
    });

TEST(BandUnitDouble, LastUnitSpreadsRegimeFourWideBelow81) {
    for (const int32_t S : {80, 84}) {
        UnitProbe probe;
        probe.Start(0x40);
        probe.SetThresholds(-2000);
        int16_t d[4];
        SplitDensity(S, d);
        probe.SetDensities(kLastInk0, 0, d);
        probe.SetPool(kLastInk0, 1);
        probe.Run(tk::BandUnitsDouble);
        EXPECT_EQ(probe.units.unit[kLastInk0].dots, uint32_t{tk::kDotD}) << S;
        const bool wide = S < 81;
        EXPECT_EQ(probe.E(kLastInk0, -7) != 0, wide) << S;
        EXPECT_EQ(probe.E(kLastInk0, 8) != 0, wide) << S;
        EXPECT_NE(probe.E(kLastInk0, -5), 0) << S;
        EXPECT_NE(probe.E(kLastInk0, 6), 0) << S;
    }
}

TEST(BandUnitDouble, PoolBonusOfRegimeSixIsNotUsedAt1440) {
    for (const uint32_t xResolution : {1440u, 720u}) {
        UnitProbe probe;
        probe.Start(0x40);
        probe.SetXResolution(xResolution);
        probe.SetThresholds(60);
        const int16_t d[4] = {19, 19, 19, 18};  // S = 300, regime 6; A alone passes 60
        probe.SetDensities(kLastInk0, 0, d);
        probe.SetPool(kLastInk0, 1);
        probe.Run(tk::BandUnitsDouble);
        const bool dotOnA = (probe.units.unit[kLastInk0].dots & tk::kDotA) != 0;
        EXPECT_EQ(dotOnA, xResolution == 1440) << xResolution;
    }
}

// ---- the 2880 grid ----------------------------------------------------------------------

TEST(BandUnit2880, LightRegimeEndsAt272) {
    for (const int32_t S : {272, 276}) {
        UnitProbe probe;
        probe.Start(0x800);
        probe.SetThresholds(-2000);
        int16_t d[4];
        SplitDensity(S, d);
        probe.SetDensities(kFirstInk0, 1, d);
        probe.SetPool(kFirstInk0, 1);
        probe.Run(tk::BandUnits2880);
        const uint32_t dots = probe.units.unit[kFirstInk0].dots;
        if (S == 272)
            EXPECT_EQ(dots, uint32_t{tk::kDotB});
        else
            EXPECT_GT(std::popcount(dots), 1);
    }
}

struct DenseCase {
    int32_t S;
    uint32_t poolLow;  // pool & 15 at the unit's step
    bool dense;
};

class WideBound : public ::testing::TestWithParam<DenseCase> {};

TEST_P(WideBound, RandomBoundSeparatesMediumFromDense) {
    const DenseCase c = GetParam();
    UnitProbe probe;
    probe.Start(0x800);
    int16_t d[4];
    SplitDensity(c.S, d);
    for (int p = 0; p < 4; ++p) probe.SetPixel(kFirstInk1, p, 0, 0, d[p]);
    // A dot two pairs back lies inside the medium masks and outside the dense ones.
    probe.SetThresholds(static_cast<int16_t>(4 * d[0] - 10));
    probe.units.unit[kFirstInk1].history = 0x100;
    probe.SetPool(kFirstInk1, 0x10 | c.poolLow);
    probe.Run(tk::BandUnits2880);
    const bool dotOnA = (probe.units.unit[kFirstInk1].dots & tk::kDotA) != 0;
    EXPECT_EQ(dotOnA, c.dense);
}

INSTANTIATE_TEST_SUITE_P(Band, WideBound,
                         ::testing::Values(DenseCase{276, 0, false}, DenseCase{276, 15, false},
                                           DenseCase{336, 0, false}, DenseCase{336, 15, false},
                                           DenseCase{340, 0, true}, DenseCase{400, 0, true},
                                           DenseCase{400, 15, false}, DenseCase{576, 15, false},
                                           DenseCase{580, 15, true}, DenseCase{580, 0, true}),
                         [](const ::testing::TestParamInfo<DenseCase> &info) {
                             return std::string("S")
                                 .append(std::to_string(info.param.S))
                                 .append("Pool")
                                 .append(std::to_string(info.param.poolLow));
                         });

struct FullCase {
    const char *grid;
    tk::BandUnitsFn fn;
    uint32_t activity;
    int32_t carryTop;  // what the grid's pass-down hands to the next pair of 160
};

class FullBlock : public ::testing::TestWithParam<FullCase> {};

// S = 4080: all four dots without a test, the incoming error passed down.
TEST_P(FullBlock, SetsAllFourDotsWithoutATest) {
    const FullCase c = GetParam();
    UnitProbe probe;
    probe.Start(c.activity);
    probe.SetThresholds(30000);
    const int16_t full[4] = {255, 255, 255, 255};
    probe.SetDensities(kFirstInk0, 1, full);
    probe.SetPool(kFirstInk0, 1);
    probe.E(kFirstInk0, 0) = 160;
    probe.units.unit[kFirstInk0].history = 0x5;
    probe.Run(c.fn);
    const tk::UnitState &u = probe.units.unit[kFirstInk0];
    EXPECT_EQ(u.dots, uint32_t{tk::kDotAll});
    EXPECT_EQ(u.history, 0x5u);
    EXPECT_EQ(u.carryTop.raw(), c.carryTop);
}

INSTANTIATE_TEST_SUITE_P(
    Band, FullBlock,
    ::testing::Values(FullCase{"Square", tk::BandUnitsSquare, 0x10, 40},  // Down: 160 >> 2
                      FullCase{"Double", tk::BandUnitsDouble, 0x40, 60},  // Down2: 40 + 20
                      FullCase{"Wide2880", tk::BandUnits2880, 0x800, 20}), // DownF: 160 >> 3
    [](const ::testing::TestParamInfo<FullCase> &info) { return std::string(info.param.grid); });

class DenseWindow : public ::testing::TestWithParam<int32_t> {};

// Last units between 2048 and 2881 take the square grid's dense pass, whose
// history masks reach back one pair only.
TEST_P(DenseWindow, LastUnitsTakeTheSquareDensePass) {
    const int32_t S = GetParam();
    UnitProbe probe;
    probe.Start(0x800);
    int16_t d[4];
    SplitDensity(S, d);
    probe.SetDensities(kLastInk0, 0, d);
    probe.SetThresholds(static_cast<int16_t>(4 * d[0] - 10));
    probe.units.unit[kLastInk0].history = 0x2;
    probe.SetPool(kLastInk0, 1);
    probe.Run(tk::BandUnits2880);
    const bool dotOnA = (probe.units.unit[kLastInk0].dots & tk::kDotA) != 0;
    EXPECT_EQ(dotOnA, S > 2048 && S < 2881) << S;
}

INSTANTIATE_TEST_SUITE_P(Band, DenseWindow, ::testing::Values(2048, 2052, 2880, 2884),
                         [](const ::testing::TestParamInfo<int32_t> &info) {
                             return std::string("S").append(std::to_string(info.param));
                         });

// ---- pass-down hands on the whole error ----------------------------------------------------

struct DownCase {
    const char *grid;
    int unit;
    int32_t S;       // 0: a white pair; > 0: a light pair without a dot
    int32_t error;   // the incoming error E[x]
};

class PassDown : public ::testing::TestWithParam<DownCase> {};

TEST_P(PassDown, ConservesTheIncomingError) {
    const DownCase c = GetParam();
    const std::string grid = c.grid;
    UnitProbe probe;
    probe.Start(grid == "square" ? 0x10 : grid == "double" ? 0x40 : 0x800);
    probe.SetThresholds(30000);
    if (c.S > 0) {
        int16_t d[4];
        SplitDensity(c.S, d);
        probe.SetDensities(c.unit, c.unit == kLastInk0 ? 0 : 1, d);
    }
    probe.SetPool(c.unit, 1);
    probe.E(c.unit, 0) = c.error;
    probe.Run(grid == "square"   ? tk::BandUnitsSquare
              : grid == "double" ? tk::BandUnitsDouble
                                 : tk::BandUnits2880);

    const tk::UnitState &u = probe.units.unit[c.unit];
    EXPECT_EQ(u.dots, 0u);
    int64_t total = int64_t{u.carryTop.raw()} + u.carryBottom.raw();
    for (const tk::Wrap32 p : u.pending) total += p.raw();
    for (int k = -20; k <= 20; ++k) total += probe.E(c.unit, k);
    total -= c.error;  // E[x] itself is left as it was
    EXPECT_EQ(total, int64_t{c.error} + c.S);
}

INSTANTIATE_TEST_SUITE_P(
    Band, PassDown,
    ::testing::Values(DownCase{"2880", kFirstInk0, 0, 16}, DownCase{"2880", kFirstInk0, 0, 4096},
                      DownCase{"2880", kFirstInk0, 0, -160}, DownCase{"2880", kLastInk0, 0, 16},
                      DownCase{"2880", kLastInk0, 0, 4096}, DownCase{"2880", kLastInk0, 0, -160},
                      DownCase{"2880", kFirstInk0, 16, 1008}, DownCase{"2880", kLastInk0, 48, 992},
                      DownCase{"square", kFirstInk0, 0, 1600}, DownCase{"square", kLastInk0, 32, 480},
                      DownCase{"double", kFirstInk0, 0, 1600},
                      DownCase{"double", kLastInk0, 32, 480}),
    [](const ::testing::TestParamInfo<DownCase> &info) {
        const DownCase &c = info.param;
        return std::string(c.grid) + (c.unit == kLastInk0 ? "Last" : "First") + "S" +
               std::to_string(c.S) + "E" + (c.error < 0 ? "m" : "") +
               std::to_string(c.error < 0 ? -c.error : c.error);
    });

}  // namespace
