/*
 * Checks the path from a halftone call to the row kernels: the choice of kernel, the walk over the
 * rows, the replication of input and the refusals. Drive sends its rows through HalftoneDispatch,
 * while the fixture's Screen calls a kernel directly and supplies the expected result. Error rows,
 * lastRow and lastRowEnd persist in a context from call to call, so the comparisons use two
 * contexts with equal tables.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halftone/rows/two_bit_kernels.h"
#include "halftone/halftone_context.h"
#include "row_fixture.h"

namespace tk {
namespace {

using rowtest::RowContext;

TEST(SelectRowKernel, ChoosesByTheResolutionPair) {
    struct Case {
        uint32_t x, y;
        RowKernel kernel;
        const char *name;
    };
    // Exact values decide before the ratio does: 720x360 is 2:1 but has its own kernel, and so has
    // 2880x720, while 1440x360, also 4:1, falls to the square kernel. In the last pair 2 *
    // 0x80000000 wraps to 0 in 32 bits and so equals x.
    const std::vector<Case> cases = {
        {2880, 720, RowKernel2880, "2880"},        {720, 360, RowKernel720x360, "720x360"},
        {720, 720, RowKernelSquare, "square"},     {360, 360, RowKernelSquare, "square"},
        {1440, 1440, RowKernelSquare, "square"},   {1440, 720, RowKernelDouble, "double"},
        {2880, 1440, RowKernelDouble, "double"},   {360, 720, RowKernelHalf, "half"},
        {720, 1440, RowKernelHalf, "half"},        {720, 540, RowKernelSquare, "square"},
        {1440, 360, RowKernelSquare, "square"},    {0, 0, RowKernelSquare, "square"},
        {0, 0x80000000u, RowKernelDouble, "double by a wrapping product"},
    };
    for (const Case &c : cases) EXPECT_EQ(SelectRowKernel(c.x, c.y), c.kernel) << c.x << "x" << c.y << " " << c.name;
}

// A page fragment whose dots depend on the error carried between rows.
std::vector<uint8_t> GreyRow(uint32_t length, uint32_t seed) {
    std::vector<uint8_t> row(length);
    for (uint32_t i = 0; i < length; ++i) row[i] = static_cast<uint8_t>((i * 37 + seed * 11) % 256);
    return row;
}

// Replaces the fixture's tables, so that dots depend on jitter and stored error. Both contexts of
// a comparison need the same call.
void ShapeTables(RowContext &rc) {
    rc.SetSpread(4);
    std::vector<uint16_t> matrix(64);
    for (uint32_t i = 0; i < matrix.size(); ++i) matrix[i] = static_cast<uint16_t>((i * 97) % 256);
    rc.SetMatrix(16, 4, matrix);
    for (uint32_t level = 0; level < 256; ++level) {
        const uint16_t dark = static_cast<uint16_t>(255 - level);
        // The amounts add up to dark, with the remainder of the division in the large one: level 5
        // gives dark 250 and the amounts 83, 83 and 84.
        rc.SetSplit(level, dark / 3, dark / 3, static_cast<uint16_t>(dark - 2 * (dark / 3)));
        rc.SetThreshold(level, static_cast<int16_t>(60 + level / 2));
    }
}

TkStatus Drive(RowContext &rc, std::vector<std::vector<uint8_t>> &inputs, std::vector<std::vector<uint8_t>> &outputs,
               uint32_t pixelCount, uint32_t firstColumn, uint32_t rowIndex) {
    std::vector<const uint8_t *> in;
    std::vector<uint8_t *> out;
    for (auto &r : inputs) in.push_back(r.data());
    for (auto &r : outputs) out.push_back(r.data());
    // The row count comes from inputs alone, so outputs must hold at least as many rows. The call
    // keeps pointers into in and out, which live until the dispatch returns.
    const HalftoneCall call{in.data(), out.data(), 0, 0, pixelCount, firstColumn,
                            static_cast<uint32_t>(inputs.size()), rowIndex, 0, 0};
    return HalftoneDispatch(&rc.ctx, call);
}

TEST(RowDriver, ScreensEachRowOfTheCallAsTheNextRow) {
    RowContext together(64);
    RowContext apart(64);
    ShapeTables(together);
    ShapeTables(apart);
    std::vector<std::vector<uint8_t>> inputs = {GreyRow(60, 1), GreyRow(60, 2), GreyRow(60, 3)};
    std::vector<std::vector<uint8_t>> outputs(3, std::vector<uint8_t>(15, 0));
    ASSERT_EQ(Drive(together, inputs, outputs, 60, 2, 10), TK_OK);
    EXPECT_EQ(together.ctx.lastRow, 12u);
    EXPECT_EQ(together.ctx.lastRowEnd, 62u);
    // The same rows in three separate calls. Stored error passes from one to the next, so the
    // order and the row indices have to match those of the joint call.
    for (uint32_t i = 0; i < 3; ++i) {
        std::vector<uint8_t> out(15, 0);
        ASSERT_EQ(apart.Screen(RowKernelSquare, inputs[i], out, 60, 2, 10 + i), TK_OK);
        EXPECT_EQ(outputs[i], out) << i;
    }
    for (int size = 0; size < kDotSizes; ++size) EXPECT_EQ(together.RowCopy(size), apart.RowCopy(size));
}

TEST(RowDriver, ZeroRowsDoNothing) {
    RowContext rc(16);
    rc.ctx.lastRow = 5;
    rc.ctx.lastRowEnd = 7;
    std::vector<std::vector<uint8_t>> none;
    // Even a column range past the row is not looked at.
    EXPECT_EQ(Drive(rc, none, none, 100, 0, 9), TK_OK);
    EXPECT_EQ(rc.ctx.lastRow, 5u);
    EXPECT_EQ(rc.ctx.lastRowEnd, 7u);
}

TEST(RowDriver, RefusesTheColumnRangeBeforeReplicating) {
    // Host xExpand 3: xExpand 1 with replicate 2.
    RowContext rc(16, 720, 720, 1, 2);
    std::fill(rc.Replication(), rc.Replication() + 16, 0xEE);
    std::vector<std::vector<uint8_t>> inputs = {std::vector<uint8_t>(64, 0)};
    std::vector<std::vector<uint8_t>> outputs = {std::vector<uint8_t>(8, 0x5A)};
    EXPECT_EQ(Drive(rc, inputs, outputs, 64, 0, 1), TK_ERR_RANGE);
    // 4 + 13 = 17 passes the 16 columns by one; the last call of the test ends exactly at 16 and
    // is accepted.
    EXPECT_EQ(Drive(rc, inputs, outputs, 4, 13, 1), TK_ERR_RANGE);
    for (uint32_t k = 0; k < 16; ++k) ASSERT_EQ(rc.Replication()[k], 0xEE) << k;
    EXPECT_EQ(outputs[0], std::vector<uint8_t>(8, 0x5A));
    EXPECT_EQ(rc.ctx.lastRow, 0u);
    EXPECT_EQ(Drive(rc, inputs, outputs, 4, 12, 1), TK_OK);
}

TEST(RowDriver, ScreensTheReplicatedRow) {
    // Host xExpand 7: xExpand 1 with replicate 4, eight dots per input pixel.
    RowContext replicated(1448, 720, 720, 1, 4);
    RowContext plain(1448, 720, 720, 1, 1);
    ShapeTables(replicated);
    ShapeTables(plain);
    // 1443 dots hold 180 whole pixels of 8 dots. Byte 180 of this input is 59, not 0, so it
    // differs from the zeros expected behind the whole pixels.
    const std::vector<uint8_t> input = GreyRow(181, 5);
    std::vector<uint8_t> expanded;
    for (uint32_t i = 0; i < 180; ++i) expanded.insert(expanded.end(), 4, input[i]);
    // Three dots more than the whole pixels: their input is what the buffer
    // held before, zero-filled.
    expanded.resize(722, 0);

    std::vector<std::vector<uint8_t>> inputs = {input};
    std::vector<std::vector<uint8_t>> outputs = {std::vector<uint8_t>(361, 0)};
    ASSERT_EQ(Drive(replicated, inputs, outputs, 1443, 0, 0), TK_OK);
    std::vector<uint8_t> out(361, 0);
    // With xExpand 1 a byte serves two dots, so 1443 dots read 722 bytes and fill 361 output
    // bytes.
    ASSERT_EQ(plain.Screen(RowKernelSquare, expanded, out, 1443), TK_OK);
    EXPECT_EQ(outputs[0], out);
}

TEST(HalftoneDispatch, RefusesAContextWhoseSeriesIsIncomplete) {
    RowContext rc(16);
    rc.ctx.seriesComplete = 0;
    std::vector<std::vector<uint8_t>> inputs = {std::vector<uint8_t>(16, 0)};
    std::vector<std::vector<uint8_t>> outputs = {std::vector<uint8_t>(4, 0x5A)};
    EXPECT_EQ(Drive(rc, inputs, outputs, 16, 0, 0), TK_ERR_UNSUPPORTED);
    EXPECT_EQ(outputs[0], std::vector<uint8_t>(4, 0x5A));
    const HalftoneCall call{nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(HalftoneDispatch(nullptr, call), TK_ERR_UNSUPPORTED);
}

TEST(HalftoneDispatch, ModesThreeAndSixGoToTheRowDriver) {
    for (uint32_t mode : {3u, 6u}) {
        RowContext rc(16);
        rc.ctx.mode = mode;
        // This level prints large dots, code 3, and four of them make a byte 0xFF.
        std::vector<std::vector<uint8_t>> inputs = {std::vector<uint8_t>(16, rowtest::kLargeLevel)};
        std::vector<std::vector<uint8_t>> outputs = {std::vector<uint8_t>(4, 0)};
        EXPECT_EQ(Drive(rc, inputs, outputs, 16, 0, 0), TK_OK) << mode;
        EXPECT_EQ(outputs[0], std::vector<uint8_t>(4, 0xFF)) << mode;
    }
}

}  // namespace
}  // namespace tk
