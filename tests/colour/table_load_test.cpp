// Loading the colour table resource.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_context.h"
#include "colour/colour_fixture.h"
#include "colour/table.h"
#include "frame/memblock.h"

namespace tk {
namespace {

using tktest::TableLayout;

// A colour context made by CmNew, released at the end of the test.
struct Loaded {
    void *handle = nullptr;
    // Keeps its own copy of the bytes, so the pointer handed to TableLoad does not end with the
    // temporary that most tests pass in.
    std::vector<uint8_t> resource;
    TkStatus status = TK_OK;

    // Creates a context, marks it and loads the table in one go. The load result goes into status
    // instead of being asserted, because a gtest ASSERT cannot return from a constructor; each
    // test decides how strictly to check it.
    explicit Loaded(const std::vector<uint8_t> &bytes, ColourParams p = {}, ColourSelect s = {}) : resource(bytes) {
        // p and s are taken by value, so replacing a zero key3 changes nothing for the caller.
        if (s.key3 == 0) s.key3 = 3;
        uint32_t value = 0;
        EXPECT_EQ(ColourCreate(&p, &s, &value, &handle), TK_OK);
        // These two marks must be set between the create and the load: TableLoad copies them into
        // the LUT record, where HeaderFieldsAndCoefficients looks for 77 and 301.
        ctx()->resourceId = 77;
        ctx()->tableCode = 301;
        status = TableLoad(ctx(), {resource.data(), static_cast<uint32_t>(resource.size())});
    }
    ~Loaded() { EXPECT_EQ(ColourRelease(ctx()), TK_OK); }
    ColourContext *ctx() const { return AsColourContext(handle); }
    const LutRecord *lut() const { return ctx()->lut; }
};

TEST(TableLoad, HeaderFieldsAndCoefficients) {
    TableLayout layout;
    layout.kind = 0;
    layout.channels = 5;
    layout.header = {7, 8, 9};
    std::vector<uint8_t> r = layout.Bytes();
    // Single signed bytes from 0x20 on: four for primaryCut, three for hueShift (0xFE is -2, 0x80
    // is -128), one for saturationBoost (0xF6 is -10), two that are not checked here, then three
    // for secondaryCut (0x9C is -100).
    const uint8_t coefficients[] = {10, 20, 30, 40, 0xFE, 5, 0x80, 0xF6, 0, 0, 0x9C, 3, 0x7F};
    std::memcpy(r.data() + 0x20, coefficients, sizeof coefficients);
    // 16-bit values with the high byte first: 0x0096 is 150 and 0x0078 is 120 for the two limits,
    // then the signed auxB values 0xFFFE, 0x0100 and 0x8000, giving -2, 256 and -32768.
    const uint8_t limits[] = {0x00, 0x96, 0x00, 0x78, 0xFF, 0xFE, 0x01, 0x00, 0x80, 0x00};
    std::memcpy(r.data() + 0x30, limits, sizeof limits);
    // The four signed auxA values, also high byte first, fill 0x40 to 0x47 and so stop just before
    // the grid counts at 0x48.
    const uint8_t aux[] = {0x00, 0x01, 0xFF, 0xFF, 0x12, 0x34, 0x80, 0x01};
    std::memcpy(r.data() + 0x40, aux, sizeof aux);

    Loaded l(r);
    ASSERT_EQ(l.status, TK_OK);
    const ColourContext *ctx = l.ctx();
    const LutRecord *lut = l.lut();
    EXPECT_EQ(lut->resourceId, 77u);
    EXPECT_EQ(lut->tableCode, 301);
    EXPECT_EQ(ctx->tableType, 0);
    EXPECT_EQ(ctx->primaryCut[0], 10);
    EXPECT_EQ(ctx->primaryCut[3], 40);
    EXPECT_EQ(ctx->hueShift[0], -2);
    EXPECT_EQ(ctx->hueShift[1], 5);
    EXPECT_EQ(ctx->hueShift[2], -128);
    EXPECT_EQ(ctx->saturationBoost, -10);
    EXPECT_EQ(ctx->secondaryCut[0], -100);
    EXPECT_EQ(ctx->secondaryCut[1], 3);
    EXPECT_EQ(ctx->secondaryCut[2], 127);
    EXPECT_EQ(lut->limitLight, 150);
    EXPECT_EQ(lut->limitDark, 120);
    EXPECT_EQ(lut->auxB[0], -2);
    EXPECT_EQ(lut->auxB[1], 256);
    EXPECT_EQ(lut->auxB[2], -32768);
    EXPECT_EQ(lut->auxA[0], 1);
    EXPECT_EQ(lut->auxA[1], -1);
    EXPECT_EQ(lut->auxA[2], 0x1234);
    EXPECT_EQ(lut->auxA[3], -32767);
    EXPECT_EQ(lut->channels, 5u);
    // With kind 0 the black channel is the last one, index 4 of 5; BlackChannelOfKindFour covers
    // the case where it is not.
    EXPECT_EQ(ctx->blackChannel, 4);
    ASSERT_NE(lut->screenHeader, nullptr);
    EXPECT_EQ(lut->screenHeader, lut->screenHeaderHandle);
    EXPECT_EQ(std::memcmp(lut->screenHeader, layout.header.data(), 3), 0);
    EXPECT_EQ(std::memcmp(lut->table, r.data() + layout.DataOffset(), layout.DataBytes()), 0);
    // The buffer exists even though no grey values were selected; GreyValuesAndGreyCurve shows
    // that it then stays zero.
    EXPECT_NE(ctx->greyValues, nullptr);
}

// The length alone decides whether there is a header to copy; an offset that is set without one
// must be ignored.
TEST(TableLoad, ZeroHeaderLengthGivesNoCopy) {
    std::vector<uint8_t> r = TableLayout{}.Bytes();
    r[0x10] = 0x40;  // an offset without a length
    Loaded l(r);
    ASSERT_EQ(l.status, TK_OK);
    EXPECT_EQ(l.lut()->screenHeader, nullptr);
    EXPECT_EQ(l.lut()->screenHeaderHandle, nullptr);
}

// The halftone half reads the first 20 bytes of the copy (kind marks and
// identifiers): a shorter header is copied into 20 bytes, the rest zero.
TEST(TableLoad, ShortScreeningHeaderCopyIsPadded) {
    TableLayout layout;
    layout.header = {0x04, 0x00, 0x00, 0x00, 0xFE, 0xFF};
    Loaded l(layout.Bytes());
    ASSERT_EQ(l.status, TK_OK);
    ASSERT_NE(l.lut()->screenHeader, nullptr);
    // Six header bytes are followed by fourteen zeros. Reading the full count from the copy is
    // only allowed because the loader pads it.
    std::vector<uint8_t> expected(kScreenHeaderReadBytes, 0);
    std::copy(layout.header.begin(), layout.header.end(), expected.begin());
    EXPECT_EQ(std::vector<uint8_t>(l.lut()->screenHeader, l.lut()->screenHeader + kScreenHeaderReadBytes),
              expected);
}

TEST(TableLoad, KindTwoIsKindOne) {
    TableLayout layout;
    layout.kind = 2;
    layout.greyLine = {11, 22, 33};
    Loaded l(layout.Bytes());
    ASSERT_EQ(l.status, TK_OK);
    EXPECT_EQ(l.lut()->tableKind, 1u);
    // As kind 1, the grey diagonal takes the grey line in its black channel.
    const uint8_t *last = l.lut()->table + (2 * 9 + 2 * 3 + 2) * 4;
    // With three points on each axis the white corner is entry 2*9 + 2*3 + 2 = 26, so its four
    // channels start at byte 104. The third grey line value, 33, must appear in channel 3.
    EXPECT_EQ(last[0], 0);
    EXPECT_EQ(last[3], 33);
}

TEST(TableLoad, FourInputLayout) {
    TableLayout layout;
    layout.type = 128;
    layout.kind = 0;
    layout.n = 9;
    layout.channels = 4;
    std::vector<uint8_t> r = layout.Bytes();
    // Four arrays of nine axis points follow 0x4D, which gives 0x4D + 36 = 0x71. The data takes
    // 9*9*9*9 points of 4 channels, 26244 bytes.
    ASSERT_EQ(layout.DataOffset(), 0x71u);
    ASSERT_EQ(layout.DataBytes(), 26244u);
    // The third array is replaced by the fourth, so it is not used.
    for (uint32_t i = 0; i < 9; ++i) r[0x4D + 18 + i] = static_cast<uint8_t>(200 - i);
    // The fourth array runs 0, 3, 6 up to 21 and then 255, a valid rising axis, while the third
    // falls from 200 to 192 and would be refused if it were checked.
    for (uint32_t i = 0; i < 9; ++i) r[0x4D + 27 + i] = static_cast<uint8_t>(i == 8 ? 255 : i * 3);
    Loaded l(r);
    ASSERT_EQ(l.status, TK_OK);
    const LutRecord *lut = l.lut();
    EXPECT_EQ(lut->channels, 4u);
    EXPECT_EQ(lut->gridCount[3], 9u);
    // 3 and 255 can only come from the fourth array; the third would have given 199 and 192.
    EXPECT_EQ(lut->axis3[1], 3);
    EXPECT_EQ(lut->axis3[8], 255);
    EXPECT_EQ(std::memcmp(lut->table, r.data() + 0x71, 26244), 0);
}

TEST(TableLoad, CompositeGrey) {
    struct Case {
        uint32_t pixelLayout, greyStyle, mode, composite;
    };
    // In mode 0 the flag needs a nonzero pixelLayout and a greyStyle other than 50. In mode 1 it
    // is set even for pixelLayout 0 with greyStyle 50.
    const Case cases[] = {
        {0, 0, 0, 0}, {0, 7, 0, 0}, {1, 7, 0, 1}, {1, 50, 0, 0}, {3, 50, 1, 1}, {0, 50, 1, 1},
    };
    for (const Case &c : cases) {
        ColourParams p{};
        p.greyStyle = c.greyStyle;
        p.mode = c.mode;
        ColourSelect s{};
        s.pixelLayout = c.pixelLayout;
        Loaded l(TableLayout{}.Bytes(), p, s);
        EXPECT_EQ(l.lut()->compositeGrey, c.composite) << c.pixelLayout << " " << c.greyStyle << " " << c.mode;
    }
}

TEST(TableLoad, GreyValuesAndGreyCurve) {
    TableLayout layout;
    layout.type = 51;
    layout.kind = 0;
    layout.channels = 2;
    // Three grid points times two channels make the six grey values.
    layout.greyValues = {1, 2, 3, 4, 5, 6};
    // A falling curve differs at both ends from a zeroed buffer and from an identity curve, so
    // checking entries 0 and 255 is enough to tell whether it was read.
    for (int i = 0; i < 256; ++i) layout.greyCurve.push_back(static_cast<uint8_t>(255 - i));
    struct Case {
        uint32_t mode, greyStyle;
        bool values, curve;
    };
    const Case cases[] = {
        {0, 0, true, true},     // composite grey, mode 0
        {1, 0, false, true},    // mode 1: only the curve
        {0, 50, false, true},   // black-only grey: only the curve
    };
    for (const Case &c : cases) {
        ColourParams p{};
        p.tableSelect = kTableSelectInkSpace;
        p.mode = c.mode;
        p.greyStyle = c.greyStyle;
        ColourSelect s{};
        s.pixelLayout = 1;
        Loaded l(layout.Bytes(), p, s);
        ASSERT_EQ(l.status, TK_OK);
        const ColourContext *ctx = l.ctx();
        // Comparing the outcome with a flag lets one line check both that the values arrive and
        // that they stay out.
        EXPECT_EQ(std::memcmp(ctx->greyValues, layout.greyValues.data(), 6) == 0, c.values) << c.mode;
        EXPECT_EQ(ctx->greyCurve[0] == 255 && ctx->greyCurve[255] == 0, c.curve) << c.mode;
    }
    // Without the ink-space table selection neither is read.
    ColourSelect s{};
    s.pixelLayout = 1;
    Loaded l(layout.Bytes(), ColourParams{}, s);
    // The resource holds 1 and 255 at these places, so zeros mean that nothing was copied.
    EXPECT_EQ(l.ctx()->greyValues[0], 0);
    EXPECT_EQ(l.ctx()->greyCurve[0], 0);
}

TEST(TableLoad, BlackChannelOfKindFour) {
    TableLayout layout;
    layout.kind = 4;
    layout.channels = 7;
    Loaded l(layout.Bytes());
    ASSERT_EQ(l.status, TK_OK);
    // Kind 4 puts black one before the last channel: index 5 of 7.
    EXPECT_EQ(l.ctx()->blackChannel, 5);
}

// Tables the library cannot work on are refused before anything is
// allocated, and the record stays empty.
TEST(TableLoad, RefusesUnusableShapes) {
    struct Case {
        std::string name;
        TableLayout layout;
        uint32_t patchAt = 0;  // a byte to overwrite after building, if nonzero
        uint8_t patch = 0;
    };
    // Each row starts from a fresh default layout, so it differs from a loadable table only in
    // what its lambda or patch changes.
    auto layout = [](auto change) {
        TableLayout s;
        change(s);
        return s;
    };
    // The patches hit single bytes: 0x49 is the second of three grid counts, 0x4B the fourth of
    // four. 0x4C + 3 + 1 is the middle point of the second axis, which then equals its first
    // point. 0x4D + 9 + 1 is the middle of the fourth array, which then equals its last.
    const Case cases[] = {
        {"one point", layout([](TableLayout &s) { s.n = 1; s.axis = {0}; })},
        {"65 points", layout([](TableLayout &s) { s.n = 65; s.channels = 1; })},
        {"not a cube", TableLayout{}, 0x49, 4},
        {"four inputs, N4 differs", layout([](TableLayout &s) { s.type = 128; }), 0x4B, 4},
        {"no channel", layout([](TableLayout &s) { s.channels = 0; })},
        {"kind 4, five channels", layout([](TableLayout &s) { s.kind = 4; s.channels = 5; })},
        {"axis starts above 0", layout([](TableLayout &s) { s.axis = {1, 128, 255}; })},
        {"axis ends below 255", layout([](TableLayout &s) { s.axis = {0, 128, 254}; })},
        {"equal neighbours", layout([](TableLayout &s) { s.axis = {0, 0, 255}; })},
        {"axis 2 not rising", TableLayout{}, 0x4C + 3 + 1, 0},
        {"bad shared axis of four inputs", layout([](TableLayout &s) { s.type = 128; }), 0x4D + 9 + 1, 255},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> r = c.layout.Bytes();
        if (c.patchAt != 0) r[c.patchAt] = c.patch;
        ColourParams p{};
        ColourSelect s{};
        s.key3 = 3;
        void *handle = nullptr;
        uint32_t value = 0;
        ASSERT_EQ(ColourCreate(&p, &s, &value, &handle), TK_OK);
        ColourContext *ctx = AsColourContext(handle);
        // Counted after ColourCreate, so that only TableLoad could move the number. Loaded does
        // both steps in its constructor and leaves no place to read the count, which is why it is
        // not used here.
        const uint64_t afterNew = testing::AllocationCount();
        EXPECT_EQ(TableLoad(ctx, {r.data(), static_cast<uint32_t>(r.size())}), TK_ERR_RESOURCE) << c.name;
        EXPECT_EQ(testing::AllocationCount(), afterNew) << c.name;
        EXPECT_EQ(ctx->lut->table, nullptr) << c.name;
        EXPECT_EQ(ctx->lut->channels, 0u) << c.name;
        EXPECT_EQ(ColourRelease(ctx), TK_OK);
    }
}

TEST(TableLoad, AcceptsTheLimits) {
    struct Case {
        uint32_t n;
        uint8_t channels;
    };
    // The smallest and largest accepted grid counts, next to the refused 1 and 65. One channel
    // keeps the 64-point cube at 262144 bytes.
    const Case cases[] = {{2, 1}, {64, 1}};
    for (const Case &c : cases) {
        TableLayout layout;
        layout.n = c.n;
        layout.channels = c.channels;
        layout.kind = 0;
        Loaded l(layout.Bytes());
        EXPECT_EQ(l.status, TK_OK) << c.n;
        EXPECT_EQ(l.lut()->gridCount[0], c.n);
    }
}

}  // namespace
}  // namespace tk
