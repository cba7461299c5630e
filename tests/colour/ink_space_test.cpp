// Ink-space corrections of the grid points and the rebuilt table.
#include "colour/ink_space.h"

#include <gtest/gtest.h>

#include <vector>

#include "colour/grid_fixture.h"
#include "frame/memblock.h"

namespace {

// Full ints rather than bytes, because the corrections change the three inks in place by reference
// and one case starts outside the byte range, at 300.
struct Cmy {
    int32_t c, m, y;
    bool operator==(const Cmy &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Cmy &v) {
    return os << "(" << v.c << ", " << v.m << ", " << v.y << ")";
}

enum class Op { kPrimary, kSecondary, kHue };

// One row of the case table: the correction chosen by op runs on a copy of in, taking k0, k1 and
// k2 in that order, and must leave out.
struct CorrectionCase {
    const char *name;
    Op op;
    Cmy in;
    int32_t k0, k1, k2;
    Cmy out;
};

TEST(InkSpaceCorrections, WorkedCases) {
    // The amounts act as percentages. A primary cut lowers the largest ink by a share of its lead
    // over the second: 200 - (200 - 50) * 20 / 100 = 170. A secondary cut lowers the two larger
    // inks by a share of the middle ink's lead over the smallest: 140 * 10 / 100 = 14 gives 186
    // and 136. A hue shift takes such a share from one of the two larger inks, and its sign picks
    // which. In the two cuts a tie at the deciding rank leaves the point alone; results below zero
    // stop at zero.
    const CorrectionCase cases[] = {
        {"cyan primary", Op::kPrimary, {200, 50, 50}, 20, 0, 0, {170, 50, 50}},
        {"no strict primary", Op::kPrimary, {200, 200, 0}, 20, 20, 20, {200, 200, 0}},
        {"magenta primary", Op::kPrimary, {10, 90, 40}, 0, 50, 0, {10, 65, 40}},
        {"yellow primary to zero", Op::kPrimary, {0, 0, 100}, 0, 0, 255, {0, 0, 0}},
        {"red secondary", Op::kSecondary, {10, 200, 150}, 10, 0, 0, {10, 186, 136}},
        {"green secondary", Op::kSecondary, {120, 20, 100}, 0, -50, 0, {160, 20, 140}},
        {"blue secondary to zero", Op::kSecondary, {100, 120, 20}, 0, 0, 127, {0, 19, 20}},
        {"no strict secondary", Op::kSecondary, {30, 30, 90}, 50, 50, 50, {30, 30, 90}},
        {"red hue +", Op::kHue, {10, 200, 150}, 20, 0, 0, {10, 172, 150}},
        {"red hue -", Op::kHue, {10, 200, 150}, -20, 0, 0, {10, 200, 122}},
        {"green hue rounds half away", Op::kHue, {100, 50, 100}, 0, 25, 0, {100, 50, 87}},
        {"blue hue -", Op::kHue, {200, 250, 100}, 0, 0, -100, {200, 150, 100}},
        {"blue hue + clamps at zero", Op::kHue, {200, 250, 100}, 0, 0, 250, {0, 250, 100}},
        {"hue clamp without a case", Op::kHue, {300, 300, 300}, 0, 0, 0, {255, 255, 255}},
    };
    for (const auto &t : cases) {
        Cmy v = t.in;
        switch (t.op) {
            case Op::kPrimary: tk::PrimaryReduce(v.c, v.m, v.y, t.k0, t.k1, t.k2); break;
            case Op::kSecondary: tk::SecondaryReduce(v.c, v.m, v.y, t.k0, t.k1, t.k2); break;
            case Op::kHue: tk::HueRotate(v.c, v.m, v.y, t.k0, t.k1, t.k2); break;
        }
        EXPECT_EQ(v, t.out) << t.name;
    }
}

TEST(InkSpaceCorrections, GreyComponentCurve) {
    uint8_t identity[256];
    for (int i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
    // Steps of 15, 17 and 51 all divide 255, so the loops reach both ends of each ink range with
    // few points.
    for (int32_t c = 0; c < 256; c += 15) {
        for (int32_t m = 0; m < 256; m += 17) {
            for (int32_t y = 0; y < 256; y += 51) {
                Cmy v{c, m, y};
                tk::GreyComponentCurve(v.c, v.m, v.y, identity);
                ASSERT_EQ(v, (Cmy{c, m, y}));
            }
        }
    }
    uint8_t curve[256];
    std::copy(std::begin(identity), std::end(identity), curve);
    // With the curve changed at 100 alone, only an ink of exactly 100 can move. The curve drops it
    // by 50, and the point's smallest ink sets how much of that drop applies: 100 - 50 * 40 / 100
    // = 80, while 60 and 40 map to themselves.
    curve[100] = 50;
    Cmy v{100, 60, 40};
    tk::GreyComponentCurve(v.c, v.m, v.y, curve);
    EXPECT_EQ(v, (Cmy{80, 60, 40}));
    // A grey point is scaled whole; zero stays zero.
    v = {100, 100, 0};
    tk::GreyComponentCurve(v.c, v.m, v.y, curve);
    EXPECT_EQ(v, (Cmy{100, 100, 0}));
    v = {100, 100, 100};
    tk::GreyComponentCurve(v.c, v.m, v.y, curve);
    EXPECT_EQ(v, (Cmy{50, 50, 50}));
}

// Step-5 grid whose entries repeat their grid point.
struct InkGrid : tktest::GridContext {
    InkGrid() : GridContext(tktest::StepAxis(5), 3, tktest::IdentityEntry) {
        ctx.params.tableSelect = 2;
    }
    // Takes axis values, not indices, so the arguments must be multiples of 5. The bytes are
    // copied out and stay valid when a later call replaces the table.
    std::vector<uint8_t> At(uint8_t r, uint8_t g, uint8_t b) const {
        const uint8_t *e = EntryAt(r, g, b);
        return {e[0], e[1], e[2]};
    }
};

using Rgb = std::vector<uint8_t>;

TEST(InkSpaceCorrect, MovesGridPointsThroughTheCorrections) {
    struct Case {
        const char *name;
        void (*setup)(tk::ColourContext &);
        Rgb point;
        Rgb expected;
    };
    // Points are RGB, and the corrections work on 255 minus each value: {55, 205, 205} is the ink
    // point {200, 50, 50}, a cyan cut of 20 moves it to {170, 50, 50}, and that is {85, 205, 205}
    // again. Because the entries repeat their positions, the rebuilt entry shows directly where
    // its point went.
    const Case cases[] = {
        {"primary", [](tk::ColourContext &c) { c.primaryCut[0] = 20; }, {55, 205, 205}, {85, 205, 205}},
        {"secondary", [](tk::ColourContext &c) { c.secondaryCut[0] = 10; }, {245, 55, 105}, {245, 69, 119}},
        {"hue +", [](tk::ColourContext &c) { c.hueShift[0] = 20; }, {245, 55, 105}, {245, 83, 105}},
        {"hue -", [](tk::ColourContext &c) { c.hueShift[0] = -20; }, {245, 55, 105}, {245, 55, 133}},
        {"grey curve of type 51",
         [](tk::ColourContext &c) {
             for (int i = 0; i < 256; ++i) c.greyCurve[i] = static_cast<uint8_t>(i);
             c.greyCurve[100] = 50;
             c.tableType = 51;
         },
         {155, 195, 215},
         {175, 195, 215}},
        {"grey curve only for type 51",
         [](tk::ColourContext &c) {
             c.greyCurve[100] = 50;
             c.tableType = 50;
         },
         {155, 195, 215},
         {155, 195, 215}},
        {"white passes everything",
         [](tk::ColourContext &c) {
             // White is zero in all three inks, so no ink leads another and even large amounts in
             // all nine settings must change nothing.
             c.primaryCut[0] = c.primaryCut[1] = c.primaryCut[2] = 90;
             c.secondaryCut[0] = c.secondaryCut[1] = c.secondaryCut[2] = -60;
             c.hueShift[0] = c.hueShift[1] = c.hueShift[2] = 40;
         },
         {255, 255, 255},
         {255, 255, 255}},
    };
    for (const auto &t : cases) {
        // Each case needs a fresh grid, since the call rewrites the table and a second correction
        // would start from moved entries.
        InkGrid grid;
        t.setup(grid.ctx);
        const int64_t live = tk::testing::LiveBlocks();
        ASSERT_EQ(tk::InkSpaceCorrect(&grid.ctx), TK_OK) << t.name;
        EXPECT_EQ(tk::testing::LiveBlocks(), live) << t.name;
        EXPECT_EQ(grid.At(t.point[0], t.point[1], t.point[2]), t.expected) << t.name;
    }
}

TEST(InkSpaceCorrect, ModeOneOnlyResamples) {
    const std::vector<uint8_t> axis = {0, 3, 40, 41, 90, 170, 200, 255};
    tktest::GridContext grid(axis, 4, [](uint8_t r, uint8_t g, uint8_t b, uint8_t *e) {
        for (int c = 0; c < 4; ++c) e[c] = static_cast<uint8_t>(r * 5 + g * 11 + b * (c + 2) + c * 29);
    });
    grid.ctx.params.tableSelect = 2;
    grid.ctx.params.mode = 1;
    // Both amounts would move points in mode 0. Here the table must come back byte for byte, which
    // also requires that resampling at a grid point returns that point's own entry, even on this
    // uneven axis.
    grid.ctx.primaryCut[0] = 50;
    grid.ctx.hueShift[1] = 30;
    // Grey rows of a type-50 table need mode 0.
    grid.ctx.tableType = 50;
    grid.lut.compositeGrey = 1;
    void *grey = nullptr;
    ASSERT_EQ(tk::AllocLocked(8 * 4, true, &grey), TK_OK);
    grid.ctx.greyValues = static_cast<uint8_t *>(grey);
    grid.ctx.greyValuesHandle = grey;
    const auto before = grid.Table();
    ASSERT_EQ(tk::InkSpaceCorrect(&grid.ctx), TK_OK);
    EXPECT_EQ(grid.Table(), before);
}

TEST(InkSpaceCorrect, GreyRowsReplaceTheDiagonal) {
    struct Case {
        uint16_t tableType;
        uint32_t compositeGrey;
        bool greyRows;
    };
    // Grey rows need compositeGrey together with type 50 or 51; the last two cases each drop one
    // of these conditions.
    const Case cases[] = {{50, 1, true}, {51, 1, true}, {50, 0, false}, {0, 1, false}};
    for (const auto &t : cases) {
        InkGrid grid;
        grid.ctx.tableType = t.tableType;
        // An identity curve keeps type 51 from moving points, so a changed diagonal can come only
        // from the grey rows.
        for (int i = 0; i < 256; ++i) grid.ctx.greyCurve[i] = static_cast<uint8_t>(i);
        grid.lut.compositeGrey = t.compositeGrey;
        const uint32_t n = grid.Points();
        void *grey = nullptr;
        ASSERT_EQ(tk::AllocLocked(n * 3, true, &grey), TK_OK);
        grid.ctx.greyValues = static_cast<uint8_t *>(grey);
        grid.ctx.greyValuesHandle = grey;
        // Row i holds the channels of grid point (i, i, i). For i = 2 and c = 1 the byte is 7 * 7
        // + 1 = 50, while the untouched entry would hold the axis value 10.
        for (uint32_t i = 0; i < n * 3; ++i) grid.ctx.greyValues[i] = static_cast<uint8_t>(i * 7 + 1);
        ASSERT_EQ(tk::InkSpaceCorrect(&grid.ctx), TK_OK);
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t *e = grid.Entry(i, i, i);
            for (uint32_t c = 0; c < 3; ++c) {
                const uint8_t expected = t.greyRows ? grid.ctx.greyValues[i * 3 + c] : grid.lut.axis1[i];
                ASSERT_EQ(e[c], expected) << "type " << t.tableType << " i " << i << " c " << c;
            }
        }
        // Off the diagonal the entries stay interpolated.
        EXPECT_EQ(grid.At(5, 0, 5), (Rgb{5, 0, 5}));
    }
}

TEST(InkSpaceCorrect, AllocationFailureKeepsTheTable) {
    InkGrid grid;
    // This cut would alter the table if the call succeeded, so equal bytes afterwards show that
    // nothing was written back.
    grid.ctx.primaryCut[0] = 20;
    const auto before = grid.Table();
    const void *oldTable = grid.lut.table;
    const int64_t live = tk::testing::LiveBlocks();
    // Armed after the snapshot and the block count, so that the first allocation inside
    // InkSpaceCorrect fails. The old table pointer has to survive, so the old block may be let go
    // only once the new one exists.
    ASSERT_TRUE(tk::testing::FailAllocationAt(1));
    EXPECT_EQ(tk::InkSpaceCorrect(&grid.ctx), TK_ERR_ALLOC);
    EXPECT_EQ(static_cast<const void *>(grid.lut.table), oldTable);
    EXPECT_EQ(grid.Table(), before);
    EXPECT_EQ(tk::testing::LiveBlocks(), live);
}

}  // namespace
