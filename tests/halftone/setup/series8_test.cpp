// The three resource calls of the one-bit mode 8, with monochrome and with
// colour input.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "frame/memblock.h"
#include "halftone/setup/screen_tables.h"
#include "setup_fixtures.h"

namespace {

using tktest::ContextGuard;
using tktest::HostRecord;

// Sixth ink along the neutral diagonal: 10, 200, 50 at levels 0, 100, 255.
std::unique_ptr<HostRecord> DiagonalRecord(const std::vector<uint8_t> &axis, const std::vector<uint8_t> &ink5) {
    // The lambda reads ink5 by index, so ink5 needs at least as many values as axis. SetTable
    // replaces the 2-point cube of MonoRecord but leaves its header, black table and limits in
    // place.
    auto host = tktest::MonoRecord();
    host->SetTable(axis, 8, [&](uint32_t i, uint32_t j, uint32_t k, uint32_t b) {
        // Entries off the diagonal stay 0, so a curve read from anywhere but i == j == k would
        // come out wrong in the tests.
        return static_cast<uint8_t>(b == 5 && i == j && j == k ? ink5[i] : 0);
    });
    return host;
}

// Thirty-two points: 0, 8, 16 up to 240, then 255. The last step is 15 wide instead of 8, because
// 8 * 31 = 248 would leave the axis short of 255.
std::vector<uint8_t> Grid32() {
    std::vector<uint8_t> positions;
    for (int i = 0; i < 31; ++i) positions.push_back(static_cast<uint8_t>(8 * i));
    positions.push_back(255);
    return positions;
}

// Mono input takes the identifier list, an empty second resource that triggers the tone curve,
// then the matrix. Each answer names the next resource to feed: 100, then 11, then -1 for none.
TEST(Series8Mono, FullSeries) {
    auto host = DiagonalRecord({0, 100, 255}, {10, 200, 50});
    host->record.limitLight = 250;
    host->record.limitDark = 100;
    // Counted before the context exists and compared after the inner scope has deleted it, so a
    // block left behind by any of the calls shows up as a difference.
    const int64_t live = tk::testing::LiveBlocks();
    {
        ContextGuard ctx(tktest::OneBitParams(720, 720, false), &host->record);
        ASSERT_EQ(ctx->mode, 8u);
        int32_t next = 0;
        ASSERT_EQ(ctx.Feed(tktest::StandardIds(), &next), TK_OK);
        EXPECT_EQ(next, 100);
        EXPECT_EQ(ctx->blocks[0].handle, nullptr);
        // lastPixel is 99 in the fixture, which makes 100 pixels per row; the size follows from
        // that count.
        EXPECT_EQ(ctx->blocks[3].size, 4u * 100 + 240);
        EXPECT_EQ(ctx->blocks[4].data, nullptr);
        EXPECT_EQ(ctx->replicate, 1u);

        // Feed pads the data with 8 zero bytes, so even an empty resource arrives as a real
        // pointer.
        ASSERT_EQ(ctx.Feed({}, &next), TK_OK);
        EXPECT_EQ(next, 11);
        const int16_t *g = tk::BlockData<int16_t>(ctx.get(), tk::kBlockTable0);
        // Rising segment, then a falling one rounded toward minus infinity.
        const std::pair<int, int> curve[] = {{0, 10},    {50, 105},  {99, 198}, {100, 200},
                                             {101, 199}, {177, 125}, {254, 50}, {255, 50}};
        // Level 50 gives 10 + 50 * 190 / 100 = 105. Past 100 the slope is -150 / 155: level 101 is
        // 200 - 0.97, which floors to 199 where truncation would give 200, and level 177 is 200 -
        // 74.5, which floors to 125. For the same reason level 254 already reaches 50.
        for (const auto &[x, value] : curve) EXPECT_EQ(g[x], value) << x;

        ASSERT_EQ(ctx.Feed(tktest::MatrixResource(16, 16), &next), TK_OK);
        EXPECT_EQ(next, -1);
        EXPECT_EQ(ctx->seriesComplete, 1u);
        EXPECT_EQ(ctx->matrixCells, 256u);
        EXPECT_EQ(ctx->screenTuning[0], 32u);
        EXPECT_EQ(ctx->screenTuning[3], 2u);
        // 637 is 255 * 250 / 100 rounded down, and the 255 at the other end is 255 * 100 / 100,
        // matching limitLight and limitDark above.
        EXPECT_EQ(tk::DotValues(ctx.get())[0], 637);
        EXPECT_EQ(tk::DotValues(ctx.get())[255], 255);
        EXPECT_EQ(tk::Thresholds(ctx.get())[127], 142);
        // Two bytes belong to each level. Level 100 sits exactly on the middle axis point, so its
        // first byte is grid index 1.
        EXPECT_EQ(tk::LevelMap(ctx.get())[2 * 100], 1);
        EXPECT_EQ(ctx->blocks[25].data, nullptr);

        // A call after the series has finished is refused, and the refusal must not undo the
        // finished state.
        EXPECT_EQ(ctx.Feed(tktest::MatrixResource(16, 16), &next), TK_ERR_RESOURCE);
        EXPECT_EQ(ctx->seriesComplete, 1u);
    }
    EXPECT_EQ(tk::testing::LiveBlocks(), live);
}

// Points 1 and 2 share level 100, so the segment between them has no width and interpolating over
// it would divide by zero. The curve must jump there from the end of one segment to the start of
// the next.
TEST(Series8Mono, ToneCurveSkipsSegmentsThatDoNotRise) {
    auto host = DiagonalRecord({0, 100, 100, 255}, {0, 100, 7, 255});
    ContextGuard ctx(tktest::OneBitParams(720, 720, false), &host->record);
    int32_t next = 0;
    ASSERT_EQ(ctx.Feed(tktest::StandardIds(), &next), TK_OK);
    ASSERT_EQ(ctx.Feed({}, &next), TK_OK);
    const int16_t *g = tk::BlockData<int16_t>(ctx.get(), tk::kBlockTable0);
    EXPECT_EQ(g[99], 99);
    EXPECT_EQ(g[100], 7);  // the segment from u2 = 7 starts at level 100
    // Level 254 lies 154 of 155 steps into the last segment, which climbs 248 from 7 to 255: 38192
    // / 155 is 246 rounded down, so the value is 253.
    EXPECT_EQ(g[254], 7 + (154 * 248) / 155);
    EXPECT_EQ(g[255], 255);
}

// One way to make the series fail. The record is given as a plain function, so each case builds a
// fresh one, and lambdas used here cannot capture anything.
struct RefusalCase {
    const char *what;
    HalftoneParams params;
    std::unique_ptr<HostRecord> (*record)();
    // Counted from 1. Calls before this one must succeed, which pins down where a bad value is
    // noticed and not just that it is.
    int failingCall;
    TkStatus status;
};

std::unique_ptr<HostRecord> GoodMono() { return DiagonalRecord({0, 100, 255}, {10, 200, 50}); }

TEST(Series8Mono, Refusals) {
    HalftoneParams threeBits = tktest::OneBitParams(720, 720, false);
    // The context itself is still created with this value; the refusal comes from the first
    // resource call.
    threeBits.dotBits = 3;
    const RefusalCase cases[] = {
        {"three-bit dots", threeBits, GoodMono, 1, TK_ERR_UNSUPPORTED},
        {"weight 300", tktest::OneBitParams(720, 720, false),
         [] {
             auto h = GoodMono();
             // The limit is not looked at while the tone curve is built, so the first two calls
             // pass and the matrix call refuses it.
             h->record.limitLight = 300;
             return h;
         },
         3, TK_ERR_RESOURCE},
        {"2880 by 720", tktest::OneBitParams(2880, 720, false), GoodMono, 3, TK_ERR_PARAM},
        {"no table", tktest::OneBitParams(720, 720, false),
         [] {
             auto h = GoodMono();
             h->record.table = nullptr;
             return h;
         },
         2, TK_ERR_PARAM},
        {"five inks", tktest::OneBitParams(720, 720, false),
         [] {
             auto h = GoodMono();
             h->record.channels = 5;
             return h;
         },
         2, TK_ERR_PARAM},
        {"65 grid points", tktest::OneBitParams(720, 720, false),
         [] {
             auto h = GoodMono();
             // Only the count changes; the table behind it still holds 3 points per axis, so the
             // call has to refuse before it walks the cube by that count.
             h->record.gridCount[0] = 65;
             return h;
         },
         2, TK_ERR_PARAM},
        {"axis short of 255", tktest::OneBitParams(720, 720, false),
         [] {
             auto h = GoodMono();
             // Only the first axis is cut short. The tone curve is still built, and the refusal
             // comes with the matrix.
             h->record.axis1[2] = 250;
             return h;
         },
         3, TK_ERR_PARAM},
    };
    for (const RefusalCase &c : cases) {
        auto host = c.record();
        const int64_t live = tk::testing::LiveBlocks();
        {
            ContextGuard ctx(c.params, &host->record);
            ASSERT_EQ(ctx.status(), TK_OK) << c.what;
            const std::vector<uint8_t> resources[] = {tktest::StandardIds(), {}, tktest::MatrixResource(8, 8)};
            for (int call = 1; call <= 3; ++call) {
                int32_t next = 0;
                const TkStatus st = ctx.Feed(resources[call - 1], &next);
                if (call < c.failingCall) {
                    ASSERT_EQ(st, TK_OK) << c.what << " call " << call;
                } else {
                    EXPECT_EQ(st, c.status) << c.what;
                    // A refused call counts as well, so the counter equals the number of the
                    // failing call.
                    EXPECT_EQ(ctx->setResourceCalls, static_cast<uint32_t>(call)) << c.what;
                    break;
                }
            }
            EXPECT_EQ(ctx->seriesComplete, 0u) << c.what;
        }
        EXPECT_EQ(tk::testing::LiveBlocks(), live) << c.what;
    }
}

// Colour source: two-point cube whose entries all hold `entry`, except byte 6
// (and 7), which rise along the first (and third) axis.
std::unique_ptr<HostRecord> ColourRecord(std::array<uint8_t, 6> entry) {
    auto host = std::make_unique<HostRecord>();
    // With two points, i and k are 0 or 1, so bytes 6 and 7 run from 0 to 255 along their axes.
    // After resampling they equal the grid position itself, which makes them easy to predict.
    host->SetTable({0, 255}, 8, [entry](uint32_t i, uint32_t, uint32_t k, uint32_t b) {
        if (b == 6) return static_cast<uint8_t>(255 * i);
        if (b == 7) return static_cast<uint8_t>(255 * k);
        return entry[b];
    });
    host->SetHeader(tktest::Kind2Header(0, 1, 2));
    host->record.tableCode = 555;
    // Equal limits of 100 make every dot value 255, which the full series below relies on.
    host->record.limitLight = 100;
    host->record.limitDark = 100;
    return host;
}

// Colour input differs from mono in the second call: it carries a grid, and the source cube is
// resampled onto it in a block owned by the context.
TEST(Series8Colour, FullSeriesWithOneRecord) {
    auto host = ColourRecord({1, 2, 3, 4, 5, 6});
    const int64_t live = tk::testing::LiveBlocks();
    {
        HalftoneParams p = tktest::OneBitParams(720, 720, true);
        p.xExpand = -1;
        p.extMagic = TK_EXT_MAGIC;
        ContextGuard ctx(p, &host->record);
        ASSERT_EQ(ctx->mode, 8u);
        int32_t next = 0;
        ASSERT_EQ(ctx.Feed(tktest::StandardIds(), &next), TK_OK);
        EXPECT_EQ(next, 100);
        // This has to be an ASSERT, because the loop below reads 200 bytes from the row. lastPixel
        // 99 gives 100 pixels, doubled.
        ASSERT_EQ(ctx->blocks[0].size, 200u);  // twice maxPixels in the extended form
        EXPECT_EQ(ctx->onesRow, ctx->blocks[0].data);
        for (uint32_t i = 0; i < 200; ++i) ASSERT_EQ(ctx->onesRow[i], 1);
        for (int b = 3; b < 10; ++b) EXPECT_NE(ctx->blocks[b].data, nullptr) << b;
        EXPECT_EQ(ctx->blocks[10].data, nullptr);

        ASSERT_EQ(ctx.Feed(tktest::GridResource(Grid32(), 32), &next), TK_OK);
        EXPECT_EQ(next, 11);
        const LutRecord &r = ctx->lut[0];
        // The context's record now points at its own block, and the host's handle is cleared so
        // that nothing refers back to the source table.
        EXPECT_EQ(r.table, ctx->blocks[1].data);
        EXPECT_EQ(r.tableHandle, nullptr);
        EXPECT_EQ(ctx->blocks[1].size, 32u * 32 * 32 * 8);
        EXPECT_EQ(r.gridCount[2], 32u);
        EXPECT_EQ(r.axis3[31], 255);
        // Without a second record, the second slot is a byte copy of the first and shares its
        // table pointer, so block 2 is not needed.
        EXPECT_EQ(std::memcmp(&ctx->lut[1], &ctx->lut[0], sizeof(LutRecord)), 0);
        EXPECT_EQ(ctx->blocks[2].data, nullptr);
        // Entry (31, 0, 10): bytes 0..5 constant and within the ink limit,
        // byte 6 follows the first axis, byte 7 the third.
        const uint8_t *e = r.table + ((31 * 32 + 0) * 32 + 10) * 8;
        // Index 10 on the third axis is position 80, which byte 7 reproduces; index 31 is position
        // 255, which byte 6 reproduces.
        const uint8_t expected[8] = {1, 2, 3, 4, 5, 6, 255, 80};
        for (int b = 0; b < 8; ++b) EXPECT_EQ(e[b], expected[b]) << b;
        EXPECT_EQ(host->table[0], 1);  // the colour context's table is untouched

        ASSERT_EQ(ctx.Feed(tktest::MatrixResource(8, 8), &next), TK_OK);
        EXPECT_EQ(next, -1);
        EXPECT_EQ(ctx->seriesComplete, 1u);
        EXPECT_EQ(ctx->screenTuning[0], 16u);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(tk::DotValues(ctx.get())[i], 255);
        // The level map follows the resampled grid.
        EXPECT_EQ(tk::LevelMap(ctx.get())[2 * 8], 1);
        // Level 12 lies halfway between grid points 8 and 16, so the second byte of its pair is 4
        // * 255 / 8 = 127 rounded down.
        EXPECT_EQ(tk::LevelMap(ctx.get())[2 * 12 + 1], 127);
    }
    EXPECT_EQ(tk::testing::LiveBlocks(), live);
}

// The constant entries tell the sources apart: any entry of the first table starts with 1 and any
// entry of the second with 9. At 1440 by 720 the identifier answered is 13, the third matrix in
// the list, instead of 11.
TEST(Series8Colour, SecondRecordResampledIntoItsOwnBlock) {
    auto first = ColourRecord({1, 2, 3, 4, 5, 6});
    auto second = ColourRecord({9, 9, 9, 9, 9, 9});
    ContextGuard ctx(tktest::OneBitParams(1440, 720, true), &first->record, &second->record);
    int32_t next = 0;
    ASSERT_EQ(ctx.Feed(tktest::StandardIds(), &next), TK_OK);
    ASSERT_EQ(ctx.Feed(tktest::GridResource(Grid32(), 32), &next), TK_OK);
    EXPECT_EQ(next, 13);
    EXPECT_EQ(ctx->lut[1].table, ctx->blocks[2].data);
    EXPECT_EQ(ctx->lut[1].tableHandle, nullptr);
    EXPECT_EQ(ctx->lut[1].gridCount[0], 32u);
    EXPECT_EQ(ctx->lut[1].table[8 * 1000], 9);
    EXPECT_EQ(ctx->lut[0].table[8 * 1000], 1);
    ASSERT_EQ(ctx.Feed(tktest::MatrixResource(8, 8), &next), TK_OK);
    EXPECT_EQ(ctx->screenTuning[0], 10u);
}

// Bytes 0 and 1 form one pair and bytes 2 and 3 another, each summed with byte 5. When the sum is
// too high, three parts of the pair's second byte are traded for one part of its first. Byte 4
// neither counts nor changes.
TEST(Series8Colour, InkLimitOnEveryEntry) {
    struct Case {
        std::array<uint8_t, 6> in;
        std::array<uint8_t, 6> out;
    };
    // In the fourth row (255 - 253) / 2 = 1, so byte 3 gives up 3 and byte 2 gains 1. In the
    // fifth, all of byte 1 moves: 250 + 255 / 3 = 335, which is capped at 254.
    const Case cases[] = {
        // C = (350 - 253) / 2 = 48 moves 144 of byte 1 into 48 of byte 0.
        {{100, 200, 0, 0, 77, 50}, {148, 56, 0, 0, 77, 50}},
        // A = 60 + 600 - 511 = 149 exceeds byte 1: a third of it moves.
        {{200, 60, 0, 0, 0, 100}, {220, 0, 0, 0, 0, 100}},
        {{0, 0, 100, 200, 9, 50}, {0, 0, 148, 56, 9, 50}},
        // Bytes 0 to 3 end at most 254.
        {{255, 0, 0, 255, 0, 0}, {254, 0, 1, 252, 0, 0}},
        {{250, 255, 0, 0, 0, 250}, {254, 0, 0, 0, 0, 250}},
        {{10, 20, 30, 40, 50, 60}, {10, 20, 30, 40, 50, 60}},
    };
    for (const Case &c : cases) {
        auto host = ColourRecord(c.in);
        ContextGuard ctx(tktest::OneBitParams(720, 720, true), &host->record);
        int32_t next = 0;
        ASSERT_EQ(ctx.Feed(tktest::StandardIds(), &next), TK_OK);
        ASSERT_EQ(ctx.Feed(tktest::GridResource(Grid32(), 32), &next), TK_OK);
        // First, an inner and last entry of the 32 * 32 * 32 cube. Bytes 6 and 7 are left out of
        // the comparison since they vary with position.
        for (size_t entry : {size_t{0}, size_t{12345}, size_t{32767}}) {
            const uint8_t *e = ctx->lut[0].table + 8 * entry;
            for (int b = 0; b < 6; ++b) EXPECT_EQ(e[b], c.out[b]) << "byte " << b << " entry " << entry;
        }
    }
}

// Shows how far a refused grid call gets. The counts next to 32 are resampled and leave their
// block and count behind, while large ones leave the source's count of 2, and zero is stored
// without a block being made.
TEST(Series8Colour, GridResourceCounts) {
    struct Case {
        const char *what;
        uint16_t n;
        TkStatus status;
        uint32_t gridCountAfter;
        bool blockMade;
    };
    const Case cases[] = {
        {"33 points resampled, then refused", 33, TK_ERR_RESOURCE, 33, true},
        {"31 points", 31, TK_ERR_RESOURCE, 31, true},
        {"65 points refused before anything is written", 65, TK_ERR_RESOURCE, 2, false},
        {"300 points", 300, TK_ERR_RESOURCE, 2, false},
        {"no points", 0, TK_ERR_RESOURCE, 0, false},
    };
    for (const Case &c : cases) {
        auto host = ColourRecord({1, 2, 3, 4, 5, 6});
        const int64_t live = tk::testing::LiveBlocks();
        {
            ContextGuard ctx(tktest::OneBitParams(720, 720, true), &host->record);
            std::vector<uint8_t> positions(c.n);
            // Spreads the points from 0 to 255. For n = 0 the loop does not run; a case with n = 1
            // would divide by zero here.
            for (uint16_t i = 0; i < c.n; ++i) positions[i] = static_cast<uint8_t>(i * 255 / (c.n - 1));
            int32_t next = 0;
            ASSERT_EQ(ctx.Feed(tktest::StandardIds(), &next), TK_OK);
            EXPECT_EQ(ctx.Feed(tktest::GridResource(positions, c.n), &next), c.status) << c.what;
            EXPECT_EQ(ctx->lut[0].gridCount[0], c.gridCountAfter) << c.what;
            EXPECT_EQ(ctx->blocks[1].handle != nullptr, c.blockMade) << c.what;
            if (!c.blockMade && c.n != 0) {
                EXPECT_EQ(ctx->lut[0].table, host->table.data()) << c.what;
            }
            // A successful call would have copied the first record here; a refused one must leave
            // the slot empty.
            EXPECT_EQ(ctx->lut[1].table, nullptr) << c.what;
        }
        EXPECT_EQ(tk::testing::LiveBlocks(), live) << c.what;
    }
}

TEST(Series8Colour, Refusals) {
    struct Case {
        const char *what;
        HalftoneParams params;
        // Damages either record before the context is created. Both records are built for every
        // case, but the second is passed on only when twoRecords is set.
        void (*spoil)(HostRecord &first, HostRecord &second);
        bool twoRecords;
        std::vector<uint8_t> grid;
        int failingCall;
        TkStatus status;
    };
    HalftoneParams zeroBits = tktest::OneBitParams(720, 720, true);
    zeroBits.dotBits = 0;
    std::vector<uint8_t> falling = Grid32();
    // The positions become 0, 8, 16, 32, 24, 40, so they fall once. The grid call still accepts
    // this, and the matrix call refuses it.
    std::swap(falling[3], falling[4]);
    const Case cases[] = {
        {"zero-bit dots", zeroBits, [](HostRecord &, HostRecord &) {}, false, Grid32(), 1, TK_ERR_UNSUPPORTED},
        {"first record without table", tktest::OneBitParams(720, 720, true),
         [](HostRecord &a, HostRecord &) { a.record.tableHandle = nullptr; }, false, Grid32(), 2, TK_ERR_PARAM},
        {"second record without table", tktest::OneBitParams(720, 720, true),
         [](HostRecord &, HostRecord &b) { b.record.table = nullptr; }, true, Grid32(), 2, TK_ERR_PARAM},
        {"second record with a broken axis", tktest::OneBitParams(720, 720, true),
         [](HostRecord &, HostRecord &b) { b.record.axis1[0] = 3; }, true, Grid32(), 2, TK_ERR_PARAM},
        {"five inks", tktest::OneBitParams(720, 720, true),
         [](HostRecord &a, HostRecord &) { a.record.channels = 5; }, false, Grid32(), 2, TK_ERR_PARAM},
        {"grid that does not rise", tktest::OneBitParams(720, 720, true), [](HostRecord &, HostRecord &) {},
         false, falling, 3, TK_ERR_PARAM},
        {"three to one", tktest::OneBitParams(1080, 360, true), [](HostRecord &, HostRecord &) {}, false,
         Grid32(), 3, TK_ERR_PARAM},
    };
    for (const Case &c : cases) {
        auto first = ColourRecord({1, 2, 3, 4, 5, 6});
        auto second = ColourRecord({1, 2, 3, 4, 5, 6});
        c.spoil(*first, *second);
        const int64_t live = tk::testing::LiveBlocks();
        {
            ContextGuard ctx(c.params, &first->record, c.twoRecords ? &second->record : nullptr);
            const std::vector<uint8_t> resources[] = {tktest::StandardIds(), tktest::GridResource(c.grid, 32),
                                                      tktest::MatrixResource(8, 8)};
            for (int call = 1; call <= 3; ++call) {
                int32_t next = 0;
                const TkStatus st = ctx.Feed(resources[call - 1], &next);
                if (call < c.failingCall) {
                    ASSERT_EQ(st, TK_OK) << c.what << " call " << call;
                } else {
                    EXPECT_EQ(st, c.status) << c.what;
                    break;
                }
            }
            EXPECT_EQ(ctx->seriesComplete, 0u) << c.what;
        }
        EXPECT_EQ(tk::testing::LiveBlocks(), live) << c.what;
    }
}

}  // namespace
