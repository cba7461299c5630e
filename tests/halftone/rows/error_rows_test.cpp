/*
 * Checks which columns of an error row survive between calls, first on a bare buffer and then
 * through a row context. The first test turns each case's spans into a per-column mask and
 * compares it with the columns ClearErrorRows zeroed. The second runs refused ranges and then an
 * accepted one on the same context, so the last call also shows that row 3 was still the
 * remembered row.
 */
#include <gtest/gtest.h>

#include <vector>

#include "halftone/rows/row_frame.h"
#include "row_fixture.h"

namespace tk {
namespace {

constexpr uint32_t kMaxPixels = 600;

// Runs ClearErrorRows on a row of ones and reports which columns it zeroed;
// the margins must stay untouched.
std::vector<bool> ClearedColumns(uint32_t previousRow, uint32_t row, uint32_t previousEnd,
                                 uint32_t firstColumn) {
    // Ones make a zeroed cell stand out, and column c sits at index kErrorRowMarginCells + c.
    std::vector<int32_t> storage(kMaxPixels + 2 * kErrorRowMarginCells, 1);
    ClearErrorRows(previousRow, row, previousEnd, firstColumn, kMaxPixels, storage.data() + kErrorRowMarginCells);
    for (uint32_t k = 0; k < kErrorRowMarginCells; ++k) {
        EXPECT_EQ(storage[k], 1) << "left margin " << k;
        EXPECT_EQ(storage[kErrorRowMarginCells + kMaxPixels + k], 1) << "right margin " << k;
    }
    std::vector<bool> cleared(kMaxPixels);
    for (uint32_t c = 0; c < kMaxPixels; ++c) cleared[c] = storage[kErrorRowMarginCells + c] == 0;
    return cleared;
}

struct Span {
    uint32_t from, to;  // [from, to)
};

struct ClearCase {
    const char *name;
    uint32_t previousRow, row, previousEnd, firstColumn;
    // Empty when the call must leave the whole row as it was.
    std::vector<Span> cleared;
};

TEST(ClearErrorRows, KeepsOnlyErrorThePreviousCallLeftForThisRow) {
    // With equal row numbers only columns strictly between the previous end and the first column
    // go: end 100 and start 150 clear 101 to 149. All-zero arguments count as the same row, so a
    // start at 40 clears 1 to 39.
    const std::vector<ClearCase> cases = {
        {"adjoining segment of the same row", 5, 5, 100, 100, {}},
        {"gap between segments keeps the column at the previous end", 5, 5, 100, 150, {{101, 150}}},
        {"segment left of the previous one", 5, 5, 300, 100, {}},
        {"next row inside the previous span", 5, 6, 500, 100, {{0, 100}, {500, kMaxPixels}}},
        {"next row after a full-width row", 5, 6, kMaxPixels, 0, {}},
        {"next row across the unsigned wrap", 0xFFFFFFFFu, 0, 200, 0, {{200, kMaxPixels}}},
        {"skipped row", 5, 7, 500, 100, {{0, kMaxPixels}}},
        {"step backwards", 6, 5, 500, 100, {{0, kMaxPixels}}},
        {"first call of a context", 0, 0, 0, 0, {}},
        {"first call starting further right", 0, 0, 0, 40, {{1, 40}}},
    };
    for (const ClearCase &c : cases) {
        std::vector<bool> expected(kMaxPixels, false);
        for (const Span &s : c.cleared)
            for (uint32_t k = s.from; k < s.to; ++k) expected[k] = true;
        EXPECT_EQ(ClearedColumns(c.previousRow, c.row, c.previousEnd, c.firstColumn), expected) << c.name;
    }
}

TEST(RowPreamble, RefusesAColumnRangePastTheRowAndChangesNothing) {
    rowtest::RowContext rc(64);
    rc.ctx.lastRow = 3;
    rc.ctx.lastRowEnd = 17;
    rc.Row(0)[5] = 99;
    // The last pair wraps to 0x10 in 32 bits, which would pass a plain first + count <= 64 test.
    for (const auto &[first, count] : {std::pair{0u, 65u}, {60u, 5u}, {0xFFFFFFF0u, 0x20u}}) {
        EXPECT_EQ(RowPreamble(&rc.ctx, first, count, 9, 3), TK_ERR_RANGE) << first;
        EXPECT_EQ(rc.ctx.lastRow, 3u);
        EXPECT_EQ(rc.ctx.lastRowEnd, 17u);
        EXPECT_EQ(rc.Row(0)[5], 99);
    }
    EXPECT_EQ(RowPreamble(&rc.ctx, 60, 4, 9, 3), TK_OK);
    EXPECT_EQ(rc.ctx.lastRow, 9u);
    EXPECT_EQ(rc.ctx.lastRowEnd, 64u);
    EXPECT_EQ(rc.Row(0)[5], 0);  // row 9 after row 3: every column cleared
}

}  // namespace
}  // namespace tk
