#include "halftone/rows/filters.h"
#include "halftone/rows/row_frame.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tk {
namespace {

constexpr uint32_t kColumn = 30;

struct Spread {
    std::map<int, int32_t> entries;  // offset -> entry after the filter, where nonzero
    int32_t carry;
};

// Applies taps with error e at the middle of a zero row whose arriving carry
// is `carryIn`.
Spread Apply(const FilterTaps &f, int32_t e, int32_t carryIn = 0) {
    std::vector<int32_t> row(2 * kColumn + 1, 0);
    int32_t carry = carryIn;
    ApplyFilter(row.data(), kColumn, f, e, carry);
    Spread s{{}, carry};
    for (size_t k = 0; k < row.size(); ++k)
        if (row[k] != 0) s.entries[static_cast<int>(k) - static_cast<int>(kColumn)] = row[k];
    return s;
}

TEST(ApplyFilter, LargeDotOfTheWorkedExample) {
    // e = 200 - 255 through D1: the entry at c takes 8e plus the arriving carry.
    const Spread s = Apply(kFilterD1.For(0), -55, 7);
    const std::map<int, int32_t> expected = {{1, -440}, {2, -220}, {-1, -220}, {-2, -220}, {0, -440 + 7}};
    EXPECT_EQ(s.entries, expected);
    EXPECT_EQ(s.carry, -220);
}

TEST(ApplyFilter, AddsToWhatTheRowHolds) {
    std::vector<int32_t> row = {100, 100, 100, 100, 100};
    int32_t carry = 3;
    ApplyFilter(row.data(), 2, kFilterN2.For(0), 1, carry);
    EXPECT_EQ(row, (std::vector<int32_t>{104, 104, 12 + 3, 108, 104}));
    EXPECT_EQ(carry, 0);
}

TEST(ApplyFilter, ParityOfTheMatrixValuePicksTheTaps) {
    // D2: +5 only when even; the centre gains 2 when odd.
    EXPECT_EQ(Apply(kFilterD2.For(2), 1).entries.count(5), 1u);
    EXPECT_EQ(Apply(kFilterD2.For(3), 1).entries.count(5), 0u);
    EXPECT_EQ(Apply(kFilterD2.For(2), 1).entries.at(0), 4);
    EXPECT_EQ(Apply(kFilterD2.For(3), 1).entries.at(0), 6);
    // D4: +10 when even, +11 when odd.
    EXPECT_EQ(Apply(kFilterD4.For(4), 1).entries.count(10), 1u);
    EXPECT_EQ(Apply(kFilterD4.For(4), 1).entries.count(11), 0u);
    EXPECT_EQ(Apply(kFilterD4.For(5), 1).entries.count(10), 0u);
    EXPECT_EQ(Apply(kFilterD4.For(5), 1).entries.count(11), 1u);
    // GP: odd puts 4 at +3 and 8 at -1, even puts 8 at +1 and 4 at -3.
    const Spread odd = Apply(kFilterGP.For(1), 1);
    const Spread even = Apply(kFilterGP.For(0), 1);
    EXPECT_EQ(odd.entries, (std::map<int, int32_t>{{1, 4}, {2, 4}, {3, 4}, {-1, 8}, {-2, 4}, {0, 8}}));
    EXPECT_EQ(even.entries, (std::map<int, int32_t>{{1, 8}, {2, 4}, {-1, 4}, {-2, 4}, {-3, 4}, {0, 8}}));
}

TEST(ApplyFilter, Band2Of720x360SpreadsThirtyFourParts) {
    const Spread s = Apply(kFilter720x360Band2.For(0), 1);
    const std::map<int, int32_t> expected = {{1, 4}, {2, 4}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {-1, 4},
                                             {-2, 2}, {-3, 2}, {-4, 2}, {-5, 2}, {-6, 2}, {0, 4}};
    EXPECT_EQ(s.entries, expected);
    EXPECT_EQ(s.carry, 0);
}

TEST(ApplyFilter, Band4Of2880WeighsTheErrorAndItsHalf) {
    const Spread s = Apply(kFilter2880Band4.For(0), -255);
    std::map<int, int32_t> expected;
    for (int j = 1; j <= 9; ++j) expected[j] = expected[-j] = -255;
    for (int j = 10; j <= 21; ++j) expected[j] = -128;
    for (int j = 10; j <= 23; ++j) expected[-j] = -128;
    expected[0] = -128;
    EXPECT_EQ(s.entries, expected);
    EXPECT_EQ(s.carry, -128);
    // The half rounds down: e = 3 gives h = 1.
    EXPECT_EQ(Apply(kFilter2880Band4.For(0), 3).entries.at(23 * -1), 1);
}

TEST(PassErrorRow, HalvesTheEntryRightAndDown) {
    std::vector<int32_t> row = {0, 67, 10};
    int32_t carry = 5;
    PassErrorRow(row.data(), 1, carry);
    EXPECT_EQ(row, (std::vector<int32_t>{0, 33 + 5, 43}));  // the odd unit is lost
    EXPECT_EQ(carry, 0);
    row = {0, -67, 0};
    PassErrorRow(row.data(), 1, carry);
    EXPECT_EQ(row, (std::vector<int32_t>{0, -34, -34}));
}

TEST(DropErrorRow, KeepsOnlyTheArrivingCarry) {
    std::vector<int32_t> row = {1, 500, 1};
    int32_t carry = -9;
    DropErrorRow(row.data(), 1, carry);
    EXPECT_EQ(row, (std::vector<int32_t>{1, -9, 1}));
    EXPECT_EQ(carry, 0);
}

TEST(DitherOffset, FollowsTheMatrixByte) {
    const std::vector<std::pair<uint32_t, int32_t>> cases = {
        {0, 24}, {7, 24}, {8, 20}, {128, 20}, {129, -20}, {247, -20}, {248, -24}, {255, -24}};
    for (const auto &[x, o] : cases) EXPECT_EQ(kDitherOffset[x], o) << x;
}

}  // namespace
}  // namespace tk
