// Tone curves, gamma, saturation and the table resample.
#include "colour/tone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "colour/grid_fixture.h"
#include "frame/memblock.h"

namespace {

using tk::AdjustRecord;

// Owns a built record for the length of a test.
struct BuiltAdjust {
    AdjustRecord *rec = nullptr;
    TkStatus status = 0;
    // The build result is kept for the test to check, so a refused build is an ordinary outcome
    // here and not a failure of the helper.
    explicit BuiltAdjust(const ColourParams &p) { status = tk::AdjustBuild(p, &rec); }
    // Also runs after a refused build, when rec is null, so AdjustFree has to accept null.
    ~BuiltAdjust() { tk::AdjustFree(rec); }
};

// Trial division by the primes found so far. That is enough, because a composite number has a
// prime factor smaller than itself, which is already in the list.
std::vector<uint32_t> FirstPrimes(size_t count) {
    std::vector<uint32_t> primes;
    for (uint32_t n = 2; primes.size() < count; ++n) {
        bool prime = true;
        for (uint32_t p : primes) prime = prime && n % p != 0;
        if (prime) primes.push_back(n);
    }
    return primes;
}

TEST(PrimeLog, LogTableHoldsRoundedLogsOfThePrimes) {
    const auto primes = FirstPrimes(tk::kLogPrimeCount);
    // 509 is the 97th prime, so this fixes the length of the log table and with it the range up to
    // 509 that the next test walks through.
    EXPECT_EQ(primes.back(), 509u);
    for (size_t k = 0; k < primes.size(); ++k) {
        // Entries are natural logarithms times 5000, rounded: 2 gives 3466 and 3 gives 5493.
        EXPECT_EQ(tk::LOG[k], static_cast<uint32_t>(std::lround(5000.0 * std::log(primes[k]))))
            << "prime " << primes[k];
    }
}

TEST(PrimeLog, SumsTheLogsOfThePrimeFactors) {
    const auto primes = FirstPrimes(tk::kLogPrimeCount);
    EXPECT_EQ(tk::PrimeLog(1), 0u);
    // Every n: its factorisation, found here by trial division over all primes.
    for (uint32_t n = 2; n <= 509; ++n) {
        uint32_t expected = 0;
        uint32_t rest = n;
        for (size_t k = 0; k < primes.size(); ++k) {
            // Divides repeatedly so that a repeated factor counts each time: 12 takes the entry of
            // 2 twice and that of 3 once, 12425 in all.
            while (rest % primes[k] == 0) {
                rest /= primes[k];
                // The sum must use the rounded table entries and not the logarithm of n. For 4 it
                // is 2 * 3466 = 6932, while 5000 times the logarithm of 4 rounds to 6931.
                expected += tk::LOG[k];
            }
        }
        EXPECT_EQ(tk::PrimeLog(n), expected) << "n = " << n;
    }
    EXPECT_EQ(tk::PrimeLog(12), 2 * 3466u + 5493u);
    EXPECT_EQ(tk::PrimeLog(509), 31162u);
    EXPECT_EQ(tk::PrimeLog(2 * 251), 3466u + tk::PrimeLog(251));
}

TEST(GammaLevel, FollowsThePowerCurve) {
    // Gamma is given in hundredths, so 150 is the exponent 1.5: 255 * (128 / 255)^1.5 is about
    // 90.7, which rounds to 91.
    EXPECT_EQ(tk::GammaLevel(128, 150), 91);
    for (int32_t gamma = 100; gamma <= 300; ++gamma) {
        EXPECT_EQ(tk::GammaLevel(0, gamma), 0);
        EXPECT_EQ(tk::GammaLevel(255, gamma), 255);
        for (int32_t x = 1; x < 255; ++x) {
            const int32_t level = tk::GammaLevel(x, gamma);
            // An exponent of 1 must return the level itself, without the tolerance allowed below.
            if (gamma == 100) {
                ASSERT_EQ(level, x);
                continue;
            }
            const auto nearest = static_cast<int32_t>(std::lround(255.0 * std::pow(x / 255.0, gamma / 100.0)));
            // The result may be the nearest level or one above it, never below. ASSERT stops at
            // the first miss, since the loops cover some fifty thousand pairs.
            ASSERT_TRUE(level == nearest || level == nearest + 1)
                << "x " << x << " gamma " << gamma << ": " << level << " vs " << nearest;
        }
    }
}

struct LevelCase {
    int32_t brightness;
    int32_t contrast;
    std::vector<std::pair<int, int32_t>> points;  // (i, L[i])
};

TEST(ToneLevels, BrightnessAndContrastPieces) {
    // The points sit on both sides of the joints between the straight pieces. At brightness 50 the
    // first piece doubles the level, so 63 gives 126; the next piece starts with 129 at 64 and
    // reaches 255 at 208. Contrast alone turns about 128, which keeps its value for both 50 and
    // -50.
    const LevelCase cases[] = {
        {50, 0, {{0, 0}, {10, 20}, {63, 126}, {64, 129}, {207, 254}, {208, 255}, {255, 255}}},
        {50, 50, {{64, 130}, {128, 253}}},
        {0, 50, {{64, 18}, {128, 128}}},
        {-50, 0, {{60, 3}, {192, 128}, {255, 254}}},
        {0, -50, {{0, 64}, {128, 128}, {255, 191}}},
    };
    for (const auto &c : cases) {
        int32_t L[tk::kCurveLevels];
        tk::ToneLevels(c.brightness, c.contrast, L);
        for (const auto &[i, v] : c.points) {
            EXPECT_EQ(L[i], v) << "brightness " << c.brightness << " contrast " << c.contrast << " i " << i;
        }
        // No curve may fall. Together with the upper bound checked here this also keeps L[0] at or
        // below 255.
        for (int i = 1; i < tk::kCurveLevels; ++i) {
            EXPECT_GE(L[i], L[i - 1]) << "brightness " << c.brightness << " contrast " << c.contrast;
            EXPECT_LE(L[i], 255);
        }
    }
    int32_t L[tk::kCurveLevels];
    tk::ToneLevels(50, 0, L);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(L[i], 2 * i);
    // Fixes where the flat end begins: 207 must still be below 255, and the table of cases has 208
    // reach it.
    for (int i = 0; i < 208; ++i) EXPECT_LT(L[i], 255) << i;
    // Both adjustments together rise with no step larger than the
    // steepest straight piece allows.
    tk::ToneLevels(50, 50, L);
    for (int i = 1; i < tk::kCurveLevels; ++i) EXPECT_LE(L[i] - L[i - 1], 8) << i;
}

TEST(AdjustBuild, NoAdjustmentGivesIdentityCurves) {
    const ColourParams p{};
    BuiltAdjust built(p);
    ASSERT_EQ(built.status, TK_OK);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(built.rec->curveR[i], i);
        EXPECT_EQ(built.rec->curveG[i], i);
        EXPECT_EQ(built.rec->curveB[i], i);
    }
    // Two pixels of four bytes. The colour starts at the second byte of each, and the leading
    // bytes 0 and 9 must come through as they are.
    uint8_t pixels[] = {0, 10, 20, 30, 9, 200, 100, 50};
    const std::vector<uint8_t> before(std::begin(pixels), std::end(pixels));
    tk::AdjustApply(*built.rec, 2, pixels);
    EXPECT_EQ(std::vector<uint8_t>(std::begin(pixels), std::end(pixels)), before);
}

TEST(AdjustBuild, OffsetsGoToTheirOwnCurve) {
    ColourParams p{};
    p.redOffset = 10;
    p.greenOffset = -20;
    p.blueOffset = 50;
    BuiltAdjust built(p);
    ASSERT_EQ(built.status, TK_OK);
    const AdjustRecord &r = *built.rec;
    // Offsets are added and the sum is held within 0 to 255: red 255 + 10 and blue 254 + 50 stop
    // at 255, green 0 - 20 stops at 0, and green 255 - 20 is 235. Three different offsets would
    // show up at once if two curves were swapped.
    EXPECT_EQ(r.curveR[0], 10);
    EXPECT_EQ(r.curveR[100], 110);
    EXPECT_EQ(r.curveR[255], 255);
    EXPECT_EQ(r.curveG[0], 0);
    EXPECT_EQ(r.curveG[100], 80);
    EXPECT_EQ(r.curveG[255], 235);
    EXPECT_EQ(r.curveB[100], 150);
    EXPECT_EQ(r.curveB[254], 255);
}

TEST(AdjustBuild, GammaFromTheOptionList) {
    int32_t gamma = 100;
    tktest::HostOptionList options;
    options.Add(TK_OPTION_GAMMA, &gamma);
    ColourParams p{};
    p.options = options.list();
    BuiltAdjust built(p);
    ASSERT_EQ(built.status, TK_OK);
    // 165 equals 128 plus the gap between GammaLevel(128, 100), which is 128, and GammaLevel(128,
    // 150), which is 91. A gamma below 150 therefore lightens the middle levels while both ends
    // stay fixed.
    EXPECT_EQ(built.rec->curveR[128], 165);
    EXPECT_EQ(built.rec->curveG[128], 165);
    EXPECT_EQ(built.rec->curveB[128], 165);
    EXPECT_EQ(built.rec->curveR[0], 0);
    EXPECT_EQ(built.rec->curveR[255], 255);

    // 0 stands for 150, which changes nothing.
    gamma = 0;
    // The option list holds the address of gamma, so the same params now yield 0 without the list
    // being built again.
    BuiltAdjust standard(p);
    ASSERT_EQ(standard.status, TK_OK);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(standard.rec->curveR[i], i);
}

TEST(AdjustBuild, CustomCurvesFollowTheToneCurves) {
    // Three tables of 256 bytes in the order red, green, blue. Their shapes differ, so a table
    // read from the wrong place gives a wrong value.
    uint8_t custom[768];
    for (int i = 0; i < 256; ++i) {
        custom[i] = static_cast<uint8_t>(255 - i);
        custom[256 + i] = 7;
        custom[512 + i] = static_cast<uint8_t>(i / 2);
    }
    tktest::HostOptionList options;
    options.Add(TK_OPTION_CURVES, custom);
    ColourParams p{};
    p.redOffset = 20;
    p.options = options.list();
    BuiltAdjust built(p);
    ASSERT_EQ(built.status, TK_OK);
    // The offset comes first and the custom table second: 0 becomes 20, which the falling table
    // turns into 235. In the other order 255 + 20 would be held at 255.
    EXPECT_EQ(built.rec->curveR[0], 255 - 20);
    EXPECT_EQ(built.rec->curveR[100], 255 - 120);
    EXPECT_EQ(built.rec->curveG[100], 7);
    EXPECT_EQ(built.rec->curveB[100], 50);
}

struct CheckCase {
    const char *name;
    // A plain function pointer is enough, because none of the lambdas in the table captures
    // anything.
    void (*edit)(ColourParams &);
    int32_t gamma;  // 0: no gamma option
    TkStatus expected;
};

TEST(AdjustBuild, ChecksInTheirOrder) {
    // Range faults and gamma faults have different codes, which makes the order of the checks
    // visible. The last two rows break both rules at once and expect TK_ERR_PARAM, so the fields
    // of the params must be checked before the gamma option.
    const CheckCase cases[] = {
        {"in range", [](ColourParams &) {}, 0, TK_OK},
        {"limits", [](ColourParams &p) { p.brightness = -50; p.contrast = 50; p.saturation = 50; p.blueOffset = -50; }, 300, TK_OK},
        {"gamma 100", [](ColourParams &) {}, 100, TK_OK},
        {"reserved0", [](ColourParams &p) { p.reserved0 = 1; }, 0, TK_ERR_PARAM},
        {"brightness", [](ColourParams &p) { p.brightness = 51; }, 0, TK_ERR_PARAM},
        {"contrast", [](ColourParams &p) { p.contrast = -51; }, 0, TK_ERR_PARAM},
        {"saturation", [](ColourParams &p) { p.saturation = 51; }, 0, TK_ERR_PARAM},
        {"red offset", [](ColourParams &p) { p.redOffset = -51; }, 0, TK_ERR_PARAM},
        {"green offset", [](ColourParams &p) { p.greenOffset = 51; }, 0, TK_ERR_PARAM},
        {"blue offset", [](ColourParams &p) { p.blueOffset = 100000; }, 0, TK_ERR_PARAM},
        {"gamma 99", [](ColourParams &) {}, 99, TK_ERR_INPUT},
        {"gamma 301", [](ColourParams &) {}, 301, TK_ERR_INPUT},
        {"gamma negative", [](ColourParams &) {}, -150, TK_ERR_INPUT},
        {"reserved0 before gamma", [](ColourParams &p) { p.reserved0 = 7; }, 99, TK_ERR_PARAM},
        {"range before gamma", [](ColourParams &p) { p.contrast = 60; }, 400, TK_ERR_PARAM},
    };
    for (const auto &c : cases) {
        ColourParams p{};
        c.edit(p);
        tktest::HostOptionList options;
        int32_t gamma = c.gamma;
        if (c.gamma != 0) {
            options.Add(TK_OPTION_GAMMA, &gamma);
            p.options = options.list();
        }
        const int64_t live = tk::testing::LiveBlocks();
        BuiltAdjust built(p);
        EXPECT_EQ(built.status, c.expected) << c.name;
        // A record is handed out exactly when the build succeeds, so a caller never holds one that
        // was refused.
        EXPECT_EQ(built.rec != nullptr, c.expected == TK_OK) << c.name;
        // A refused record is released at once.
        if (c.expected != TK_OK) {
            // The destructor of built has not run yet, so the block must have been released inside
            // AdjustBuild.
            EXPECT_EQ(tk::testing::LiveBlocks(), live) << c.name;
        }
    }
}

TEST(AdjustBuild, AllocationFailure) {
    const int64_t live = tk::testing::LiveBlocks();
    // Armed right before the build, so that the failure meets the record's own allocation. If it
    // were not armed, the build would succeed and the checks below would say nothing, hence
    // ASSERT.
    ASSERT_TRUE(tk::testing::FailAllocationAt(1));
    BuiltAdjust built(ColourParams{});
    EXPECT_EQ(built.status, TK_ERR_ALLOC);
    EXPECT_EQ(built.rec, nullptr);
    EXPECT_EQ(tk::testing::LiveBlocks(), live);
}

struct SaturationCase {
    int32_t saturation;
    uint8_t in[3];
    uint8_t out[3];
};

TEST(AdjustApply, SaturationMovesTheTwoLargerComponents) {
    // The least component stays, and the distance of the others from it is scaled in percent. The
    // factor is 100 + saturation when red or green is least (k1), and 100 + four fifths of it when
    // blue is (k2). For 200, 100, 50 at 50, the distances 150 and 50 times 1.4 are 210 and 70,
    // giving 260, held at 255, and 120.
    const SaturationCase cases[] = {
        {50, {200, 100, 50}, {255, 120, 50}},   // blue least: k2 = 140
        {50, {50, 100, 200}, {50, 125, 255}},   // red least: k1 = 150
        {50, {80, 80, 200}, {80, 80, 255}},     // red and green tie: red counts as least
        {50, {100, 60, 90}, {120, 60, 105}},    // green least
        {50, {90, 90, 90}, {90, 90, 90}},       // grey stays
        {-50, {200, 100, 50}, {140, 80, 50}},   // k2 = 60
        {-50, {50, 100, 200}, {50, 75, 125}},   // k1 = 50
        {0, {200, 100, 50}, {200, 100, 50}},
    };
    for (const auto &c : cases) {
        ColourParams p{};
        p.saturation = c.saturation;
        BuiltAdjust built(p);
        ASSERT_EQ(built.status, TK_OK);
        // The marker in the first byte shows that only the three colour bytes after it are
        // changed.
        uint8_t px[4] = {0xAA, c.in[0], c.in[1], c.in[2]};
        tk::AdjustApply(*built.rec, 1, px);
        EXPECT_EQ(px[0], 0xAA);
        EXPECT_EQ(px[1], c.out[0]) << "saturation " << c.saturation << " red";
        EXPECT_EQ(px[2], c.out[1]) << "saturation " << c.saturation << " green";
        EXPECT_EQ(px[3], c.out[2]) << "saturation " << c.saturation << " blue";
    }
}

// A step-5 grid with entries that repeat their grid point: a resampled
// entry shows the adjusted point it was looked up at.
struct ResampleGrid : tktest::GridContext {
    // Steps of 5 from 0 to 255 give 52 points on each axis, so an adjusted point is usually close
    // to a grid point.
    ResampleGrid() : GridContext(tktest::StepAxis(5), 3, tktest::IdentityEntry) {}
    // The tests ask only for multiples of 5, which are grid points; other coordinates have no
    // entry of their own.
    std::vector<uint8_t> At(uint8_t r, uint8_t g, uint8_t b) const {
        const uint8_t *e = EntryAt(r, g, b);
        return {e[0], e[1], e[2]};
    }
};

TEST(TableResample, NoAdjustmentKeepsTheTable) {
    // A non-uniform grid with arbitrary entries: the grid points are looked
    // up unchanged, so every entry comes back exactly.
    const std::vector<uint8_t> axis = {0, 3, 40, 41, 90, 170, 200, 255};
    // The sums wrap at 256, so neighbouring entries follow no smooth course and a point that is
    // mixed or misplaced shows up.
    tktest::GridContext grid(axis, 5, [](uint8_t r, uint8_t g, uint8_t b, uint8_t *e) {
        for (int c = 0; c < 5; ++c) e[c] = static_cast<uint8_t>(r * 7 + g * 3 + b * (c + 1) + c * 41);
    });
    const auto before = grid.Table();
    const void *oldTable = grid.lut.table;
    const int64_t live = tk::testing::LiveBlocks();
    ASSERT_EQ(tk::TableResample(&grid.ctx), TK_OK);
    // A new block takes the place of the old one even when no value changes, and the handle must
    // move with the pointer. The unchanged number of live blocks below shows that the old table
    // and any temporary blocks were released.
    EXPECT_NE(static_cast<const void *>(grid.lut.table), oldTable);
    EXPECT_EQ(grid.lut.tableHandle, static_cast<void *>(grid.lut.table));
    EXPECT_EQ(grid.Table(), before);
    EXPECT_EQ(tk::testing::LiveBlocks(), live);
}

TEST(TableResample, CornersKeepTheirEntries) {
    ResampleGrid grid;
    grid.ctx.params.brightness = 50;
    grid.ctx.params.redOffset = 20;
    grid.ctx.params.blueOffset = -20;
    grid.ctx.params.saturation = 30;
    ASSERT_EQ(tk::TableResample(&grid.ctx), TK_OK);
    // The black and white corners are exempt: without that, the offsets would lift black's red to
    // 20 and lower white's blue. The neighbour (0, 0, 5) gets exactly 20, which fits saturation
    // running before the curves: red is least there and stays 0 until the offset is added.
    EXPECT_EQ(grid.At(0, 0, 0), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(grid.At(255, 255, 255), (std::vector<uint8_t>{255, 255, 255}));
    // Their neighbours move.
    EXPECT_EQ(grid.At(0, 0, 5)[0], 20);
    EXPECT_LT(grid.At(255, 255, 250)[2], 250);
}

TEST(TableResample, SaturationWithTheResourceBoost) {
    struct Case {
        int32_t saturation;
        int16_t boost;
        uint32_t mode;
        std::vector<uint8_t> expected;  // entry at (200, 100, 50)
    };
    // Blue is least at this point, so the four-fifths factor applies. 45 gives 136 percent: 50 +
    // 150 * 1.36 = 254 and 50 + 50 * 1.36 = 118. 20 - 10 = 10 gives 108 percent: 212 and 104.
    const Case cases[] = {
        {45, 10, 0, {255, 120, 50}},  // 55 becomes 50
        {45, 10, 1, {254, 118, 50}},  // mode 1: no boost, 45
        {20, -10, 0, {212, 104, 50}}, // 10
    };
    for (const auto &c : cases) {
        ResampleGrid grid;
        grid.ctx.params.saturation = c.saturation;
        grid.ctx.params.tableSelect = 2;
        grid.ctx.params.mode = c.mode;
        grid.ctx.saturationBoost = c.boost;
        ASSERT_EQ(tk::TableResample(&grid.ctx), TK_OK);
        EXPECT_EQ(grid.At(200, 100, 50), c.expected) << c.saturation << " + " << c.boost;
    }
}

TEST(TableResample, RefusedAdjustmentsLeaveTheTable) {
    struct Case {
        int32_t saturation;
        int16_t boost;
        int32_t gamma;
        TkStatus expected;
    };
    // The two ends are treated differently: a sum of -55 is refused, while 80 is lowered to 50 and
    // accepted. The last row breaks the saturation and gamma limits together and expects the
    // saturation error.
    const Case cases[] = {
        {-45, -10, 0, TK_ERR_PARAM},
        {-50, 0, 0, TK_OK},
        {0, 0, 99, TK_ERR_INPUT},
        {0, 0, 301, TK_ERR_INPUT},
        {80, 0, 0, TK_OK},  // with the boost applied, a sum above 50 becomes 50
        {-51, 0, 99, TK_ERR_PARAM},
    };
    for (const auto &c : cases) {
        ResampleGrid grid;
        int32_t gamma = c.gamma;
        tktest::HostOptionList options;
        if (gamma != 0) {
            options.Add(TK_OPTION_GAMMA, &gamma);
            grid.ctx.params.options = options.list();
        }
        grid.ctx.params.saturation = c.saturation;
        grid.ctx.params.tableSelect = 2;
        grid.ctx.saturationBoost = c.boost;
        const auto before = grid.Table();
        const void *oldTable = grid.lut.table;
        const int64_t live = tk::testing::LiveBlocks();
        EXPECT_EQ(tk::TableResample(&grid.ctx), c.expected) << c.saturation << " " << c.gamma;
        // Holds for both outcomes: a success exchanges one table block for another, and a refusal
        // gives back whatever it took.
        EXPECT_EQ(tk::testing::LiveBlocks(), live);
        if (c.expected != TK_OK) {
            // Pointer and contents are both compared, since a table partly rewritten in place
            // would keep its address.
            EXPECT_EQ(static_cast<const void *>(grid.lut.table), oldTable);
            EXPECT_EQ(grid.Table(), before);
        }
    }
}

TEST(TableResample, AllocationFailuresLeaveTheTable) {
    // Each of two allocations fails in turn. When the second one fails, the first has already
    // succeeded and must be released again, and the old table must still be whole.
    for (uint64_t failAt : {1u, 2u}) {
        ResampleGrid grid;
        const auto before = grid.Table();
        const int64_t live = tk::testing::LiveBlocks();
        ASSERT_TRUE(tk::testing::FailAllocationAt(failAt));
        EXPECT_EQ(tk::TableResample(&grid.ctx), TK_ERR_ALLOC) << "allocation " << failAt;
        EXPECT_EQ(tk::testing::LiveBlocks(), live);
        EXPECT_EQ(grid.Table(), before);
    }
}

}  // namespace
