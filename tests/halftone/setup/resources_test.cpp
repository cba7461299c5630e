// Resource formats shared by the series and the working-block rules.
#include <gtest/gtest.h>

#include <vector>

#include "frame/memblock.h"
#include "halftone/setup/screen_tables.h"
#include "setup_fixtures.h"

namespace {

using tktest::ContextGuard;

// Checks how resource bytes become context state: the identifier list fills resourceIds, the
// resolution picks the matrix identifier from it, and the matrix itself is unpacked into its
// working block. The two header readers decide whether a screening header or screening block is
// acceptable, and AllocErrorRows lays out the zeroed row buffers. The tests that need a context
// build it over a monochrome host record, and the context gives its blocks back when it goes out
// of scope, which the live-block counts confirm. Several tests also pin what a refused call leaves
// behind.
TEST(ParseResourceIds, EndMarkWithinFifteenValues) {
    auto host = tktest::MonoRecord();
    ContextGuard ctx(tktest::MonoTwoBitParams(720, 720), &host->record);

    ASSERT_EQ(tk::ParseResourceIds(ctx.get(), tk::UnsizedResource(tktest::IdList({}).data())), TK_OK);
    for (uint16_t id : ctx->resourceIds) EXPECT_EQ(id, 0xFFFF);

    std::vector<uint8_t> fourteen;
    for (uint16_t i = 0; i < 14; ++i) tktest::PutU16(fourteen, 2 * i, static_cast<uint16_t>(1000 + i));
    // The end mark sits at byte 28, the fifteenth value, which is the last place where it is
    // accepted.
    tktest::PutU16(fourteen, 28, 0xFFFF);
    ASSERT_EQ(tk::ParseResourceIds(ctx.get(), tk::UnsizedResource(fourteen.data())), TK_OK);
    for (int i = 0; i < 14; ++i) EXPECT_EQ(ctx->resourceIds[i], 1000 + i);
    EXPECT_EQ(ctx->resourceIds[14], 0xFFFF);
    // Places after the mark are filled with 0xFFFF too, so a later pick finds no stale identifier
    // there.
    EXPECT_EQ(ctx->resourceIds[15], 0xFFFF);

    // Fifteen identifiers: the first fifteen places hold them, the last one
    // keeps what it had.
    ctx->resourceIds[15] = 4321;
    std::vector<uint8_t> fifteen;
    for (uint16_t i = 0; i < 15; ++i) tktest::PutU16(fifteen, 2 * i, static_cast<uint16_t>(2000 + i));
    tktest::PutU16(fifteen, 30, 0xFFFF);
    EXPECT_EQ(tk::ParseResourceIds(ctx.get(), tk::UnsizedResource(fifteen.data())), TK_ERR_RESOURCE);
    // Values are stored while the list is being read, so even a refused list has replaced the
    // earlier identifiers.
    for (int i = 0; i < 14; ++i) EXPECT_EQ(ctx->resourceIds[i], 2000 + i);
    EXPECT_EQ(ctx->resourceIds[15], 4321);
}

TEST(PickMatrixId, PositionByResolutionPair) {
    struct Case {
        int32_t x, y;
        int position;
    };
    // The ratio alone does not decide: 1440 x 720 and 720 x 360 are both two to one but give
    // positions 3 and 2. Likewise 360 x 720 gives 4, while 360 x 1440 falls back to 1.
    const Case cases[] = {
        {2880, 720, 3}, {1440, 720, 3}, {1440, 360, 3}, {720, 720, 1},  {1440, 1440, 1},
        {720, 360, 2},  {1080, 360, 2}, {1000, 720, 2}, {360, 720, 4},  {720, 1440, 4},
        {360, 1440, 1}, {720, 1000, 1},
        // Signed comparisons of wrapping products: 4 x 0x40000000 wraps to 0.
        {0, 0, 3},      {100, 0x40000000, 3}, {-720, 720, 1},
    };
    for (const Case &c : cases) EXPECT_EQ(tk::PickMatrixPosition(tk::ClassifyResolution(c.x, c.y)), c.position) << c.x << "x" << c.y;

    auto host = tktest::MonoRecord();
    // 360 x 720 selects position 4, counted from 0, which is the value 0xFFFE in the list below.
    ContextGuard ctx(tktest::MonoTwoBitParams(360, 720), &host->record);
    ASSERT_EQ(tk::ParseResourceIds(ctx.get(), tk::UnsizedResource(tktest::IdList({1, 2, 3, 4, 0xFFFE}).data())),
              TK_OK);
    int32_t next = 0;
    EXPECT_EQ(tk::PickMatrixId(ctx.get(), &next), TK_OK);
    EXPECT_EQ(next, -2);  // sign-extended from 16 bits
    // With three identifiers, position 4 holds the fill value 0xFFFF. It reads as -1, and next
    // receives it although the call is refused.
    ASSERT_EQ(tk::ParseResourceIds(ctx.get(), tk::UnsizedResource(tktest::IdList({1, 2, 3}).data())), TK_OK);
    EXPECT_EQ(tk::PickMatrixId(ctx.get(), &next), TK_ERR_RESOURCE);
    EXPECT_EQ(next, -1);
}

TEST(ScreeningHeaderKind, KindsAndRefusal) {
    struct Case {
        const char *what;
        std::vector<uint8_t> header;  // empty: no header
        TkStatus status;
        uint32_t kind;
    };
    std::vector<uint8_t> kind1 = {4, 0, 0, 0, 0xFE, 0xFF, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> both = tktest::Kind2Header(0, 1, 2);
    // These two bytes are the kind 1 mark, written over a kind 2 header; the kind 1 mark wins.
    both[4] = 0xFE;
    both[5] = 0xFF;
    std::vector<uint8_t> badMagic = tktest::Kind2Header(0, 1, 2);
    badMagic[11] = 0xDD;
    std::vector<uint8_t> badLead = tktest::Kind2Header(0, 1, 2);
    badLead[1] = 1;
    const Case cases[] = {
        {"none", {}, TK_OK, 0},
        {"kind 1", kind1, TK_OK, 1},
        {"kind 2", tktest::Kind2Header(2, 1, 2), TK_OK, 2},
        {"kind 1 and kind 2 marks", both, TK_OK, 1},
        {"wrong magic", badMagic, TK_ERR_RESOURCE, 9},
        {"wrong lead word", badLead, TK_ERR_RESOURCE, 9},
    };
    for (const Case &c : cases) {
        auto host = tktest::MonoRecord();
        if (c.header.empty()) {
            host->record.screenHeader = nullptr;
        } else {
            host->SetHeader(c.header);
        }
        ContextGuard ctx(tktest::MonoTwoBitParams(720, 720), &host->record);
        // 9 is a kind that no header yields, so finding it afterwards proves that a refusal did
        // not touch lutKind. A null header is no refusal here: it stores kind 0.
        ctx->lutKind = 9;
        EXPECT_EQ(tk::ScreeningHeaderKind(ctx.get()), c.status) << c.what;
        EXPECT_EQ(ctx->lutKind, c.kind) << c.what;
    }
}

TEST(ScreeningBlockHeader, EveryFieldChecked) {
    const std::vector<uint8_t> good = tktest::ScreeningBlock(256, std::vector<uint8_t>(768, 0));
    int32_t count = 0;
    EXPECT_TRUE(tk::ReadScreeningBlockHeader(tk::UnsizedResource(good.data()), &count));
    EXPECT_EQ(count, 256);

    struct Breakage {
        const char *what;
        size_t at;
        uint8_t value;
    };
    const Breakage breakages[] = {
        {"magic", 6, 0xF8}, {"zero word", 9, 1}, {"format 3", 16, 2}, {"format high byte", 17, 1},
    };
    for (const Breakage &b : breakages) {
        // A fresh copy is damaged in one byte, so a refusal can be put down to that byte alone.
        std::vector<uint8_t> block = good;
        block[b.at] = b.value;
        EXPECT_FALSE(tk::ReadScreeningBlockHeader(tk::UnsizedResource(block.data()), &count)) << b.what;
    }
    // The total size must cover 3 x (N + 14) bytes.
    std::vector<uint8_t> block = good;
    // For 256 entries the smallest accepted total is 3 x 270 = 810; 809 is refused.
    tktest::PutU32(block, 0, 3 * (256 + 14));
    EXPECT_TRUE(tk::ReadScreeningBlockHeader(tk::UnsizedResource(block.data()), &count));
    tktest::PutU32(block, 0, 3 * (256 + 14) - 1);
    EXPECT_FALSE(tk::ReadScreeningBlockHeader(tk::UnsizedResource(block.data()), &count));
}

TEST(LoadDitherMatrix, WidthCode255Reads256) {
    auto host = tktest::MonoRecord();
    ContextGuard ctx(tktest::MonoTwoBitParams(720, 720), &host->record);
    const std::vector<uint8_t> m = tktest::MatrixResource(255, 16);
    // Code 255 stands for a width of 256, which a byte cannot hold. That makes 256 x 16 = 4096
    // cells of two bytes, or 8192 bytes.
    ASSERT_EQ(tk::LoadDitherMatrix(ctx.get(), tk::UnsizedResource(m.data())), TK_OK);
    EXPECT_EQ(ctx->matrixWidth, 256u);
    EXPECT_EQ(ctx->matrixHeight, 16u);
    EXPECT_EQ(ctx->matrixCells, 4096u);
    EXPECT_EQ(ctx->blocks[tk::kBlockMatrix].size, 8192u);
    const auto *values = tk::BlockData<uint16_t>(ctx.get(), tk::kBlockMatrix);
    EXPECT_EQ(values[0], 1);
    // Cells are stored row by row and hold their index plus one, so row 3, column 5 is expected to
    // hold 774. A stride of 255 would be caught here.
    EXPECT_EQ(values[3 * 256 + 5], 3 * 256 + 5 + 1);
    EXPECT_EQ(values[4095], 4096);
}

TEST(LoadDitherMatrix, OddCellCountRoundsTheBlockUp) {
    auto host = tktest::MonoRecord();
    ContextGuard ctx(tktest::MonoTwoBitParams(720, 720), &host->record);
    const std::vector<uint8_t> m = tktest::MatrixResource(3, 3);
    // Nine cells take 18 bytes and the block is rounded up to 20.
    ASSERT_EQ(tk::LoadDitherMatrix(ctx.get(), tk::UnsizedResource(m.data())), TK_OK);
    EXPECT_EQ(ctx->blocks[tk::kBlockMatrix].size, 20u);
    EXPECT_EQ(tk::BlockData<uint16_t>(ctx.get(), tk::kBlockMatrix)[8], 9);
}

TEST(AllocErrorRows, SharedUpTo65535Bytes) {
    struct Case {
        uint32_t lastPixel;
        bool shared;
    };
    // 17 rows of 4 x 903 + 240 = 3852 bytes fit 65535 / 17 = 3855; 904 do not.
    const Case cases[] = {{902, true}, {903, false}};
    auto host = tktest::MonoRecord();
    for (const Case &c : cases) {
        HalftoneParams p = tktest::MonoTwoBitParams(720, 720);
        p.lastPixel = c.lastPixel;
        const int64_t live = tk::testing::LiveBlocks();
        {
            ContextGuard ctx(p, &host->record);
            // Rows go to blocks 3 to 19. At lastPixel 902 they total 17 x 3852 = 65484 bytes and
            // share one allocation; at 903 they would need 17 x 3856 = 65552, so each gets its
            // own.
            ASSERT_EQ(tk::AllocErrorRows(ctx.get(), 3, 17), TK_OK);
            const uint32_t rowBytes = 4 * (c.lastPixel + 1) + 240;
            const auto *first = static_cast<uint8_t *>(ctx->blocks[3].data);
            for (int b = 3; b < 20; ++b) {
                const tk::MemBlock &block = ctx->blocks[b];
                ASSERT_NE(block.data, nullptr);
                const auto *bytes = static_cast<const uint8_t *>(block.data);
                for (uint32_t i = 0; i < rowBytes; ++i) ASSERT_EQ(bytes[i], 0) << b;
                if (c.shared) {
                    EXPECT_EQ(block.data, first + (b - 3) * rowBytes);
                    // Only block 3 carries the handle and the full size; the others are views into
                    // it, so the memory is released once.
                    EXPECT_EQ(block.handle == nullptr, b != 3);
                    EXPECT_EQ(block.size, b == 3 ? 17 * rowBytes : rowBytes);
                } else {
                    EXPECT_EQ(block.handle, block.data);
                    EXPECT_EQ(block.size, rowBytes);
                }
            }
            // The extra 1 is the context itself.
            EXPECT_EQ(tk::testing::LiveBlocks(), live + 1 + (c.shared ? 1 : 17));
        }
        EXPECT_EQ(tk::testing::LiveBlocks(), live);
    }
}

TEST(AllocErrorRows, SeparateRowsStopAtTheFirstFailure) {
    auto host = tktest::MonoRecord();
    HalftoneParams p = tktest::MonoTwoBitParams(720, 720);
    // One row takes 4 x 20001 + 240 = 80244 bytes, more than the sharing limit, which forces
    // separate rows.
    p.lastPixel = 20000;
    const int64_t live = tk::testing::LiveBlocks();
    {
        ContextGuard ctx(p, &host->record);
        // The count starts here, after the context was allocated, so the third allocation is the
        // row of block 5. Blocks 3 and 4 stay with the context, which frees them at the end of the
        // scope.
        tk::testing::FailAllocationAt(3);
        EXPECT_EQ(tk::AllocErrorRows(ctx.get(), 3, 7), TK_ERR_ALLOC);
        EXPECT_NE(ctx->blocks[4].handle, nullptr);
        EXPECT_EQ(ctx->blocks[5].handle, nullptr);
        EXPECT_EQ(ctx->blocks[6].handle, nullptr);
    }
    EXPECT_EQ(tk::testing::LiveBlocks(), live);
}

}  // namespace

namespace {

TEST(LoadDitherMatrix, EmptySideIsRefusedBeforeAnythingIsWritten) {
    // One zero side is enough for a refusal. The cell count must stay 0 and no block may appear,
    // so later steps cannot mistake the matrix for a loaded one.
    for (const auto &[w, h] : {std::pair<uint8_t, uint8_t>{0, 16}, {16, 0}, {0, 0}}) {
        auto host = tktest::MonoRecord();
        ContextGuard ctx(tktest::MonoTwoBitParams(720, 720), &host->record);
        const std::vector<uint8_t> m = tktest::MatrixResource(w, h);
        EXPECT_EQ(tk::LoadDitherMatrix(ctx.get(), tk::UnsizedResource(m.data())), TK_ERR_RESOURCE)
            << int(w) << "x" << int(h);
        EXPECT_EQ(ctx->matrixCells, 0u);
        EXPECT_EQ(ctx->blocks[tk::kBlockMatrix].handle, nullptr);
    }
}

}  // namespace
