// The ink limit, the grey and black line edits, and the black table.
#include <gtest/gtest.h>

#include <vector>

#include "colour/colour_fixture.h"
#include "colour/table.h"

namespace tk {
namespace {

using tktest::EvenPoints;
using tktest::ManualTable;

TEST(InkLimitValue, WorkedValues) {
    struct Case {
        int32_t v, a, b;
        int want;
    };
    // At full level the second limit decides: 255 * 100 / 120 = 212.5, rounded to 213. When both
    // limits are equal, the value is simply scaled: with 200, 255 gives 127.5 and so 128, and 100
    // gives 50.
    const Case cases[] = {
        {50, 150, 120, 36}, {128, 150, 120, 101}, {255, 150, 120, 213},
        {255, 200, 200, 128}, {100, 200, 200, 50}, {0, 150, 120, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(InkLimitValue(c.v, c.a, c.b), c.want) << c.v << " " << c.a << "/" << c.b;
    // Limits of 100 must leave each byte value unchanged.
    for (int32_t v = 0; v < 256; ++v) ASSERT_EQ(InkLimitValue(v, 100, 100), v);
}

// Limits below 100 are not expected; they must still give some byte, with
// no division by zero (a zero divisor leaves the value).
TEST(InkLimitValue, DegenerateLimits) {
    for (int32_t v = 0; v < 256; ++v) {
        EXPECT_EQ(InkLimitValue(v, 0, 0), v);
        // These results are not compared; the calls only have to complete with extreme limits,
        // where sums and differences are largest.
        InkLimitValue(v, -32768, 32767);
        InkLimitValue(v, 32767, -32768);
        InkLimitValue(v, 40, 0);
    }
}

// A four-input table whose black line holds chosen values in its last channel.
struct BlackLine {
    std::vector<uint8_t> values;
    ManualTable table;
    BlackLine(std::vector<uint8_t> v, int32_t light, int32_t dark, uint32_t kind = 1)
        : values(std::move(v)),
          table(EvenPoints(static_cast<uint32_t>(values.size())), static_cast<uint32_t>(values.size()), 3,
                [this](uint32_t, uint32_t, uint32_t, uint32_t l, uint32_t c) {
                    return static_cast<uint8_t>(c == 2 ? values[l] : 9);
                }) {
        table.lut.limitLight = light;
        table.lut.limitDark = dark;
        table.lut.tableKind = kind;
    }
    // The black axis runs fastest, so the entries of black line position l, with the other three
    // inputs at 0, lie at the very start of the table, three bytes each.
    const uint8_t *Entry(uint32_t l) const { return table.lut.table + 3 * l; }
};

TEST(BlackLineInvert, InvertsTheLimitCurve) {
    struct Case {
        int32_t light, dark;
        std::vector<uint8_t> values, want;
    };
    // Limits of 200 halve a value, so the inverse doubles it: 127 gives 254, while 128 and 200
    // would pass the top and stop at 255. Limits of 100 change nothing.
    const Case cases[] = {
        {200, 200, {1, 127, 128, 255}, {2, 254, 255, 255}},
        {200, 200, {0, 2, 100, 200}, {0, 4, 200, 255}},
        {100, 100, {0, 1, 77, 255}, {0, 1, 77, 255}},
    };
    for (const Case &c : cases) {
        BlackLine line(c.values, c.light, c.dark);
        BlackLineInvert(&line.table.ctx);
        for (uint32_t l = 0; l < c.values.size(); ++l) {
            EXPECT_EQ(line.Entry(l)[0], 0);
            // The edit also clears the other channels of the line, which started at 9, leaving
            // black alone.
            EXPECT_EQ(line.Entry(l)[1], 0);
            EXPECT_EQ(line.Entry(l)[2], c.want[l]) << c.light << "/" << c.dark << " value " << int(c.values[l]);
        }
        // Only the black line changes.
        EXPECT_EQ(line.Entry(static_cast<uint32_t>(c.values.size()))[0], 9);
    }
}

TEST(BlackLineInvert, InverseFollowsInkLimitValue) {
    // Feeding every limited value back gives a level that limits to it again.
    std::vector<uint8_t> values(64);
    for (uint32_t l = 0; l < 64; ++l) values[l] = InkLimitValue(static_cast<int32_t>(l * 4 + 3), 150, 120);
    BlackLine line(values, 150, 120);
    BlackLineInvert(&line.table.ctx);
    for (uint32_t l = 0; l < 64; ++l) {
        const int32_t back = line.Entry(l)[2];
        // Both directions round to whole bytes, so the round trip may be off by one.
        EXPECT_NEAR(InkLimitValue(back, 150, 120), values[l], 1) << l;
    }
}

TEST(BlackLineInvert, RunsOnlyForBlackOnlyGreyOfKinds134) {
    struct Case {
        uint32_t kind, composite;
        bool edited;
    };
    // The first three cases show the kinds that are edited, the next two show kinds that are not,
    // and the last shows that compositeGrey switches the edit off even for kind 1.
    const Case cases[] = {{1, 0, true}, {3, 0, true}, {4, 0, true}, {0, 0, false}, {5, 0, false}, {1, 1, false}};
    for (const Case &c : cases) {
        BlackLine line({10, 20, 30}, 200, 200, c.kind);
        line.table.lut.compositeGrey = c.composite;
        BlackLineInvert(&line.table.ctx);
        EXPECT_EQ(line.Entry(1)[2], c.edited ? 40 : 20) << c.kind << " " << c.composite;
        EXPECT_EQ(line.Entry(1)[0], c.edited ? 0 : 9) << c.kind << " " << c.composite;
    }
}

TEST(BlackLineInvert, DegenerateLimitsStayInRange) {
    // No values are compared; completing the call is the whole check. The pairs include zero,
    // negative and opposite extreme limits.
    const int32_t limits[][2] = {{0, 0}, {-100, 50}, {32767, -32768}, {50, 50}, {1, 0}};
    for (const auto &l : limits) {
        BlackLine line({0, 1, 128, 255}, l[0], l[1]);
        BlackLineInvert(&line.table.ctx);  // must not divide by zero or overflow a conversion
    }
}

// Reads channel c of grid point (i, i, i) in a three-input table with the same count on its axes.
// With n = 3 and i = 1 the entry number is (1 * 3 + 1) * 3 + 1 = 13.
uint8_t Diagonal(const ManualTable &t, uint32_t i, uint32_t c) {
    const uint32_t n = t.lut.gridCount[0];
    return t.lut.table[((i * n + i) * n + i) * t.lut.channels + c];
}

TEST(GreyLineEdit, PutsTheGreyLineInBlackAlone) {
    struct Case {
        uint32_t kind, composite, greyLimit;
        bool edited, limited;
    };
    // Kinds 1, 3 and 4 are edited while compositeGrey is 0. The ink limit on the grey line needs
    // greyLimit as well, and applies to kinds 3 and 4 but not to kind 1.
    const Case cases[] = {
        {1, 0, 0, true, false}, {1, 0, 1, true, false}, {3, 0, 1, true, true}, {4, 0, 1, true, true},
        {3, 0, 0, true, false}, {0, 0, 1, false, false}, {3, 1, 1, false, false},
    };
    const std::vector<uint8_t> greyLine = {40, 150, 255};
    for (const Case &c : cases) {
        ManualTable t(EvenPoints(3), 1, 6, [](uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 7; });
        t.lut.tableKind = c.kind;
        t.lut.compositeGrey = c.composite;
        t.lut.limitLight = 150;
        t.lut.limitDark = 120;
        t.ctx.select.greyLimit = c.greyLimit;
        t.ctx.blackChannel = 2;
        GreyLineEdit(&t.ctx, greyLine.data());
        for (uint32_t i = 0; i < 3; ++i) {
            // An unedited table keeps its fill value of 7. Otherwise black takes the grey line,
            // passed through InkLimitValue with the record's limits where the case asks for it.
            const uint8_t want = !c.edited ? 7 : c.limited ? InkLimitValue(greyLine[i], 150, 120) : greyLine[i];
            EXPECT_EQ(Diagonal(t, i, 2), want) << c.kind << " " << c.composite << " " << c.greyLimit;
            EXPECT_EQ(Diagonal(t, i, 0), c.edited ? 0 : 7);
            EXPECT_EQ(Diagonal(t, i, 5), c.edited ? 0 : 7);
        }
        EXPECT_EQ(t.lut.table[t.lut.channels + 2], 7);  // off the diagonal
    }
}

TEST(InkLimit, LimitsTheThreeInputPartOfTheTable) {
    ManualTable t(EvenPoints(2), 2, 2, [](uint32_t i, uint32_t j, uint32_t k, uint32_t l, uint32_t c) {
        return static_cast<uint8_t>(200 + i + j + k + l + c);
    });
    t.lut.limitLight = 200;
    t.lut.limitDark = 200;
    // A copy is needed because the limit works in place on the bytes held by t.table.
    const std::vector<uint8_t> before = t.table;
    InkLimitTable(&t.ctx);
    // N1 x N2 x N3 = 8 entries of 2 bytes: the first half of this table.
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(t.table[i], i < 16 ? (before[i] + 1) / 2 : before[i]) << i;
    }
}

TEST(BlackTableBuild, ThreeInputKeepsOffTheReservedEnd) {
    struct Case {
        uint32_t kind;
        uint8_t black;  // every entry's black byte
        uint8_t belowFull, atFull;
    };
    // Below full level one end of the byte range is kept free: for kinds 1 and 3 a 0 becomes 1,
    // for kind 0 a 255 becomes 254. Index 255 is exempt and keeps the plain value, and values at
    // the opposite end pass unchanged.
    const Case cases[] = {{1, 0, 1, 0}, {3, 0, 1, 0}, {0, 0, 0, 0}, {0, 255, 254, 255}, {1, 255, 255, 255}};
    for (const Case &c : cases) {
        ManualTable t(EvenPoints(5), 1, 4, [&](uint32_t, uint32_t, uint32_t, uint32_t, uint32_t ch) {
            return static_cast<uint8_t>(ch == 3 ? c.black : 99);
        });
        t.lut.tableKind = c.kind;
        BlackTableBuild(&t.ctx);
        EXPECT_EQ(t.lut.blackTable[200], c.belowFull) << c.kind << " " << int(c.black);
        EXPECT_EQ(t.lut.blackTable[0], c.belowFull);
        EXPECT_EQ(t.lut.blackTable[255], c.atFull);
    }
}

TEST(BlackTableBuild, ThreeInputSamplesTheGreyDiagonal) {
    const std::vector<uint8_t> axis = {0, 30, 200, 255};
    // On the diagonal (i + j + k) / 3 is i, so the black channel holds the axis value itself and
    // the built table must return its own index, even between unevenly spaced points.
    ManualTable t(axis, 1, 3, [&](uint32_t i, uint32_t j, uint32_t k, uint32_t, uint32_t c) {
        return static_cast<uint8_t>(c == 1 ? axis[(i + j + k) / 3] : 0);
    });
    t.lut.tableKind = 1;
    t.ctx.blackChannel = 1;
    BlackTableBuild(&t.ctx);
    for (int v = 1; v < 256; ++v) EXPECT_EQ(t.lut.blackTable[v], v) << v;
    EXPECT_EQ(t.lut.blackTable[0], 1);  // 0 below full level becomes 1
}

TEST(BlackTableBuild, FourInputRunsFromFullBlackToNone) {
    const std::vector<uint8_t> axis = {0, 85, 170, 255};
    // Along the black axis the last channel holds 10, 70, 130 and 190 when the other inputs are 0.
    // The small i + j + k term would show if another line were sampled.
    ManualTable t(axis, 4, 6, [](uint32_t i, uint32_t j, uint32_t k, uint32_t l, uint32_t c) {
        return static_cast<uint8_t>(c == 5 ? 10 + 60 * l + i + j + k : 200);
    });
    t.ctx.blackChannel = 5;
    t.lut.tableKind = 4;
    BlackTableBuild(&t.ctx);
    EXPECT_EQ(t.lut.blackTable[0], 190);   // black input 255
    EXPECT_EQ(t.lut.blackTable[255], 10);  // no black
    EXPECT_EQ(t.lut.blackTable[255 - 85], 70);
    // The table is indexed by 255 minus the black input. Black 100 lies 15 into the cell from 85
    // to 170, so the value is 70 + 60 * 15 / 85 = 80, with the fraction dropped.
    EXPECT_EQ(t.lut.blackTable[255 - 100], 70 + 60 * 15 / 85);
}

}  // namespace
}  // namespace tk
