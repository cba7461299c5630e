// The shared screening tables: layout, level map, tuning, dot values and
// thresholds.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "halftone/setup/screen_tables.h"
#include "setup_fixtures.h"

namespace {

using tktest::ContextGuard;

// Checks the tables that the screening modes have in common. AllocScreenTables has to run first,
// because the builders write into views of the one block it makes; BuildDotValues must come before
// BuildThresholds, which reads the dot values. BuildLevelMap depends on the first axis of the host
// record, and ChooseScreenTuning needs no tables, just the resolution, the colour mode, the level
// count and a percentage from the record. The cases hold exact integers, so a change in rounding
// shows up at once.
TEST(AllocScreenTables, ViewsIntoOneZeroedBlock) {
    auto host = tktest::MonoRecord();
    for (uint32_t k = 0; k <= 2; ++k) {
        ContextGuard ctx(tktest::MonoTwoBitParams(720, 720), &host->record);
        ASSERT_EQ(tk::AllocScreenTables(ctx.get(), k), TK_OK);
        const tk::MemBlock *b = ctx->blocks;
        const auto *base = static_cast<uint8_t *>(b[22].data);
        EXPECT_EQ(b[22].size, 2048 + 4096 * k);
        EXPECT_EQ(b[23].data, base + 512);
        EXPECT_EQ(b[23].handle, nullptr);
        EXPECT_EQ(b[24].data, base + 1536);
        EXPECT_EQ(b[24].handle, nullptr);
        if (k == 0) {
            EXPECT_EQ(b[25].data, nullptr);
        } else {
            EXPECT_EQ(b[25].data, base + 2048);
            EXPECT_EQ(b[25].size, 4096 * k);
        }
        for (uint32_t i = 0; i < b[22].size; ++i) ASSERT_EQ(base[i], 0);
    }
}

TEST(BuildLevelMap, LowerIndexAndWeight) {
    auto host = tktest::MonoRecord();
    host->SetTable({0, 64, 128, 255}, 1, [](uint32_t, uint32_t, uint32_t, uint32_t) { return uint8_t{0}; });
    ContextGuard ctx(tktest::MonoTwoBitParams(720, 720), &host->record);
    ASSERT_EQ(tk::AllocScreenTables(ctx.get(), 0), TK_OK);
    ASSERT_EQ(tk::BuildLevelMap(ctx.get()), TK_OK);
    const uint8_t *map = tk::LevelMap(ctx.get());
    // The weight belongs to the lower point and is cut off, not rounded: level 100 between 64 and
    // 128 gets 28 x 255 / 64 = 111.56, hence 111. Level 255 maps to the last point itself with
    // full weight 255, so a blend there takes nothing from a point beyond the axis.
    const std::array<int, 3> expected[] = {
        {0, 0, 255},   {1, 0, 251},   {63, 0, 3},   {64, 1, 255}, {100, 1, 111},
        {128, 2, 255}, {200, 2, 110}, {254, 2, 2}, {255, 3, 255},
    };
    for (const auto &[level, index, weight] : expected) {
        // The map holds two bytes per level, the index first and the weight after it.
        EXPECT_EQ(map[2 * level], index) << level;
        EXPECT_EQ(map[2 * level + 1], weight) << level;
    }
}

TEST(BuildLevelMap, RefusesAnAxisItCannotWalk) {
    struct Case {
        const char *what;
        std::vector<uint8_t> axis;
        uint32_t count;
    };
    std::vector<uint8_t> long65(65);
    // This axis starts at 0, rises steadily and ends at 255, so its length is the single reason to
    // refuse it.
    for (int i = 0; i < 65; ++i) long65[i] = static_cast<uint8_t>(i * 255 / 64);
    // A repeated point would give a segment of width 0, and the weight is a division by that
    // width.
    const Case cases[] = {
        {"one point", {0}, 1},
        {"no points", {0, 255}, 0},
        {"not starting at 0", {1, 128, 255}, 3},
        {"not ending at 255", {0, 128, 254}, 3},
        {"repeated point", {0, 128, 128, 255}, 4},
        {"falling", {0, 200, 100, 255}, 4},
        {"65 points", long65, 65},
    };
    for (const Case &c : cases) {
        auto host = tktest::MonoRecord();
        // The copy stops at 64 points even for the longer axis; the count set below still says 65.
        for (size_t i = 0; i < c.axis.size() && i < 64; ++i) host->record.axis1[i] = c.axis[i];
        host->record.gridCount[0] = c.count;
        ContextGuard ctx(tktest::MonoTwoBitParams(720, 720), &host->record);
        ASSERT_EQ(tk::AllocScreenTables(ctx.get(), 0), TK_OK);
        EXPECT_EQ(tk::BuildLevelMap(ctx.get()), TK_ERR_PARAM) << c.what;
    }
}

// One row of the tuning table. The weight is stored as limitLight of the host record, and the
// tuning values matter only when the status is TK_OK.
struct TuningCase {
    uint32_t colourMode;
    uint32_t levels;
    uint32_t x, y;
    int32_t weight;
    TkStatus status;
    std::array<uint32_t, 4> tuning;
};

TEST(ChooseScreenTuning, ByModeResolutionAndWeight) {
    // In monochrome with one level the weight selects the set: 250, 350 and 500 are known and 300
    // is not. The rows with colour input or two levels pass 100 and are still accepted, so the
    // weight is not consulted there.
    const TuningCase cases[] = {
        {4, 1, 1440, 720, 100, TK_OK, {10, 4, 2, 0}},
        {4, 2, 720, 720, 100, TK_OK, {16, 4, 2, 0}},
        {4, 1, 360, 720, 100, TK_OK, {111, 8, 2, 0}},
        {4, 1, 720, 360, 100, TK_OK, {32, 8, 4, 0}},
        {4, 2, 2880, 720, 100, TK_OK, {32, 8, 4, 0}},
        {4, 1, 1080, 360, 100, TK_ERR_PARAM, {}},
        {0, 2, 720, 360, 100, TK_OK, {14, 3, 0, 0}},
        {0, 2, 1440, 720, 100, TK_OK, {14, 3, 0, 0}},
        {0, 2, 360, 720, 100, TK_OK, {111, 8, 2, 0}},
        {0, 2, 720, 720, 100, TK_OK, {15, 3, 1, 0}},
        {0, 2, 1080, 360, 100, TK_ERR_PARAM, {}},
        {0, 1, 1440, 720, 250, TK_OK, {17, 9, 4, 2}},
        {0, 1, 1440, 720, 350, TK_OK, {20, 10, 5, 3}},
        {0, 1, 720, 360, 500, TK_OK, {60, 32, 14, 7}},
        {0, 1, 1440, 720, 500, TK_OK, {52, 20, 8, 4}},
        {0, 1, 720, 720, 250, TK_OK, {32, 9, 4, 2}},
        {0, 1, 1440, 1440, 350, TK_OK, {37, 20, 5, 2}},
        {0, 1, 360, 360, 500, TK_OK, {55, 22, 8, 3}},
        {0, 1, 2880, 720, 250, TK_ERR_PARAM, {}},
        {0, 1, 360, 720, 350, TK_ERR_PARAM, {}},
        {0, 1, 720, 720, 300, TK_ERR_RESOURCE, {}},
        {0, 1, 2880, 720, 300, TK_ERR_RESOURCE, {}},  // the weight decides first
    };
    for (const TuningCase &c : cases) {
        auto host = tktest::MonoRecord();
        host->record.limitLight = c.weight;
        // The parameters are one-bit ones throughout; the level count reaches the function as an
        // argument, which is how the two-level rows are exercised.
        HalftoneParams p = tktest::OneBitParams(c.x, c.y, c.colourMode != 0);
        ContextGuard ctx(p, &host->record);
        SCOPED_TRACE(::testing::Message() << "colourMode " << c.colourMode << " L " << c.levels << " "
                                          << c.x << "x" << c.y << " weight " << c.weight);
        ASSERT_EQ(tk::ChooseScreenTuning(ctx.get(), c.levels), c.status);
        if (c.status == TK_OK) {
            for (int i = 0; i < 4; ++i) EXPECT_EQ(ctx->screenTuning[i], c.tuning[i]) << i;
        }
    }
}

TEST(BuildDotValues, QuadraticBetweenTheTwoPercentages) {
    struct Case {
        uint32_t colourMode;
        uint32_t levels;
        int32_t light, dark;
        uint16_t first, middle, last;  // entries 0, 127, 255
    };
    // The percentages scale 255 at both ends: 250 gives 637 and 100 gives 255. Between them the
    // difference shrinks with the square of the distance to entry 255, so entry 127 is 255 + 382 x
    // (128 / 255)^2 = 351, where a straight line would give about 446.
    const Case cases[] = {
        {0, 2, 250, 100, 255, 255, 255},   // two-bit modes ignore the percentages
        {4, 1, 250, 100, 255, 255, 255},   // so does colour input
        {0, 1, 100, 100, 255, 255, 255},
        {0, 1, 250, 100, 637, 351, 255},
        {0, 1, 100, 150, 255, 350, 382},
    };
    for (const Case &c : cases) {
        auto host = tktest::MonoRecord();
        host->record.limitLight = c.light;
        host->record.limitDark = c.dark;
        ContextGuard ctx(tktest::OneBitParams(720, 720, c.colourMode != 0), &host->record);
        ASSERT_EQ(tk::AllocScreenTables(ctx.get(), 0), TK_OK);
        tk::BuildDotValues(ctx.get(), c.levels);
        const uint16_t *d = tk::DotValues(ctx.get());
        EXPECT_EQ(d[0], c.first) << c.light << "/" << c.dark;
        EXPECT_EQ(d[127], c.middle) << c.light << "/" << c.dark;
        EXPECT_EQ(d[255], c.last) << c.light << "/" << c.dark;
        // Where the percentages are equal or ignored, the whole table must be flat, not just the
        // three sampled entries.
        if (c.light == c.dark || c.levels == 2 || c.colourMode != 0) {
            for (int i = 0; i < 256; ++i) ASSERT_EQ(d[i], c.first) << i;
        }
    }
}

TEST(BuildThresholds, RampOverTheBaseCurve) {
    auto host = tktest::MonoRecord();
    ContextGuard ctx(tktest::MonoTwoBitParams(720, 720), &host->record);
    ASSERT_EQ(tk::AllocScreenTables(ctx.get(), 0), TK_OK);
    // The thresholds are computed from the dot values, so swapping these two calls would work on a
    // zeroed table.
    tk::BuildDotValues(ctx.get(), 2);
    tk::BuildThresholds(ctx.get());
    const int16_t *t = tk::Thresholds(ctx.get());
    // With every dot value 255 only the ramp (2560 - 20k) / 128 is added.
    const std::pair<int, int> expected[] = {{0, 128},   {1, 41},    {2, 44},    {9, 64},
                                            {10, 67},   {128, 128}, {246, 191}, {254, 214},
                                            {255, 128}};
    for (const auto &[k, value] : expected) EXPECT_EQ(t[k], value) << k;

    // Larger dot values raise the thresholds by s / 255.
    host->record.limitLight = 250;
    // Set before the second context is made. With one level and no colour the percentages take
    // effect, giving dot value 351 at entry 127.
    host->record.limitDark = 100;
    ContextGuard mono(tktest::OneBitParams(720, 720, false), &host->record);
    ASSERT_EQ(tk::AllocScreenTables(mono.get(), 0), TK_OK);
    tk::BuildDotValues(mono.get(), 1);
    tk::BuildThresholds(mono.get());
    EXPECT_EQ(tk::Thresholds(mono.get())[127], 142);
    // The first entry stays at 128 although its dot value is now 637.
    EXPECT_EQ(tk::Thresholds(mono.get())[0], 128);
}

}  // namespace
