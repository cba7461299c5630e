// The band kernels' call: checks, error-row upkeep, pair reading, the
// generator and the packing of the dot codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halftone/band/band_fixtures.h"
#include "halftone/band/band_rand.h"

namespace {

using tktest::BandCall;
using tktest::BandContext;
using tktest::OnFreshThread;

// Width of the test contexts in pixels. No error-row column in these tests reaches it, so it also
// stands for "none" in UpkeepCase::alsoCleared and for the end of a full row.
constexpr uint32_t kMax = 64;
// Eight bytes per pixel, one ink amount in each; this form runs without selector rows.
constexpr uint32_t kDirectFormat = 8;
// Three bytes per pixel, turned into inks through the colour tables, so the selector rows must be
// present.
constexpr uint32_t kColourFormat = 1;

// Full density of ink 0 fills both sizes of plane 0 (S = 4080 for units 1
// and 2): every such pixel gets code 3.
void FullInkZero(BandContext &bc) { bc.SetEntry(false, 510, 255, 255, 0); }

// Needs a BandCall built with 8 bytes per pixel: pixel 2, ink 3 is byte 8 x 2 + 3 = 19 of the row.
void SetDirectInk(BandCall &call, int row, uint32_t pixel, int ink, uint8_t value) {
    call.colour[row][8 * pixel + static_cast<uint32_t>(ink)] = value;
}

// ---- checks ---------------------------------------------------------------------------

struct CheckCase {
    // Suffix of the generated test name, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char *name;
    uint32_t pixelFormat;
    // With 0 the call reads two input rows and needs both colour slots. With 1 a direct format
    // gets by without slot 1, while a colour format still needs it.
    uint32_t yExpand;
    int nullSlot;      // -2: none, -1: the slot array
    int nullOutput;    // -2: none, -1: the row array
    uint32_t pixelCount;
    uint32_t firstColumn;
    uint32_t dotBits;
    uint32_t rowCount;
    // TK_OK marks a case on the accepted side of a limit; the body then stops after the status,
    // since the kernel has rightly written its rows.
    TkStatus expect;
};

class BandChecks : public ::testing::TestWithParam<CheckCase> {};

// Fills everything a call may change with known values, makes the call with one or more bad
// arguments, and then looks for those values again. A check placed after the first write would
// fail here even with the right status.
TEST_P(BandChecks, RefusedBeforeAnythingIsTouched) {
    const CheckCase c = GetParam();
    BandContext bc(kMax, c.pixelFormat);
    tk::HalftoneContext *ctx = bc.ctx();
    ctx->yExpand = c.yExpand;
    ctx->dotBits = c.dotBits;
    // Row 0 after a row 9 that ended at column 20 would clear the error rows from column 20 on and
    // replace both fields. Their survival shows that the refusal came before the upkeep.
    ctx->lastRow = 9;
    ctx->lastRowEnd = 20;
    bc.FillErrorRows(5);
    BandCall call(kMax, 8, 20, 0xAB);

    // Slots 0 and 1 are the two colour rows, slots 2 and 3 their selector rows; nullSlot uses the
    // same numbering.
    const uint8_t *slots[4] = {call.colour[0].data(), call.colour[1].data(),
                               call.selector[0].data(), call.selector[1].data()};
    uint8_t *rows[2] = {call.out[0].data(), call.out[1].data()};
    if (c.nullSlot >= 0) slots[c.nullSlot] = nullptr;
    if (c.nullOutput >= 0) rows[c.nullOutput] = nullptr;
    // The arrays are passed directly, not through BandCall::Run, because Run builds its own and
    // could not pass a null array or a null entry. The dot offset and the row index are 0 in all
    // cases.
    const TkStatus status =
        tk::BandKernelSquare(ctx, c.nullSlot == -1 ? nullptr : slots,
                             c.nullOutput == -1 ? nullptr : rows, 20, 0, c.pixelCount,
                             c.firstColumn, c.rowCount, 0);
    EXPECT_EQ(status, c.expect);
    if (c.expect == TK_OK) return;
    EXPECT_EQ(ctx->lastRow, 9u);
    EXPECT_EQ(ctx->lastRowEnd, 20u);
    for (int k = 0; k < tk::kUnitCount; ++k)
        for (uint32_t x = 0; x < kMax; ++x) ASSERT_EQ(bc.ErrorRow(k)[x], 5);
    for (int k = 0; k < 2; ++k)
        for (const uint8_t b : call.out[k]) ASSERT_EQ(b, 0xAB);
}

// Cases with two bad arguments fix the order of the checks: slots, output rows, range, dot bits,
// row count. The range limit is 64 columns: 60 + 4 = 64 is accepted and 62 + 4 = 66 refused.
// Column 0xFFFFFFFE plus 4 wraps to 2 in 32 bits, so a check on the plain sum would let it
// through.
INSTANTIATE_TEST_SUITE_P(
    Band, BandChecks,
    ::testing::Values(
        CheckCase{"SlotArrayNull", 1, 0, -1, -2, 4, 0, 2, 2, TK_ERR_INPUT},
        CheckCase{"Slot0Null", 1, 0, 0, -2, 4, 0, 2, 2, TK_ERR_INPUT},
        CheckCase{"Slot1NullTwoInputRows", 8, 0, 1, -2, 4, 0, 2, 2, TK_ERR_INPUT},
        CheckCase{"Slot1NullColourOneInputRow", 1, 1, 1, -2, 4, 0, 2, 2, TK_ERR_INPUT},
        CheckCase{"Slot1NullDirectOneInputRow", 8, 1, 1, -2, 4, 0, 2, 2, TK_OK},
        CheckCase{"Selector0NullColour", 1, 0, 2, -2, 4, 0, 2, 2, TK_ERR_INPUT},
        CheckCase{"Selector1NullColour", 1, 0, 3, -2, 4, 0, 2, 2, TK_ERR_INPUT},
        CheckCase{"SelectorNullDirect", 8, 0, 3, -2, 4, 0, 2, 2, TK_OK},
        CheckCase{"SlotBeforeOutput", 1, 0, 0, 0, 4, 0, 2, 2, TK_ERR_INPUT},
        CheckCase{"RowArrayNull", 8, 0, -2, -1, 4, 0, 2, 2, TK_ERR_RESERVED},
        CheckCase{"Row0Null", 8, 0, -2, 0, 4, 0, 2, 2, TK_ERR_RESERVED},
        CheckCase{"Row1Null", 8, 0, -2, 1, 4, 0, 2, 2, TK_ERR_RESERVED},
        CheckCase{"OutputBeforeRange", 8, 0, -2, 1, 4, 62, 2, 2, TK_ERR_RESERVED},
        CheckCase{"PastTheRow", 8, 0, -2, -2, 4, 62, 2, 2, TK_ERR_RANGE},
        CheckCase{"EndsAtTheRow", 8, 0, -2, -2, 4, 60, 2, 2, TK_OK},
        CheckCase{"RangeThatWraps", 8, 0, -2, -2, 4, 0xFFFFFFFEu, 2, 2, TK_ERR_RANGE},
        CheckCase{"RangeBeforeDotBits", 8, 0, -2, -2, 4, 62, 1, 2, TK_ERR_RANGE},
        CheckCase{"DotBits", 8, 0, -2, -2, 4, 0, 1, 2, TK_ERR_DOT_BITS},
        CheckCase{"DotBitsBeforeRowCount", 8, 0, -2, -2, 4, 0, 1, 1, TK_ERR_DOT_BITS},
        CheckCase{"RowCount", 8, 0, -2, -2, 4, 0, 2, 1, TK_ERR_ROW_COUNT}),
    [](const ::testing::TestParamInfo<CheckCase> &info) { return std::string(info.param.name); });

// CheckCase has no field for the dot offset, so this refusal has its own test; it gives the same
// status as a missing input row.
TEST(BandKernel, NegativeDotOffsetIsRefused) {
    BandContext bc(kMax, kDirectFormat);
    BandCall call(kMax, 8, 20, 0xAB);
    EXPECT_EQ(call.Run(tk::BandKernelSquare, bc.ctx(), -1, 4, 0, 1), TK_ERR_INPUT);
    for (const uint8_t b : call.out[0]) ASSERT_EQ(b, 0xAB);
}

// ---- packing of the dot codes -------------------------------------------------------------

TEST(BandKernel, DotOffsetThreeKeepsTheFirstThreeDotsAndClearsAfterTheLast) {
    OnFreshThread([] {
        // The thresholds stay as the context set them up; the full table entry alone decides the
        // codes.
        BandContext bc(kMax, kDirectFormat);
        FullInkZero(bc);
        // With all bits set beforehand, a kept dot reads 3 and a cleared one 0. The stride of 4
        // puts plane 1 at byte 4 of the row.
        BandCall call(kMax, 8, 4, 0xFF);
        // A pair is two columns by two rows, so both input rows need the ink for its four pixels
        // to be full.
        for (uint32_t px = 0; px < 2; ++px)
            for (int row = 0; row < 2; ++row) SetDirectInk(call, row, px, 0, 255);
        // Four dots share a byte, the first in the top bits. At offset 3 the two pixels take dot
        // 3, the low two bits of byte 0, and dot 4, the top two bits of byte 1.
        ASSERT_EQ(call.Run(tk::BandKernelSquare, bc.ctx(), 3, 2, 0, 1), TK_OK);
        for (int row = 0; row < 2; ++row) {
            // Plane 0: both pixels code 3; plane 1: no ink, code 0.
            EXPECT_EQ(call.out[row][0], 0xFF);
            // Dot 4 is code 3, giving 0xC0; dots 5 to 7 follow the last pixel in the same byte and
            // are cleared.
            EXPECT_EQ(call.out[row][1], 0xC0);
            EXPECT_EQ(call.out[row][2], 0xFF);
            // The six bits of dots 0 to 2 are kept and dot 3 takes code 0, so 0xFF becomes 0xFC.
            EXPECT_EQ(call.out[row][4 + 0], 0xFC);
            EXPECT_EQ(call.out[row][4 + 1], 0x00);
            EXPECT_EQ(call.out[row][4 + 2], 0xFF);
        }
    });
}

// Codes cross the 32-bit accumulators: every second pair full, positions
// before the offset and bytes after the last one untouched.
TEST(BandKernel, CodesLandInTheirDotPositions) {
    // The offsets cover each place a first dot can have within a byte.
    for (const int32_t dotOffset : {0, 1, 2, 3}) {
        // Sixteen two-bit codes fill 32 bits, so these counts end just before, on and after such a
        // boundary. Offset 3 with 14 pixels ends at dot 17, one past the first sixteen.
        for (const uint32_t pixelCount : {2u, 14u, 16u, 30u, 34u, 48u}) {
            OnFreshThread([&] {
                BandContext bc(kMax, kDirectFormat);
                FullInkZero(bc);
                // The fill reads as code 1 in each position, which differs from the 0 and 3
                // expected of the pixels. A stride of 16 bytes gives the 64 positions checked
                // below.
                BandCall call(kMax, 8, 16, 0x55);
                for (uint32_t px = 0; px < pixelCount; ++px)
                    if ((px / 2) % 2 == 0)
                        for (int row = 0; row < 2; ++row) SetDirectInk(call, row, px, 0, 255);
                // First column 4 moves the pixels along the error rows only: the input is still
                // read from pixel 0 and the first code still lands at dotOffset.
                ASSERT_EQ(call.Run(tk::BandKernelSquare, bc.ctx(), dotOffset, pixelCount, 4, 1),
                          TK_OK);
                const uint32_t end = static_cast<uint32_t>(dotOffset) + pixelCount;
                for (int row = 0; row < 2; ++row) {
                    for (uint32_t pos = 0; pos < 64; ++pos) {
                        uint32_t expect;
                        // Output is written in whole bytes, so the end is rounded up to a multiple
                        // of four. Offset 1 with 14 pixels ends at 15: position 15 is cleared, 16
                        // and later keep the fill.
                        if (pos < static_cast<uint32_t>(dotOffset) || pos >= (end + 3) / 4 * 4)
                            expect = 1;  // 0x55: untouched
                        else if (pos >= end)
                            expect = 0;
                        else
                            expect = ((pos - dotOffset) / 2) % 2 == 0 ? 3 : 0;
                        // Stops at the first wrong position, since one shifted code would make
                        // many of the later ones fail too.
                        ASSERT_EQ(call.Code(row, 0, pos), expect)
                            << "offset " << dotOffset << " count " << pixelCount << " pos " << pos;
                    }
                }
            });
        }
    }
}

// ---- error-row upkeep -------------------------------------------------------------------------

struct UpkeepCase {
    const char *name;
    // The prev fields are the row and end column left by an earlier call; the other three are the
    // arguments of the call under test.
    uint32_t prevRow, prevEnd, rowIndex, firstColumn, pixelCount;
    // The range is half open, so equal bounds mean that nothing is cleared.
    uint32_t clearFrom, clearTo;  // columns expected cleared outside the call
    uint32_t alsoCleared;         // one more cleared column, or kMax for none
};

class BandUpkeep : public ::testing::TestWithParam<UpkeepCase> {};

// Plants 7 in the error rows, makes one call on white input and sorts the columns outside the call
// into cleared (0) and kept (7). The upkeep works from lastRow and lastRowEnd, which the test sets
// by hand in place of a real earlier call.
TEST_P(BandUpkeep, ClearsWhatTheNextCallMustNotContinue) {
    const UpkeepCase c = GetParam();
    OnFreshThread([&] {
        BandContext bc(kMax, kDirectFormat);
        bc.FillErrorRows(7);
        bc.ctx()->lastRow = c.prevRow;
        bc.ctx()->lastRowEnd = c.prevEnd;
        BandCall call(kMax, 8, 20);
        ASSERT_EQ(call.Run(tk::BandKernelSquare, bc.ctx(), 0, c.pixelCount, c.firstColumn,
                           c.rowIndex),
                  TK_OK);
        // The call must leave its own row and end behind, because the next call judges from them
        // what to clear.
        EXPECT_EQ(bc.ctx()->lastRow, c.rowIndex);
        EXPECT_EQ(bc.ctx()->lastRowEnd, c.firstColumn + c.pixelCount);
        // White pairs write their own columns and the two before them.
        const uint32_t callFrom = c.firstColumn >= 2 ? c.firstColumn - 2 : 0;
        const uint32_t callTo = c.firstColumn + c.pixelCount;
        for (int k = 0; k < tk::kUnitCount; ++k)
            for (uint32_t x = 0; x < kMax; ++x) {
                // The pairs overwrite these columns themselves, so their values say nothing about
                // the upkeep.
                if (x >= callFrom && x < callTo) continue;
                const bool cleared = (x >= c.clearFrom && x < c.clearTo) || x == c.alsoCleared;
                ASSERT_EQ(bc.ErrorRow(k)[x], cleared ? 0 : 7) << "row " << k << " column " << x;
            }
    });
}

// A step of up to two rows keeps the errors and a step of three clears them: 5 to 7 against 5 to
// 8. Row 15 clears what lies left of its first column. Rows 0 and 16 clear from the previous end
// on, so a previous row that ended at 64 leaves nothing to clear.
INSTANTIATE_TEST_SUITE_P(
    Band, BandUpkeep,
    ::testing::Values(
        UpkeepCase{"NextRowContinues", 5, 40, 6, 0, 40, 0, 0, kMax},
        UpkeepCase{"JumpOfThreeRowsClearsAll", 5, 40, 8, 0, 40, 0, kMax, kMax},
        UpkeepCase{"JumpOfTwoRowsContinues", 5, 40, 7, 0, 40, 0, 0, kMax},
        UpkeepCase{"Row15ClearsLeftOfItsSegment", 14, 20, 15, 30, 10, 0, 30, kMax},
        UpkeepCase{"Row15FromColumn0ClearsNothing", 14, 20, 15, 0, 10, 0, 0, kMax},
        UpkeepCase{"Row16ClearsRightOfThePreviousEnd", 15, 20, 16, 0, 10, 20, kMax, kMax},
        UpkeepCase{"Row16AfterAFullRowClearsNothing", 15, kMax, 16, 0, 10, 0, 0, kMax},
        UpkeepCase{"GapInARowClearsItsEdges", 5, 20, 5, 30, 10, 20, 21, 29},
        UpkeepCase{"GapInRow15ClearsAllOfIt", 15, 20, 15, 30, 10, 20, 30, kMax},
        UpkeepCase{"Row0ClearsFromThePreviousEnd", 3, 30, 0, 40, 4, 30, kMax, kMax},
        UpkeepCase{"Row0AfterRow0", 0, 10, 0, 40, 4, 10, kMax, kMax}),
    [](const ::testing::TestParamInfo<UpkeepCase> &info) { return std::string(info.param.name); });

TEST(BandKernel, NextRowReadsTheErrorsThePreviousLeft) {
    // Rows 5 and 6 over the same columns continue one another; rows 5 and 8 do not.
    // The first call runs on the same context or on another one, so that the
    // generator is in the same state for the second call.
    const auto screen = [](uint32_t secondRow, bool sameContext) {
        // Filled on the worker thread and read after the join, so no lock is needed.
        std::vector<uint8_t> out;
        OnFreshThread([&] {
            BandContext bc(kMax, kDirectFormat), other(kMax, kDirectFormat);
            // Both contexts get the same tables and thresholds, so the first call screens the same
            // picture whichever one it runs on.
            for (BandContext *c : {&bc, &other}) {
                c->SetRampTables();
                c->SetThresholds(300);
            }
            BandCall call(kMax, 8, 20);
            for (uint32_t px = 0; px < 32; ++px)
                for (int row = 0; row < 2; ++row)
                    for (int ink = 0; ink < 7; ++ink) SetDirectInk(call, row, px, ink, 90);
            // On the other context the first call moves the generator and leaves the error rows of
            // bc alone.
            tk::HalftoneContext *first = sameContext ? bc.ctx() : other.ctx();
            ASSERT_EQ(call.Run(tk::BandKernelSquare, first, 0, 32, 0, 5), TK_OK);
            // Needed when the first call ran on the other context: row 8 is then a step of three
            // rows in both runs and clears the errors in both.
            bc.ctx()->lastRow = 5;
            ASSERT_EQ(call.Run(tk::BandKernelSquare, bc.ctx(), 0, 32, 0, secondRow), TK_OK);
            out = call.out[0];
        });
        return out;
    };
    const std::vector<uint8_t> continued = screen(6, true);
    const std::vector<uint8_t> restarted = screen(8, true);
    const std::vector<uint8_t> fresh = screen(8, false);
    // A step of three rows must leave no trace of the first call, so it equals a run on unused
    // error rows. The second check guards against a screen in which errors would make no
    // difference.
    EXPECT_EQ(restarted, fresh);
    EXPECT_NE(continued, fresh);
}

// ---- white pairs ---------------------------------------------------------------------------------

struct WhiteCase {
    const char *name;
    // The number of passes depends on the kernel, so the two are given together.
    tk::BandKernel kernel;
    uint32_t passes;  // white pairs whose incoming errors are still handed on
};

class WhitePairs : public ::testing::TestWithParam<WhiteCase> {};

// Screens white pairs over error rows holding 64, with the cells of one pair
// changed; returns every error row and output byte.
std::vector<int32_t> WhiteRun(tk::BandKernel kernel, bool densityFirst, int changedPair) {
    // Error rows and output bytes go into one vector, so a single comparison shows whether the
    // changed cells had any effect.
    std::vector<int32_t> result;
    OnFreshThread([&] {
        BandContext bc(kMax, kDirectFormat);
        bc.SetRampTables();
        bc.SetThresholds(300);
        bc.FillErrorRows(64);
        // The call below is on this same row and the earlier end is the full width, so there is no
        // gap to clear and the planted values reach the kernel.
        bc.ctx()->lastRow = 1;
        bc.ctx()->lastRowEnd = kMax;
        BandCall call(kMax, 8, 20);
        // Gives ink to pair 0 alone, so the run of white pairs starts at pair 1.
        if (densityFirst)
            for (uint32_t px = 0; px < 2; ++px)
                for (int row = 0; row < 2; ++row) SetDirectInk(call, row, px, 0, 200);
        // Changes both columns of the pair in error rows 0 and 1; -1 leaves the rows as filled and
        // gives the base run.
        if (changedPair >= 0)
            for (int k = 0; k < 2; ++k)
                for (int c = 0; c < 2; ++c) bc.ErrorRow(k)[2 * changedPair + c] = 999;
        // 24 pairs leave room behind the longest run tested: 12 passes after one inked pair end at
        // pair 12, and pair 13 is the first dropped.
        ASSERT_EQ(call.Run(kernel, bc.ctx(), 0, 2 * 24, 0, 1), TK_OK);
        for (int k = 0; k < tk::kUnitCount; ++k)
            result.insert(result.end(), bc.ErrorRow(k) - 30, bc.ErrorRow(k) + kMax + 30);
        for (int row = 0; row < 2; ++row) result.insert(result.end(), call.out[row].begin(), call.out[row].end());
    });
    return result;
}

// Finds the exact length of the run from both sides. For the square kernel after an inked pair,
// the passing pairs are 1 to 5: a change in pair 5 must show and one in pair 6 must not. The
// result includes the error rows, so a dropped pair must also overwrite its planted 999.
TEST_P(WhitePairs, IncomingErrorsAreHandedOnThenDropped) {
    const WhiteCase c = GetParam();
    for (const bool densityFirst : {false, true}) {
        const int first = densityFirst ? 1 : 0;  // the first white pair
        const std::vector<int32_t> base = WhiteRun(c.kernel, densityFirst, -1);
        const int lastPassing = first + static_cast<int>(c.passes) - 1;
        EXPECT_NE(WhiteRun(c.kernel, densityFirst, lastPassing), base) << densityFirst;
        EXPECT_EQ(WhiteRun(c.kernel, densityFirst, lastPassing + 1), base) << densityFirst;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Band, WhitePairs,
    ::testing::Values(WhiteCase{"Square", tk::BandKernelSquare, 5},
                      WhiteCase{"Double", tk::BandKernelDouble, 7},
                      WhiteCase{"Wide2880", tk::BandKernel2880, 12}),
    [](const ::testing::TestParamInfo<WhiteCase> &info) { return std::string(info.param.name); });

// ---- the generator ---------------------------------------------------------------------------------

std::vector<uint8_t> ColourRun(int drawsBefore, uint32_t pixelFormat = kColourFormat) {
    // Screens one fixed colour ramp and returns both output rows. Only the generator's starting
    // point and the pixel format vary between calls.
    std::vector<uint8_t> out;
    OnFreshThread([&] {
        // The generator belongs to the thread, so these draws must be made on the worker itself.
        for (int i = 0; i < drawsBefore; ++i) tk::BandRand();
        BandContext bc(kMax, pixelFormat, true);
        bc.SetRampTables();
        bc.SetThresholds(300);
        // Both tables get the same pattern, so the choice of table does not affect the dots.
        for (uint32_t i = 0; i < BandContext::kTableBytes; ++i)
            bc.ColourTable(0)[i] = bc.ColourTable(1)[i] = static_cast<uint8_t>((i * 37u) >> 3);
        // Four bytes per pixel are reserved though the pixels are written three apart. A kernel
        // that stepped by four would stay inside the buffer and show up as different dots.
        BandCall call(kMax, 4, 20);
        // The largest value is 90 + 3 x 39 + 17 x 2 + 5 = 246, so the ramp does not wrap.
        for (uint32_t px = 0; px < 40; ++px)
            for (int row = 0; row < 2; ++row)
                for (int ch = 0; ch < 3; ++ch)
                    call.colour[row][3 * px + static_cast<uint32_t>(ch)] =
                        static_cast<uint8_t>(90 + 3 * px + 17 * ch + 5 * row);
        EXPECT_EQ(call.Run(tk::BandKernelSquare, bc.ctx(), 0, 40, 0, 1), TK_OK);
        out = call.out[0];
        out.insert(out.end(), call.out[1].begin(), call.out[1].end());
    });
    return out;
}

// The second check shows that the draws do reach the dots: one draw more beforehand must change
// the result.
TEST(BandKernel, SameGeneratorStateGivesTheSameDots) {
    const std::vector<uint8_t> first = ColourRun(0);
    EXPECT_EQ(ColourRun(0), first);
    EXPECT_NE(ColourRun(1), first);
}

TEST(BandKernel, GeneratorStartsAtOneOnEveryThread) {
    // Two threads in turn draw three numbers each. A state shared between threads would give the
    // second one the fourth number of the sequence in place of the first.
    uint32_t firstDraws[2][3];
    for (auto &draws : firstDraws)
        OnFreshThread([&] {
            for (uint32_t &d : draws) d = tk::BandRand();
        });
    // x = 1 x 214013 + 2531011 = 2745024, (x >> 16) & 0x7FFF = 41.
    EXPECT_EQ(firstDraws[0][0], 41u);
    // The next x wraps at 32 bits to 3357800067; shifted right by 16 that is 51235, and the 15-bit
    // mask leaves 18467.
    EXPECT_EQ(firstDraws[0][1], 18467u);
    EXPECT_EQ(firstDraws[0][2], 6334u);
    EXPECT_EQ(firstDraws[1][0], 41u);
}

// A colour pixel is three bytes whatever the pixel format's own size.
TEST(BandKernel, ColourPixelsAreThreeBytesInEveryColourFormat) {
    EXPECT_EQ(ColourRun(0, 3), ColourRun(0, kColourFormat));
}

}  // namespace

// ---- reading pairs ---------------------------------------------------------------------------

namespace {

// One input pixel: red (or ink 0 in the direct form), green, and its selector.
struct In {
    // No default, so In{255} sets red and takes no green and selector 1.
    uint8_t red;
    uint8_t green = 0;
    uint8_t selector = 1;
};

struct ReadCase {
    const char *name;
    uint32_t pixelFormat;
    // 0 gives each output pixel its own input pixel and 1 uses each input pixel for two. With -1
    // there are two candidates for each output pixel, so 8 outputs need 16 inputs.
    int32_t xExpand;
    uint32_t pixelCount;
    std::vector<In> pixels;  // row 1 repeats row 0 (its blue raised by 100)
    const char *codes;       // plane 0 code of every output pixel of row 0
};

class PairReading : public ::testing::TestWithParam<ReadCase> {};

// Colour table 0 gives ink 0 in full from red grid index 32 on; table 1 gives
// nothing.  A pair of four full pixels gets code 3, a white one 0.
TEST_P(PairReading, PixelsOfEachPair) {
    const ReadCase c = GetParam();
    OnFreshThread([&] {
        // Decides how the input bytes are laid out below and whether the context needs colour
        // tables at all.
        const bool direct = c.pixelFormat == 6 || c.pixelFormat == 8;
        BandContext bc(kMax, c.pixelFormat, !direct);
        bc.ctx()->xExpand = c.xExpand;
        FullInkZero(bc);
        if (!direct)
            for (uint32_t r = 32; r < 64; ++r)
                for (uint32_t gb = 0; gb < 64 * 64; ++gb) bc.ColourTable(0)[(r * 4096 + gb) * 8] = 255;
        // Eight bytes per pixel suit the direct form and leave the three-byte colour pixels room
        // to spare.
        BandCall call(kMax, 8, 16);
        for (size_t i = 0; i < c.pixels.size(); ++i)
            for (int row = 0; row < 2; ++row) {
                if (direct) {
                    SetDirectInk(call, row, static_cast<uint32_t>(i), 0, c.pixels[i].red);
                    continue;
                }
                uint8_t *px = &call.colour[row][3 * i];
                // Bytes 0, 1 and 2 are blue, green and red. Table 0 was filled for all green and
                // blue indices, so the different blue of row 1 does not change the ink.
                px[0] = static_cast<uint8_t>(row * 100);
                px[1] = c.pixels[i].green;
                px[2] = c.pixels[i].red;
                call.selector[row][i] = c.pixels[i].selector;
            }
        ASSERT_EQ(call.Run(tk::BandKernelSquare, bc.ctx(), 0, c.pixelCount, 0, 1), TK_OK);
        // One digit per output pixel, so a failure prints the two code strings side by side.
        std::string codes;
        for (uint32_t i = 0; i < c.pixelCount; ++i)
            codes += static_cast<char>('0' + call.Code(0, 0, i));
        EXPECT_EQ(codes, c.codes);
    });
}

// F has red 255, grid index 63, and so gets full ink from table 0; in the direct form it is ink 0
// in full. W gets none.
const In F{255}, W{0};

// In ColourPick the candidate with the smaller sum is expected: red 255 weighs 4 x 255 = 1020
// against 8 x 200 = 1600 for green 200. Red 3 with green 126 gives 12 + 1008 = 1020, a tie, so the
// first candidate stays. With xExpand 3 the two forms differ: full, white, full gives 33330000 in
// colour and 33000033 in direct form.
INSTANTIATE_TEST_SUITE_P(
    Band, PairReading,
    ::testing::Values(
        ReadCase{"ColourPairs", 1, 0, 8, {F, F, W, W, F, F, W, W}, "33003300"},
        ReadCase{"ColourRepeat", 1, 1, 8, {F, W, F, W}, "33003300"},
        ReadCase{"ColourRepeatTwice", 1, 3, 8, {F, W, F}, "33330000"},
        // The lighter candidate (blue + 8 green + 4 red), the first on a tie,
        // with its own selector.
        ReadCase{"ColourPick", 1, -1, 8,
                 {{0, 200, 2}, {255, 0, 1}, {255, 0, 1}, {0, 200, 2}, {0, 100, 1}, {255, 0, 2},
                  {0, 0, 1}, {255, 0, 2}, {255, 0, 1}, {3, 126, 2}, {255, 0, 1}, {255, 0, 2},
                  W, W, W, W},
                 "33003300"},
        ReadCase{"DirectPairs", 8, 0, 8, {F, F, W, W, F, F, W, W}, "33003300"},
        ReadCase{"DirectPairsFormat6", 6, 0, 8, {F, F, W, W, F, F, W, W}, "33003300"},
        ReadCase{"DirectRepeat", 8, 1, 8, {F, W, F, W}, "33003300"},
        ReadCase{"DirectRepeatTwice", 8, 3, 8, {F, W, F}, "33000033"}),
    [](const ::testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.name); });

// ---- the fast siblings -----------------------------------------------------------------------

// Everything a call leaves: both output rows, the error rows with their
// margins and the generator's state.
struct CallResult {
    std::vector<uint8_t> out[2];
    std::vector<int32_t> errors;
    // Equal dots could hide a different number of draws, which would only show in a later call.
    uint32_t generator;
    // Compares the members in turn, so a vector of results can be compared with a single ==.
    bool operator==(const CallResult &) const = default;
};

struct VariantCase {
    const char *name;
    tk::BandKernel plain;
    tk::BandKernel fast;
};

class FastSiblings : public ::testing::TestWithParam<VariantCase> {};

// The fast kernels give the plain kernels' dots, error rows and generator
// state for every placement of the output (dot offsets within and beyond the
// first sixteen dots), for smooth and rough colour pairs and direct pixels,
// and over two calls that continue one another.
TEST_P(FastSiblings, LeaveWhatThePlainKernelsLeave) {
    // The plain kernel serves as the reference, so no expected dots are written down here.
    const VariantCase vc = GetParam();
    OnFreshThread([&] {
        for (const uint32_t pixelFormat : {kColourFormat, kDirectFormat}) {
            const bool direct = pixelFormat == kDirectFormat;
            const uint32_t pixelBytes = direct ? 8 : 3;
            BandContext bc(kMax, pixelFormat, !direct);
            bc.SetRampTables();
            // Runs from 150 to 1425, different in each cell, so reading a wrong threshold cell can
            // change the dots.
            for (int i = 0; i < 256; ++i) bc.Thresholds()[i] = static_cast<int16_t>(150 + 5 * i);
            if (!direct)
                for (uint32_t i = 0; i < BandContext::kTableBytes; ++i)
                    bc.ColourTable(0)[i] = bc.ColourTable(1)[i] = static_cast<uint8_t>((i * 37u) >> 3);
            // 24 bytes hold 96 dots, enough for the furthest end tested, 30 + 48 = 78.
            constexpr uint32_t kStride = 24;
            BandCall call(kMax, pixelBytes, kStride);
            // A gradient (smooth pairs) on the left, noise (rough pairs) on the right.
            for (uint32_t px = 0; px < kMax + 8; ++px)
                for (int row = 0; row < 2; ++row)
                    for (uint32_t b = 0; b < pixelBytes; ++b) {
                        const uint32_t r = static_cast<uint32_t>(row);
                        // Counts up to 30 stay within the gradient; 48 pixels reach 16 columns
                        // into the noise, so one call meets both kinds of pair.
                        call.colour[row][pixelBytes * px + b] = static_cast<uint8_t>(
                            px < kMax / 2 ? 40 + 3 * px + 17 * b + 5 * r : (px * px * 31 + b * 97 + r * 53) >> 1);
                        // The selector changes every five pixels, so some pairs mix both values:
                        // pixel 4 has 1 and pixel 5 has 2.
                        call.selector[row][px] = static_cast<uint8_t>(1 + (px / 5) % 2);
                    }

            // Resets everything that outlives a call, then screens rows 1 and 2. Without the reset
            // the fast kernel would start from what the plain one left.
            const auto screen = [&](tk::BandKernel kernel, int32_t dotOffset, uint32_t pixelCount,
                                    uint32_t firstColumn) {
                // The margins are filled too, since the comparison covers them; the pattern is the
                // same on every call of screen.
                for (int k = 0; k < tk::kUnitCount; ++k)
                    for (int32_t c = -30; c < static_cast<int32_t>(kMax) + 30; ++c)
                        bc.ErrorRow(k)[c] = (k * 131 + c * 17) % 401 - 200;
                // Row 1 then directly follows row 0, so the planted errors are not cleared as
                // after a jump.
                bc.ctx()->lastRow = 0;
                bc.ctx()->lastRowEnd = 0;
                tk::BandRandState() = 12345;
                std::vector<CallResult> results;
                // Nothing is reset between the rows except the output, so row 2 builds on the
                // errors and the generator state left by row 1.
                for (const uint32_t rowIndex : {1u, 2u}) {
                    // Refilled before each call so that bytes written outside the expected range
                    // show up as a difference from the plain kernel.
                    for (auto &row : call.out) std::fill(row.begin(), row.end(), 0xA5);
                    EXPECT_EQ(call.Run(kernel, bc.ctx(), dotOffset, pixelCount, firstColumn, rowIndex), TK_OK);
                    CallResult r{{call.out[0], call.out[1]}, {}, tk::BandRandState()};
                    for (int k = 0; k < tk::kUnitCount; ++k)
                        r.errors.insert(r.errors.end(), bc.ErrorRow(k) - 30, bc.ErrorRow(k) + kMax + 30);
                    results.push_back(r);
                }
                return results;
            };
            // Offsets 17 and 30 start in the second group of sixteen dots. The furthest column is
            // 6 + 48 = 54, inside the 64 of the context.
            for (const int32_t dotOffset : {0, 3, 17, 30})
                for (const uint32_t pixelCount : {2u, 16u, 30u, 48u})
                    for (const uint32_t firstColumn : {0u, 6u}) {
                        SCOPED_TRACE(testing::Message() << "format " << pixelFormat << ", dotOffset " << dotOffset
                                                        << ", pixelCount " << pixelCount << ", firstColumn "
                                                        << firstColumn);
                        const auto plain = screen(vc.plain, dotOffset, pixelCount, firstColumn);
                        // A mismatch reports only false; the trace above tells which combination
                        // failed.
                        EXPECT_TRUE(screen(vc.fast, dotOffset, pixelCount, firstColumn) == plain);
                    }
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    Band, FastSiblings,
    ::testing::Values(VariantCase{"Square", tk::BandKernelSquare, tk::BandKernelSquareFast},
                      VariantCase{"Double", tk::BandKernelDouble, tk::BandKernelDoubleFast},
                      VariantCase{"Wide2880", tk::BandKernel2880, tk::BandKernel2880Fast}),
    [](const ::testing::TestParamInfo<VariantCase> &info) { return std::string(info.param.name); });

}  // namespace
