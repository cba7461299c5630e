// The screening units of the three band kernels, one pair at a time.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <utility>
#include <vector>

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

// ---- one pair, no error coming in: the exact dots and error cells ------------------------

struct ProbeCase {
    const char *name;
    tk::BandUnitsFn fn;
    uint32_t activity;
    int unit;
    int column;  // the unit's density column
    int32_t S;
    uint32_t dots;
    std::vector<std::pair<int, int32_t>> cells;  // E[x + k] that are not 0 afterwards
};

// Thresholds far below every value, pool 1.  A single dot leaves r = S -
// 1020, h = r >> 4, e = r >> 3 (f = r >> 5 on the 2880 grid).  Square grid
// (regime 4): h at -5, +4, +6, e at -3 and -1; S <= 32 adds h at -7 and +8,
// S <= 16 adds h >> 1 at -9 and +10.  Double grid: wide (h at -7, -3, +6,
// +8; e at -5, -1, +4) for a last unit below 81, narrow from 81 on.  2880
// grid: S = 272 is still one dot, on B, spread h at -3, e - f at -1, h + e - f
// at +4, e at +6; S = 276 is a medium block whose pixel pass sets all four,
// and leaves c >> 2 = -1546 >> 2 = -387 of C's error at -1.
const ProbeCase kProbes[] = {
    {"Square12", tk::BandUnitsSquare, 0x10, kFirstInk0, 1, 12, tk::kDotD,
     {{-9, -32}, {-7, -63}, {-5, -63}, {-3, -126}, {-1, -126}, {4, -63}, {6, -63}, {8, -63}, {10, -32}}},
    {"Square16", tk::BandUnitsSquare, 0x10, kFirstInk0, 1, 16, tk::kDotD,
     {{-9, -32}, {-7, -63}, {-5, -63}, {-3, -126}, {-1, -126}, {4, -63}, {6, -63}, {8, -63}, {10, -32}}},
    {"Square20", tk::BandUnitsSquare, 0x10, kFirstInk0, 1, 20, tk::kDotD,
     {{-7, -63}, {-5, -63}, {-3, -125}, {-1, -125}, {4, -63}, {6, -63}, {8, -63}}},
    {"Square32", tk::BandUnitsSquare, 0x10, kFirstInk0, 1, 32, tk::kDotD,
     {{-7, -62}, {-5, -62}, {-3, -124}, {-1, -124}, {4, -62}, {6, -62}, {8, -62}}},
    {"Square36", tk::BandUnitsSquare, 0x10, kFirstInk0, 1, 36, tk::kDotD,
     {{-5, -62}, {-3, -123}, {-1, -123}, {4, -62}, {6, -62}}},
    {"Square96", tk::BandUnitsSquare, 0x10, kFirstInk0, 1, 96, tk::kDotD,
     {{-5, -58}, {-3, -116}, {-1, -116}, {4, -58}, {6, -58}}},
    {"DoubleLast80", tk::BandUnitsDouble, 0x40, kLastInk0, 0, 80, tk::kDotD,
     {{-7, -59}, {-5, -118}, {-3, -59}, {-1, -118}, {4, -118}, {6, -59}, {8, -59}}},
    {"DoubleLast84", tk::BandUnitsDouble, 0x40, kLastInk0, 0, 84, tk::kDotD,
     {{-5, -59}, {-3, -117}, {-1, -117}, {4, -59}, {6, -59}}},
    {"Wide272", tk::BandUnits2880, 0x800, kFirstInk0, 1, 272, tk::kDotB, {{-3, -47}, {-1, -70}, {4, -117}, {6, -94}}},
    {"Wide276", tk::BandUnits2880, 0x800, kFirstInk0, 1, 276, tk::kDotAll, {{-1, -387}}},
};

class PairProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(PairProbe, SetsAndSpreadsExactly) {
    const ProbeCase &c = GetParam();
    UnitProbe probe;
    probe.Start(c.activity);
    probe.SetThresholds(-2000);
    int16_t d[4];
    SplitDensity(c.S, d);
    probe.SetDensities(c.unit, c.column, d);
    probe.SetPool(c.unit, 1);
    probe.Run(c.fn);
    EXPECT_EQ(probe.units.unit[c.unit].dots, c.dots);
    std::vector<std::pair<int, int32_t>> cells;
    for (int k = -20; k <= 20; ++k)
        if (probe.E(c.unit, k) != 0) cells.emplace_back(k, probe.E(c.unit, k));
    EXPECT_EQ(cells, c.cells);
}

INSTANTIATE_TEST_SUITE_P(Band, PairProbe, ::testing::ValuesIn(kProbes),
                         [](const ::testing::TestParamInfo<ProbeCase> &info) { return std::string(info.param.name); });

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
