// The four resource calls of the two-bit monochrome modes 3 and 6.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "frame/memblock.h"
#include "halftone/setup/screen_tables.h"
#include "setup_fixtures.h"

namespace {

using tktest::ContextGuard;

// Drives a context through its four resource calls and checks the state after them. Call 1 takes
// the identifier list and sets up the row buffers, call 2 takes an empty resource and builds the
// padded tone table, call 3 takes the dither matrix and fills the shared tables, and call 4 takes
// the dot split block and adjusts the thresholds. Feed also writes next, the identifier to supply
// for the following call, or -1 at the end. The order is fixed by a call counter in the context,
// and seriesComplete is set only when the earlier calls succeeded too.
std::vector<uint8_t> SplitTriples(int count, const std::function<std::array<uint8_t, 3>(int)> &triple) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        const auto t = triple(i);
        bytes.insert(bytes.end(), t.begin(), t.end());
    }
    return bytes;
}

// The smallest valid input for call 4: 256 triples that split nothing. Tests that look at other
// effects of the call use it.
std::vector<uint8_t> FlatSplit() {
    return tktest::ScreeningBlock(256, SplitTriples(256, [](int) { return std::array<uint8_t, 3>{0, 0, 0}; }));
}

// These three fields are the whole difference between the parameter sets of the two modes under
// test.
HalftoneParams Mode3Params(uint32_t x, uint32_t y) {
    HalftoneParams p = tktest::MonoTwoBitParams(x, y);
    p.xExpand = -1;
    p.extSelect = 1;
    p.extMagic = TK_EXT_MAGIC;
    return p;
}

// Calls 1 to 3 with the standard resources; returns the last status.
TkStatus FirstThreeCalls(const ContextGuard &ctx) {
    int32_t next = 0;
    TkStatus st = ctx.Feed(tktest::StandardIds(), &next);
    if (st != TK_OK) return st;
    // Call 2 needs no bytes; the tone table is made from blackTable in the host record.
    st = ctx.Feed({}, &next);
    if (st != TK_OK) return st;
    return ctx.Feed(tktest::MatrixResource(8, 8), &next);
}

TEST(Series36, FullSeriesInBothModes) {
    for (const HalftoneParams &p : {tktest::MonoTwoBitParams(720, 720), Mode3Params(720, 720)}) {
        auto host = tktest::MonoRecord();
        const int64_t live = tk::testing::LiveBlocks();
        {
            ContextGuard ctx(p, &host->record);
            ASSERT_EQ(ctx.status(), TK_OK);
            SCOPED_TRACE(::testing::Message() << "mode " << ctx->mode);
            int32_t next = 0;
            ASSERT_EQ(ctx.Feed(tktest::StandardIds(), &next), TK_OK);
            EXPECT_EQ(next, 100);
            EXPECT_EQ(ctx->setResourceCalls, 1u);
            EXPECT_EQ(ctx->lutKind, 2u);
            EXPECT_NE(ctx->blocks[3].handle, nullptr);
            // A row takes 4 x 100 + 240 = 640 bytes. The two rows fit one allocation, so block 4
            // is a view that starts 640 bytes into block 3.
            EXPECT_EQ(ctx->blocks[4].data, static_cast<uint8_t *>(ctx->blocks[3].data) + 4 * 100 + 240);
            EXPECT_EQ(ctx->blocks[5].handle, nullptr);
            EXPECT_EQ(ctx->blocks[26].data, nullptr);

            ASSERT_EQ(ctx.Feed({}, &next), TK_OK);
            EXPECT_EQ(next, 11);
            EXPECT_NE(ctx->blocks[1].data, nullptr);

            ASSERT_EQ(ctx.Feed(tktest::MatrixResource(8, 8), &next), TK_OK);
            EXPECT_EQ(next, 50);
            EXPECT_EQ(ctx->matrixCells, 64u);
            // First and third values of the 720 x 720 tuning for two levels, 15, 3, 1, 0.
            EXPECT_EQ(ctx->screenTuning[0], 15u);
            EXPECT_EQ(ctx->screenTuning[2], 1u);
            for (int i = 0; i < 256; ++i) ASSERT_EQ(tk::DotValues(ctx.get())[i], 255);
            // Still the plain threshold from BuildThresholds. Call 4 changes it to 30, so this
            // check separates the two stages.
            EXPECT_EQ(tk::Thresholds(ctx.get())[1], 41);
            // Level 255 maps to the last axis point, which has index 1 on a two-point axis.
            EXPECT_EQ(tk::LevelMap(ctx.get())[2 * 255], 1);
            EXPECT_EQ(ctx->seriesComplete, 0u);

            ASSERT_EQ(ctx.Feed(FlatSplit(), &next), TK_OK);
            EXPECT_EQ(next, -1);
            EXPECT_EQ(ctx->seriesComplete, 1u);
            EXPECT_EQ(tk::Thresholds(ctx.get())[1], 30);

            // 7 is a marker: a call after the end must not write next.
            next = 7;
            EXPECT_EQ(ctx.Feed(FlatSplit(), &next), TK_ERR_RESOURCE);
            EXPECT_EQ(next, 7);
            // The counter rises even for the refused fifth call, while the completed state stays
            // and the thresholds are not adjusted a second time.
            EXPECT_EQ(ctx->setResourceCalls, 5u);
            EXPECT_EQ(ctx->seriesComplete, 1u);
            EXPECT_EQ(tk::Thresholds(ctx.get())[1], 30);
        }
        EXPECT_EQ(tk::testing::LiveBlocks(), live);
    }
}

TEST(Series36, ReplicationSetUp) {
    struct Case {
        int32_t xExpand;
        int32_t newExpand;
        uint32_t replicate;
    };
    // Values above 1 are folded to 1 when odd and 0 when even, and the rest of their meaning moves
    // to replicate: 7 becomes 1 with replicate 4. The values 1, 0 and -1 stay as they are with
    // replicate 1.
    const Case cases[] = {{3, 1, 2}, {2, 0, 3}, {7, 1, 4}, {4, 0, 5}, {1, 1, 1}, {0, 0, 1}, {-1, -1, 1}};
    for (const Case &c : cases) {
        auto host = tktest::MonoRecord();
        HalftoneParams p = c.xExpand == -1 ? Mode3Params(720, 720) : tktest::MonoTwoBitParams(720, 720);
        p.xExpand = c.xExpand;
        ContextGuard ctx(p, &host->record);
        int32_t next = 0;
        ASSERT_EQ(ctx.Feed(tktest::StandardIds(), &next), TK_OK);
        EXPECT_EQ(ctx->xExpand, c.newExpand) << c.xExpand;
        EXPECT_EQ(ctx->replicate, c.replicate) << c.xExpand;
        const tk::MemBlock &buffer = ctx->blocks[26];
        // Without replication no line buffer is needed, so none may be allocated.
        if (c.replicate == 1) {
            EXPECT_EQ(buffer.handle, nullptr) << c.xExpand;
        } else {
            ASSERT_NE(buffer.handle, nullptr) << c.xExpand;
            EXPECT_EQ(buffer.size, 100u) << c.xExpand;  // maxPixels x one byte per pixel
            const auto *bytes = static_cast<const uint8_t *>(buffer.data);
            for (uint32_t i = 0; i < buffer.size; ++i) ASSERT_EQ(bytes[i], 0);
        }
    }
}

TEST(Series36, SpreadAndPaddedToneTable) {
    struct Case {
        const char *what;
        std::function<uint8_t(int)> tone;
        uint16_t n;
        int tail;      // last index of P
        int zeroFrom;  // first index zeroed because t[255] is 0, or -1
    };
    // With k the index of the step, q is 2 x (256 - k) / (t[k - 1] + t[k]) in whole numbers. The
    // spread n is q when q is even and not 0, otherwise q + 1. In the first n = 28 row the rise
    // from 0 to 1 at index 255 is not taken as the step; it would give q = 2.
    const Case cases[] = {
        // Last step at k = 250 with t[249] = 4 and t[250] = 2: q = 12 / 6 = 2.
        {"n = 2", [](int i) { return static_cast<uint8_t>(i <= 249 ? std::max(4, 200 - i) : 2); }, 2, 257, -1},
        // k = 200, t[199] = 4, t[200] = 0: q = 112 / 4 = 28.
        {"n = 28", [](int i) { return static_cast<uint8_t>(i < 200 ? 4 + (199 - i) / 4 : (i < 255 ? 0 : 1)); }, 28, 283, -1},
        {"n = 28, white end", [](int i) { return static_cast<uint8_t>(i < 200 ? 4 + (199 - i) / 4 : 0); }, 28, 283, 256},
        // q = 2 / 255 = 0 gives n = 1.
        {"n = 1", [](int i) { return static_cast<uint8_t>(i < 255 ? 255 : 0); }, 1, 256, 256},
        {"q = 1 gives n = 2", [](int i) { return static_cast<uint8_t>(i < 253 ? 4 : 0); }, 2, 257, 256},
        {"q = 3 gives n = 4", [](int i) { return static_cast<uint8_t>(i < 250 ? 4 : 0); }, 4, 259, 256},
        // The widest spread: k = 1, t[0] = 4, t[1] = 0: q = 510 / 4 = 127.
        {"n = 128", [](int i) { return static_cast<uint8_t>(i == 0 ? 4 : 0); }, uint16_t{tk::kMaxToneSpread}, 383, 256},
    };
    for (const Case &c : cases) {
        auto host = tktest::MonoRecord();
        uint8_t *t = host->record.blackTable;
        for (int i = 0; i < 256; ++i) t[i] = c.tone(i);
        ContextGuard ctx(tktest::MonoTwoBitParams(720, 720), &host->record);
        int32_t next = 0;
        ASSERT_EQ(ctx.Feed(tktest::StandardIds(), &next), TK_OK);
        ASSERT_EQ(ctx.Feed({}, &next), TK_OK) << c.what;
        // P[0] holds the spread n itself and the tone values start at P[1].
        const uint16_t *p = tk::BlockData<uint16_t>(ctx.get(), tk::kBlockTable0);
        const int n = p[0];
        ASSERT_EQ(n, c.n) << c.what;
        // For n = 28 this is (569 / 4) x 4 + 4 = 572 bytes, enough for the 284 two-byte entries
        // P[0] to P[283].
        EXPECT_EQ(ctx->blocks[1].size, ((2u * n + 513) / 4) * 4 + 4) << c.what;
        ASSERT_EQ(c.tail, n + 255);
        // Half of the spread goes in front of the tone values. With n = 28, P[1] to P[14] repeat
        // t[0], P[15] to P[270] are the table, and P[271] to P[283] repeat t[255].
        const int h = n / 2;
        for (int i = 1; i <= c.tail; ++i) {
            uint16_t expected;
            if (c.zeroFrom >= 0 && i >= c.zeroFrom) expected = 0;
            else if (i <= h) expected = t[0];
            else if (i <= h + 256) expected = t[i - h - 1];
            else expected = t[255];
            ASSERT_EQ(p[i], expected) << c.what << " P[" << i << "]";
        }
    }
}

TEST(Series36, ToneTableWithoutAStepFails) {
    // A flat table has no step to derive the spread from, whether it lies at 4 or at 3.
    for (uint8_t level : {uint8_t{4}, uint8_t{3}}) {
        auto host = tktest::MonoRecord();
        for (uint8_t &v : host->record.blackTable) v = level;
        ContextGuard ctx(tktest::MonoTwoBitParams(720, 720), &host->record);
        int32_t next = 0;
        ASSERT_EQ(ctx.Feed(tktest::StandardIds(), &next), TK_OK);
        EXPECT_EQ(ctx.Feed({}, &next), TK_ERR_RESOURCE) << int(level);
        // The matrix identifier is answered even though the tone table failed, and no block is
        // left behind.
        EXPECT_EQ(next, 11);
        EXPECT_EQ(ctx->blocks[1].handle, nullptr);
    }
}

TEST(Series36, MatrixCallAnswersTheHeaderIdentifier) {
    for (int16_t variant : {0, 1, 2, 3}) {
        auto host = tktest::MonoRecord();
        host->SetHeader(tktest::Kind2Header(variant, 0x1234, 0xFFF0));
        ContextGuard ctx(tktest::MonoTwoBitParams(720, 720), &host->record);
        int32_t next = 0;
        ASSERT_EQ(ctx.Feed(tktest::StandardIds(), &next), TK_OK);
        ASSERT_EQ(ctx.Feed({}, &next), TK_OK);
        ASSERT_EQ(ctx.Feed(tktest::MatrixResource(4, 4), &next), TK_OK);
        // Variant 2 takes the second identifier of the header, the other variants tried take the
        // first. The value is sign-extended, so 0xFFF0 comes back as -16.
        EXPECT_EQ(next, variant == 2 ? -16 : 0x1234) << variant;
    }
}

TEST(Series36, DotSplitTable) {
    // Entry k: (k % 3 == 0 ? split examples : a ramp); the 512 form reads the
    // even triples only, the odd ones are poison.
    const std::array<uint8_t, 3> examples[] = {{60, 40, 100}, {0, 0, 255}, {10, 0, 245}, {0, 100, 155}, {0, 0, 0}};
    // From a triple a, b, c the entry is 255a / (255 - b - c), 255b / (255 - c), c and a + b + c,
    // cut to whole numbers. For 60, 40, 100 that is 15300 / 115 = 133, 10200 / 155 = 65, 100 and
    // 200. Where a divisor is 0, as in 0, 0, 255, the value is 0.
    const std::array<uint16_t, 4> converted[] = {
        {133, 65, 100, 200}, {0, 0, 255, 255}, {255, 0, 245, 255}, {0, 255, 155, 255}, {0, 0, 0, 0}};
    for (int count : {256, 512}) {
        const int stride = count / 256;
        auto triples = SplitTriples(count, [&](int i) {
            // A poison triple adds up to 600, so reading it would get the block refused by the sum
            // check as well as spoil the table.
            if (i % stride != 0) return std::array<uint8_t, 3>{200, 200, 200};
            // Level k takes example k % 5, in both the 256 and the 512 form.
            return examples[(i / stride) % 5];
        });
        auto host = tktest::MonoRecord();
        ContextGuard ctx(tktest::MonoTwoBitParams(720, 720), &host->record);
        ASSERT_EQ(FirstThreeCalls(ctx), TK_OK);
        int32_t next = 0;
        ASSERT_EQ(ctx.Feed(tktest::ScreeningBlock(static_cast<int16_t>(count), triples), &next), TK_OK) << count;
        EXPECT_EQ(next, -1);
        const uint16_t *s = tk::BlockData<uint16_t>(ctx.get(), tk::kBlockDotTables);
        for (int k = 0; k < 256; ++k) {
            for (int f = 0; f < 4; ++f) ASSERT_EQ(s[4 * k + f], converted[k % 5][f]) << count << " level " << k;
        }
    }
}

TEST(Series36, DotSplitRefusals) {
    struct Case {
        const char *what;
        std::vector<uint8_t> block;
    };
    auto ok = SplitTriples(256, [](int) { return std::array<uint8_t, 3>{1, 2, 3}; });
    auto tooMuch = ok;
    // Third byte of level 77. The sum becomes 256, one more than a split may reach.
    tooMuch[3 * 77 + 2] = 253;  // 1 + 2 + 253
    auto badHeader = tktest::ScreeningBlock(256, ok);
    badHeader[8] = 1;
    // The blocks with counts 255 and 1024 carry enough triples, so it is the count that is
    // refused.
    const Case cases[] = {
        {"count 255", tktest::ScreeningBlock(255, ok)},
        {"count 1024", tktest::ScreeningBlock(1024, std::vector<uint8_t>(3 * 1024, 0))},
        {"sum above 255", tktest::ScreeningBlock(256, tooMuch)},
        {"header", badHeader},
    };
    for (const Case &c : cases) {
        auto host = tktest::MonoRecord();
        ContextGuard ctx(tktest::MonoTwoBitParams(720, 720), &host->record);
        ASSERT_EQ(FirstThreeCalls(ctx), TK_OK);
        int32_t next = 0;
        EXPECT_EQ(ctx.Feed(c.block, &next), TK_ERR_RESOURCE) << c.what;
        // Unlike a fifth call, a refused fourth call does write -1, so -1 alone does not mean
        // success.
        EXPECT_EQ(next, -1) << c.what;
        EXPECT_EQ(ctx->seriesComplete, 0u) << c.what;
    }
}

TEST(Series36, ThresholdAdjustmentByResolution) {
    struct Case {
        uint32_t x, y;
        std::vector<std::pair<int, int>> expected;
    };
    // At 720 x 720 entry 1 drops from 41 to 30, while 44, 214 and the 128 at the end are the
    // values BuildThresholds gave. At 1440 x 720 and 2880 x 720 the last entry no longer stays at
    // 128.
    const Case cases[] = {
        {1440, 720, {{0, 128}, {1, 29}, {2, 35}, {100, 109}, {254, 214}, {255, 215}}},
        {2880, 720, {{0, 128}, {1, 30}, {2, 36}, {100, 144}, {254, 193}, {255, 193}}},
        {720, 720, {{0, 128}, {1, 30}, {2, 44}, {254, 214}, {255, 128}}},
    };
    for (const Case &c : cases) {
        auto host = tktest::MonoRecord();
        ContextGuard ctx(tktest::MonoTwoBitParams(c.x, c.y), &host->record);
        ASSERT_EQ(FirstThreeCalls(ctx), TK_OK);
        int32_t next = 0;
        ASSERT_EQ(ctx.Feed(FlatSplit(), &next), TK_OK);
        for (const auto &[k, value] : c.expected) EXPECT_EQ(tk::Thresholds(ctx.get())[k], value) << c.x << " " << k;
    }
}

TEST(Series36, LowThresholdsRaisedTo38UpToTheFirstAbove) {
    auto host = tktest::MonoRecord();
    ContextGuard ctx(tktest::MonoTwoBitParams(720, 720), &host->record);
    ASSERT_EQ(FirstThreeCalls(ctx), TK_OK);
    int16_t *t = tk::Thresholds(ctx.get());
    // Written between calls 3 and 4, because call 3 builds the thresholds and call 4 adjusts them.
    const int16_t low[] = {5, 10, 38, 37, 39, 12};
    for (int i = 0; i < 6; ++i) t[1 + i] = low[i];
    int32_t next = 0;
    ASSERT_EQ(ctx.Feed(FlatSplit(), &next), TK_OK);
    // Entry 1 is set to 30 whatever it held. From entry 2 on, 10 and 37 are lifted to 38 and 38
    // stays; the 39 ends the pass, so the 12 behind it is left alone.
    const uint16_t expected[] = {30, 38, 38, 38, 39, 12};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(t[1 + i], expected[i]) << 1 + i;
}

TEST(Series36, RefusalsOfTheEarlierCalls) {
    struct Case {
        const char *what;
        HalftoneParams params;
        std::vector<uint8_t> header;  // empty: no header
        std::vector<uint8_t> ids;
        int failingCall;
        TkStatus status;
    };
    const std::vector<uint8_t> kind1 = {4, 0, 0, 0, 0xFE, 0xFF, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> kind2 = tktest::Kind2Header(1, 50, 60);
    std::vector<uint8_t> fifteen;
    for (uint16_t i = 0; i < 15; ++i) tktest::PutU16(fifteen, 2 * i, 1);
    tktest::PutU16(fifteen, 30, 0xFFFF);
    // A missing header passes ScreeningHeaderKind as kind 0, but this series accepts kind 2 only.
    // A list with just 100 gets through call 1 and fails when call 2 looks up position 1. The 1080
    // x 360 pair finds a matrix identifier and is stopped in call 3, which has no tuning for it.
    const Case cases[] = {
        {"fifteen identifiers", tktest::MonoTwoBitParams(720, 720), kind2, fifteen, 1, TK_ERR_RESOURCE},
        {"kind-1 header", tktest::MonoTwoBitParams(720, 720), kind1, tktest::StandardIds(), 1, TK_ERR_RESOURCE},
        {"no header", tktest::MonoTwoBitParams(720, 720), {}, tktest::StandardIds(), 1, TK_ERR_RESOURCE},
        {"no matrix identifier", tktest::MonoTwoBitParams(720, 720), kind2, tktest::IdList({100}), 2,
         TK_ERR_RESOURCE},
        {"three to one", tktest::MonoTwoBitParams(1080, 360), kind2, tktest::StandardIds(), 3, TK_ERR_PARAM},
    };
    for (const Case &c : cases) {
        auto host = tktest::MonoRecord();
        if (c.header.empty()) host->record.screenHeader = nullptr;
        else host->SetHeader(c.header);
        const int64_t live = tk::testing::LiveBlocks();
        {
            ContextGuard ctx(c.params, &host->record);
            // The resources are good ones in call order, so the failure comes from the parameters,
            // header or list of the case.
            const std::vector<uint8_t> resources[] = {c.ids, {}, tktest::MatrixResource(8, 8), FlatSplit()};
            for (int call = 1; call <= 4; ++call) {
                int32_t next = 0;
                const TkStatus st = ctx.Feed(resources[call - 1], &next);
                if (call < c.failingCall) {
                    ASSERT_EQ(st, TK_OK) << c.what << " call " << call;
                }
                if (call == c.failingCall) {
                    EXPECT_EQ(st, c.status) << c.what;
                    break;
                }
            }
            EXPECT_EQ(ctx->seriesComplete, 0u) << c.what;
        }
        // What the calls before the failure had allocated is released with the context.
        EXPECT_EQ(tk::testing::LiveBlocks(), live) << c.what;
    }
}

TEST(Series36, SeriesWithAFailedCallNeverCompletes) {
    auto host = tktest::MonoRecord();
    for (uint8_t &v : host->record.blackTable) v = 200;  // call 2 fails: no step
    ContextGuard ctx(tktest::MonoTwoBitParams(720, 720), &host->record);
    int32_t next = 0;
    ASSERT_EQ(ctx.Feed(tktest::StandardIds(), &next), TK_OK);
    ASSERT_EQ(ctx.Feed({}, &next), TK_ERR_RESOURCE);
    // Later calls still succeed and the last one answers -1. The failure in call 2 is remembered,
    // so seriesComplete is what tells whether the tables can be used.
    ASSERT_EQ(ctx.Feed(tktest::MatrixResource(8, 8), &next), TK_OK);
    ASSERT_EQ(ctx.Feed(FlatSplit(), &next), TK_OK);
    EXPECT_EQ(next, -1);
    EXPECT_EQ(ctx->seriesComplete, 0u);
}

TEST(Series36, CallsAfterAFailedListDoNotReadMissingTables) {
    auto host = tktest::MonoRecord();
    ContextGuard ctx(tktest::MonoTwoBitParams(720, 720), &host->record);
    int32_t next = 0;
    // Twenty values of 0x0101 and no end mark, so call 1 is refused before the later calls get
    // what they depend on.
    std::vector<uint8_t> noEnd(40, 1);
    EXPECT_EQ(ctx.Feed(noEnd, &next), TK_ERR_RESOURCE);
    host->record.screenHeader = nullptr;
    EXPECT_EQ(ctx.Feed({}, &next), TK_OK);  // picks from the values read
    // Calls 3 and 4 have to report an error here instead of working on tables that were never set
    // up.
    EXPECT_EQ(ctx.Feed(tktest::MatrixResource(8, 8), &next), TK_ERR_RESOURCE);
    EXPECT_EQ(ctx.Feed(FlatSplit(), &next), TK_ERR_RESOURCE);
}

TEST(Series36, EveryAllocationFailureIsReportedAndReleased) {
    const int64_t live = tk::testing::LiveBlocks();
    HalftoneParams p = tktest::MonoTwoBitParams(720, 720);
    // An xExpand of 3 leads to replicate 2, which brings the replication buffer into the set of
    // allocations under test.
    p.xExpand = 3;
    for (uint64_t k = 2; k <= 6; ++k) {  // allocation 1 is the context
        auto host = tktest::MonoRecord();
        {
            ContextGuard ctx(p, &host->record);
            // The count starts after the context exists, so allocation k of the series overall is
            // number k - 1 from here.
            tk::testing::FailAllocationAt(k - 1);
            TkStatus failed = TK_OK;
            const std::vector<uint8_t> resources[] = {tktest::StandardIds(), {}, tktest::MatrixResource(8, 8),
                                                      FlatSplit()};
            for (const auto &r : resources) {
                int32_t next = 0;
                const TkStatus st = ctx.Feed(r, &next);
                if (st != TK_OK) {
                    failed = st;
                    break;
                }
            }
            // Switches the forced failure off, so that it cannot strike in the next round if it
            // was not used up.
            tk::testing::FailAllocationAt(0);
            EXPECT_EQ(failed, TK_ERR_ALLOC) << "allocation " << k;
            EXPECT_EQ(ctx->seriesComplete, 0u);
        }
        // Checked after the context is gone: wherever the series broke off, the blocks made up to
        // that point have been freed.
        EXPECT_EQ(tk::testing::LiveBlocks(), live) << "allocation " << k;
    }
}

}  // namespace
