// HalftoneNew (checks, mode selection, copies) and HalftoneDelete.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "frame/memblock.h"
#include "halftone/halftone_context.h"
#include "setup_fixtures.h"

namespace {

using tktest::Ctx;

// One call of HalftoneNew and the status it must give. Several rows are faulty in more than one
// way, so the status shows which check runs first: with reserved set and null parameters the
// answer is TK_ERR_RESERVED, not TK_ERR_PARAM.
struct NewCase {
    const char *what;
    uint32_t reserved;
    bool nullParams;
    bool nullList;
    // The list itself is there, but its slot 0 holds null.
    bool nullFirst;
    uint32_t version;
    uint32_t pixelFormat;
    uint32_t colourMode;
    TkStatus expected;
};

TEST(HalftoneNew, ChecksInTheirOrder) {
    const NewCase cases[] = {
        {"reserved before null params", 1, true, true, true, 1, 0, 0, TK_ERR_RESERVED},
        {"null params before null list", 0, true, true, true, 1, 0, 0, TK_ERR_PARAM},
        {"null list", 0, false, true, false, 2, 0, 0, TK_ERR_INPUT},
        {"null first record before version", 0, false, false, true, 2, 0, 0, TK_ERR_INPUT},
        {"version", 0, false, false, false, 2, 0, 7, TK_ERR_PARAM},
        {"colour mode 1", 0, false, false, false, 1, 1, 1, TK_ERR_PARAM},
        {"pixel format without colour mode", 0, false, false, false, 1, 1, 0, TK_ERR_PARAM},
        {"colour mode without pixel format", 0, false, false, false, 1, 0, 4, TK_ERR_PARAM},
        {"monochrome", 0, false, false, false, 1, 0, 0, TK_OK},
        {"colour", 0, false, false, false, 1, 3, 4, TK_OK},
    };
    // One record serves every row; a row differs only in the parameters and in which pointers are
    // nulled.
    auto host = tktest::MonoRecord();
    for (const NewCase &c : cases) {
        HalftoneParams p = tktest::MonoTwoBitParams(720, 720);
        p.version = c.version;
        p.pixelFormat = c.pixelFormat;
        p.colourMode = c.colourMode;
        const LutRecord *records[2] = {c.nullFirst ? nullptr : &host->record, nullptr};
        // Baseline taken after the fixtures exist, so their own blocks cannot disturb the
        // comparison at the end of the row.
        const int64_t live = tk::testing::LiveBlocks();
        uint32_t value = 0;
        void *handle = nullptr;
        const TkStatus st = HalftoneNew(c.nullParams ? nullptr : &p, c.nullList ? nullptr : records,
                                        c.reserved, &value, &handle);
        EXPECT_EQ(st, c.expected) << c.what;
        if (st == TK_OK) {
            EXPECT_EQ(HalftoneDelete(handle), TK_OK) << c.what;
        }
        // Holds for both outcomes: a refused call may leave no block behind, and an accepted one
        // is balanced by the delete above.
        EXPECT_EQ(tk::testing::LiveBlocks(), live) << c.what;
    }
}

// Parameters that decide the mode. In refused rows the mode is written as 0 and is not compared,
// since there is no context to read it from.
struct ModeCase {
    uint32_t dotBits;
    uint32_t colourMode;
    int32_t xExpand;
    uint32_t extSelect;
    uint32_t extMagic;
    TkStatus status;
    uint32_t mode;
};

TEST(HalftoneNew, ModeSelectionRows) {
    constexpr uint32_t kMagic = TK_EXT_MAGIC;
    // An xExpand of -1 selects the extended form, where extMagic must match and extSelect then
    // counts. The same extSelect means different things per dotBits: 1 gives mode 3 with two bits
    // but is refused with one, while 2 is refused with two bits and gives mode 8 with one.
    const ModeCase cases[] = {
        {2, 4, 0, 0, 0, TK_OK, 7},
        {2, 4, -1, 5, kMagic, TK_OK, 7},
        {2, 0, 3, 1, 0, TK_OK, 6},  // extSelect is read only in the extended form
        {2, 0, -1, 0, kMagic, TK_OK, 6},
        {2, 0, -1, 1, kMagic, TK_OK, 3},
        {2, 0, -1, 2, kMagic, TK_ERR_UNSUPPORTED, 0},
        {2, 0, -1, 1, 0x300C9, TK_ERR_UNSUPPORTED, 0},
        {2, 4, -1, 0, 0, TK_ERR_UNSUPPORTED, 0},
        {1, 0, 7, 1, 0, TK_OK, 8},
        {0, 4, 7, 0, 0, TK_OK, 8},
        {3, 0, 7, 0, 0, TK_OK, 8},
        {1, 0, -1, 1, kMagic, TK_ERR_UNSUPPORTED, 0},
        {1, 0, -1, 0, kMagic, TK_OK, 8},
        {1, 0, -1, 2, kMagic, TK_OK, 8},
        {1, 4, -1, 0, 1, TK_ERR_UNSUPPORTED, 0},
    };
    auto host = tktest::MonoRecord();
    const LutRecord *records[2] = {&host->record, nullptr};
    for (const ModeCase &c : cases) {
        HalftoneParams p = tktest::MonoTwoBitParams(720, 720);
        p.dotBits = c.dotBits;
        p.colourMode = c.colourMode;
        // Pixel format and colour mode must be both zero or both non-zero; otherwise HalftoneNew
        // answers TK_ERR_PARAM and the row never gets as far as mode selection.
        p.pixelFormat = c.colourMode == 0 ? 0 : 1;
        p.xExpand = c.xExpand;
        p.extSelect = c.extSelect;
        p.extMagic = c.extMagic;
        const int64_t live = tk::testing::LiveBlocks();
        uint32_t value = 0;
        void *handle = nullptr;
        const TkStatus st = HalftoneNew(&p, records, 0, &value, &handle);
        SCOPED_TRACE(::testing::Message() << "dotBits " << c.dotBits << " colourMode " << c.colourMode
                                          << " xExpand " << c.xExpand << " extSelect " << c.extSelect);
        // Must be an ASSERT, because the next step reads the mode through the handle, which is
        // null if the call failed unexpectedly.
        ASSERT_EQ(st, c.status);
        if (st == TK_OK) {
            EXPECT_EQ(Ctx(handle)->mode, c.mode);
            EXPECT_EQ(HalftoneDelete(handle), TK_OK);
        } else {
            // The refusal came after the table code was handed back.
            EXPECT_EQ(value, 321u);
        }
        EXPECT_EQ(tk::testing::LiveBlocks(), live);
    }
}

// A dot split of small dots only: level k prints k / 255 of a small dot.
std::vector<uint8_t> SmallDotSplit() {
    std::vector<uint8_t> triples;
    // Only the first amount of each triple grows; the other two stay zero, so the sum at level k
    // is k and never passes 255.
    for (int k = 0; k < 256; ++k) triples.insert(triples.end(), {static_cast<uint8_t>(k), 0, 0});
    return tktest::ScreeningBlock(256, triples);
}

// What a host sees of the context HalftoneNew makes: outValue is the first
// record's tableCode, rows run up to lastPixel and not one pixel further,
// and the context works on copies: the host may overwrite its parameter
// block and records once HalftoneNew has returned.
TEST(HalftoneNew, WorksOnItsOwnCopies) {
    auto first = tktest::MonoRecord();
    auto second = tktest::MonoRecord();
    // Differs from the first record's 321, so the returned value tells which record it came from.
    second->record.tableCode = 999;
    constexpr uint32_t kPixels = 1440;
    std::vector<uint8_t> input(kPixels);
    // The cast wraps at 256, and as 7 is odd, each run of 256 pixels takes every input level once:
    // pixel 36 is 252, pixel 37 is 259 - 256 = 3.
    for (uint32_t x = 0; x < kPixels; ++x) input[x] = static_cast<uint8_t>(x * 7);
    // Runs the whole life of a context and returns the printed row. With overwrite set, the host's
    // structures are wrecked before the first resource is fed, so a later read through the host's
    // pointers would change the row or a status.
    auto screen = [&](bool overwrite) {
        HalftoneParams p = tktest::MonoTwoBitParams(1440, 720);
        // lastPixel is inclusive: 1440 pixels end at 1439.
        p.lastPixel = kPixels - 1;
        // Local copies take the overwriting, so the second run starts from the same records as the
        // first. Tables the records point to are not cleared, only the structures.
        LutRecord one = first->record;
        LutRecord two = second->record;
        const LutRecord *records[2] = {&one, &two};
        uint32_t value = 0;
        void *handle = nullptr;
        EXPECT_EQ(HalftoneNew(&p, records, 0, &value, &handle), TK_OK);
        EXPECT_EQ(value, 321u);
        if (overwrite) {
            std::memset(&p, 0xFF, sizeof p);
            std::memset(&one, 0, sizeof one);
            std::memset(&two, 0, sizeof two);
        }
        int32_t next = 0;
        for (const auto &r : {tktest::StandardIds(), std::vector<uint8_t>{}, tktest::MatrixResource(8, 8),
                              SmallDotSplit()})
            EXPECT_EQ(tktest::Feed(handle, r, &next), TK_OK);
        // After the fourth resource the series asks for nothing more, which it reports as -1.
        EXPECT_EQ(next, -1);
        // At two bits a pixel, 1440 pixels fill 360 bytes; one spare byte follows.
        std::vector<uint8_t> row(kPixels / 4 + 1, 0);
        const uint8_t *in[1] = {input.data()};
        uint8_t *out[1] = {row.data()};
        EXPECT_EQ(Halftone(handle, in, out, 0, 0, kPixels, 0, 1, 0, 0, 0), TK_OK);
        EXPECT_EQ(Halftone(handle, in, out, 0, 0, kPixels, 1, 1, 1, 0, 0), TK_ERR_RANGE);
        EXPECT_EQ(HalftoneDelete(handle), TK_OK);
        return row;
    };
    const std::vector<uint8_t> kept = screen(false);
    // Guards the comparison below: two rows that are entirely zero would match without proving
    // anything.
    EXPECT_NE(std::count(kept.begin(), kept.end(), 0), static_cast<long>(kept.size()));
    EXPECT_EQ(screen(true), kept);
}

TEST(HalftoneNew, AllocationFailureLeavesNothing) {
    auto host = tktest::MonoRecord();
    const LutRecord *records[2] = {&host->record, nullptr};
    HalftoneParams p = tktest::MonoTwoBitParams(720, 720);
    const int64_t live = tk::testing::LiveBlocks();
    // Armed right before the call, so the fixtures' own allocations are already done. The ASSERT
    // matters because this test has no HalftoneDelete: if the failure were not armed, a context
    // could be made and never released.
    ASSERT_TRUE(tk::testing::FailAllocationAt(1));
    uint32_t value = 0;
    void *handle = nullptr;
    EXPECT_EQ(HalftoneNew(&p, records, 0, &value, &handle), TK_ERR_ALLOC);
    EXPECT_EQ(tk::testing::LiveBlocks(), live);
}

TEST(HalftoneDelete, ReleasesOwnedBlocksAndSkipsViews) {
    auto host = tktest::MonoRecord();
    const LutRecord *records[2] = {&host->record, nullptr};
    HalftoneParams p = tktest::MonoTwoBitParams(720, 720);
    const int64_t live = tk::testing::LiveBlocks();
    uint32_t value = 0;
    void *handle = nullptr;
    ASSERT_EQ(HalftoneNew(&p, records, 0, &value, &handle), TK_OK);
    // The context is a single block; the copies of the parameters and records add none of their
    // own.
    EXPECT_EQ(tk::testing::LiveBlocks(), live + 1);
    int32_t next = 0;
    // Three error rows in one allocation with two views, then the tone table.
    ASSERT_EQ(tktest::Feed(handle, tktest::StandardIds(), &next), TK_OK);
    ASSERT_EQ(tktest::Feed(handle, {}, &next), TK_OK);
    // Context, error rows and tone table make three. The two views point into the error row
    // allocation and add nothing to the count.
    EXPECT_EQ(tk::testing::LiveBlocks(), live + 3);
    // The series is only half fed here, so deletion has to work on a context that is not yet ready
    // to print. Freeing a view as if it were owned would release memory inside another block.
    EXPECT_EQ(HalftoneDelete(handle), TK_OK);
    EXPECT_EQ(tk::testing::LiveBlocks(), live);
}

}  // namespace
