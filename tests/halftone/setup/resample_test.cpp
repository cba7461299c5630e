// The source lookup, the tetrahedral interpolation and the resampling of a
// colour table onto a new grid.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "halftone/setup/screen_tables.h"
#include "setup_fixtures.h"

namespace {

using tktest::ContextGuard;
using tktest::HostRecord;

// Checks the chain that moves a colour table onto a new grid. A host record is filled through
// SetTable with an axis, an entry size and a byte function; BuildSourceLookup turns the axis into
// a segment and a fraction per level, LocateTetrahedron uses these to pick four table entries with
// weights, and TetrahedronSum adds up one byte of them. ResampleColourTable is then run with a
// rounding function for such sums and writes into a block of the context. The lookup has to be
// built before a tetrahedron is located.
TEST(SourceLookup, SegmentAndFractionIn128ths) {
    HostRecord host;
    host.SetTable({0, 100, 255}, 1, [](uint32_t, uint32_t, uint32_t, uint32_t) { return uint8_t{0}; });
    tk::SourceLookup s{};
    ASSERT_EQ(tk::BuildSourceLookup(host.record, &s), TK_OK);
    // Triples of level, segment and fraction. Fractions are rounded: level 99 lies 99 x 128 / 100
    // = 126.72 into segment 0 and gives 127. Level 255 stays in the last segment with the full
    // fraction 128, so its upper neighbour is still a real axis point.
    const std::array<int, 3> expected[] = {
        {0, 0, 0}, {50, 0, 64}, {99, 0, 127}, {100, 1, 0}, {254, 1, 127}, {255, 1, 128},
    };
    for (const auto &[level, segment, fraction] : expected) {
        EXPECT_EQ(s.segment[level], segment) << level;
        EXPECT_EQ(s.fraction[level], fraction) << level;
    }

    host.record.axis1[2] = 254;
    EXPECT_EQ(tk::BuildSourceLookup(host.record, &s), TK_ERR_PARAM);
    // The axis end is put back first, so that the count of 65 alone causes the next refusal.
    host.record.axis1[2] = 255;
    host.record.gridCount[0] = 65;
    EXPECT_EQ(tk::BuildSourceLookup(host.record, &s), TK_ERR_PARAM);
}

// A two-point cube whose entry (i, j, k) holds the bytes i, j, k.
HostRecord CornerCube() {
    HostRecord host;
    host.SetTable({0, 255}, 3, [](uint32_t i, uint32_t j, uint32_t k, uint32_t b) {
        const uint32_t index[3] = {i, j, k};
        return static_cast<uint8_t>(index[b]);
    });
    return host;
}

// Widens the bytes to int for comparison with the expected triples. The result names a corner only
// for CornerCube, where an entry holds its own indices.
std::array<int, 3> CornerOf(const uint8_t *entry) { return {entry[0], entry[1], entry[2]}; }

TEST(Tetrahedron, SixCasesByTheOrderOfTheFractions) {
    HostRecord host = CornerCube();
    tk::SourceLookup s{};
    ASSERT_EQ(tk::BuildSourceLookup(host.record, &s), TK_OK);
    struct Case {
        std::array<uint8_t, 3> levels;
        std::array<int, 3> first, second;  // corners after one and two steps
        std::array<int, 3> order;          // axes of the largest, middle, smallest fraction
    };
    // For levels 200, 50, 100 the fractions are 100, 25 and 50, so the path from corner 0,0,0
    // steps along axis 0, then 2, then 1, with weights 28, 50, 25 and 25. The corner between two
    // tied steps has weight 0, yet the rows still fix which corner is chosen.
    const Case cases[] = {
        {{200, 100, 50}, {1, 0, 0}, {1, 1, 0}, {0, 1, 2}},
        {{100, 100, 100}, {1, 0, 0}, {1, 1, 0}, {0, 1, 2}},  // ties take the first row
        {{200, 50, 100}, {1, 0, 0}, {1, 0, 1}, {0, 2, 1}},
        {{100, 50, 200}, {0, 0, 1}, {1, 0, 1}, {2, 0, 1}},
        {{100, 100, 200}, {0, 0, 1}, {1, 0, 1}, {2, 0, 1}},
        {{100, 200, 50}, {0, 1, 0}, {1, 1, 0}, {1, 0, 2}},
        {{50, 200, 100}, {0, 1, 0}, {0, 1, 1}, {1, 2, 0}},
        {{50, 200, 200}, {0, 1, 0}, {0, 1, 1}, {1, 2, 0}},
        {{50, 100, 200}, {0, 0, 1}, {0, 1, 1}, {2, 1, 0}},
    };
    for (const Case &c : cases) {
        const auto &[x0, x1, x2] = c.levels;
        SCOPED_TRACE(::testing::Message() << int(x0) << "," << int(x1) << "," << int(x2));
        const tk::Tetrahedron t = tk::LocateTetrahedron(host.record, s, x0, x1, x2);
        const int f[3] = {s.fraction[x0], s.fraction[x1], s.fraction[x2]};
        EXPECT_EQ(CornerOf(t.corner[0]), (std::array<int, 3>{0, 0, 0}));
        EXPECT_EQ(CornerOf(t.corner[1]), c.first);
        EXPECT_EQ(CornerOf(t.corner[2]), c.second);
        EXPECT_EQ(CornerOf(t.corner[3]), (std::array<int, 3>{1, 1, 1}));
        // The four weights telescope to 128 whatever the fractions are, which is why a sum is
        // turned back into a byte by dividing by 128.
        EXPECT_EQ(t.weight[0], 128 - f[c.order[0]]);
        EXPECT_EQ(t.weight[1], f[c.order[0]] - f[c.order[1]]);
        EXPECT_EQ(t.weight[2], f[c.order[1]] - f[c.order[2]]);
        EXPECT_EQ(t.weight[3], f[c.order[2]]);
    }
}

TEST(Tetrahedron, LinearTableIsReproducedExactly) {
    // Entry bytes 255 x (i, j, k) on a two-point cube: the weighted sum of
    // byte b is 255 times the fraction of level b, in every case.
    HostRecord host;
    host.SetTable({0, 255}, 3, [](uint32_t i, uint32_t j, uint32_t k, uint32_t b) {
        const uint32_t index[3] = {i, j, k};
        return static_cast<uint8_t>(255 * index[b]);
    });
    tk::SourceLookup s{};
    ASSERT_EQ(tk::BuildSourceLookup(host.record, &s), TK_OK);
    // Strides 15 and 17 land on level 255, where the fraction is 128; stride 13 ends at 247.
    for (int x0 = 0; x0 < 256; x0 += 15)
        for (int x1 = 0; x1 < 256; x1 += 17)
            for (int x2 = 0; x2 < 256; x2 += 13) {
                const uint8_t x[3] = {uint8_t(x0), uint8_t(x1), uint8_t(x2)};
                const tk::Tetrahedron t = tk::LocateTetrahedron(host.record, s, x[0], x[1], x[2]);
                for (uint32_t b = 0; b < 3; ++b) {
                    // With x0 largest, byte 0 is 255 at corners 1 to 3, and their weights (f0 -
                    // f1) + (f1 - f2) + f2 leave just f0.
                    ASSERT_EQ(tk::TetrahedronSum(t, b), 255 * s.fraction[x[b]]) << x0 << "," << x1 << "," << x2;
                }
            }
}

TEST(Tetrahedron, GridPointsAndTheTopLevelGiveTheEntry) {
    const std::vector<uint8_t> axis = {0, 40, 170, 255};
    HostRecord host;
    host.SetTable(axis, 5, [](uint32_t i, uint32_t j, uint32_t k, uint32_t b) {
        return static_cast<uint8_t>((i * 71 + j * 37 + k * 13 + b * 101) % 256);
    });
    tk::SourceLookup s{};
    ASSERT_EQ(tk::BuildSourceLookup(host.record, &s), TK_OK);
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j)
            for (uint32_t k = 0; k < 4; ++k) {
                // An axis level below 255 has fraction 0, at 255 it is 128. Levels 255, 40, 0
                // therefore give weights 0, 128, 0, 0, and corner 1 is entry 3, 1, 0.
                const tk::Tetrahedron t = tk::LocateTetrahedron(host.record, s, axis[i], axis[j], axis[k]);
                const uint8_t *entry = host.table.data() + ((i * 4 + j) * 4 + k) * 5;
                for (uint32_t b = 0; b < 5; ++b) ASSERT_EQ(tk::TetrahedronSum(t, b), 128 * entry[b]);
            }
}

// Adding 64 rounds halves up. The largest sum, 128 x 255 = 32640, gives 255, so the cast loses
// nothing.
uint8_t Rounded(int32_t sum) { return static_cast<uint8_t>((sum + 64) / 128); }

TEST(ResampleColourTable, NewGridPointsAtTheContextBlock) {
    HostRecord host;
    host.SetTable({0, 255}, 3, [](uint32_t i, uint32_t j, uint32_t k, uint32_t b) {
        const uint32_t index[3] = {i, j, k};
        return static_cast<uint8_t>(255 * index[b]);
    });
    host.SetHeader(tktest::Kind2Header(0, 1, 2));
    ContextGuard ctx(tktest::OneBitParams(720, 720, true), &host.record);
    std::vector<uint8_t> grid;
    // These 31 points end at 240; the 255 added after them makes the last gap 15 and closes the
    // axis at the top level.
    for (int i = 0; i < 31; ++i) grid.push_back(static_cast<uint8_t>(8 * i));
    grid.push_back(255);
    LutRecord &r = ctx->lut[0];
    ASSERT_EQ(tk::ResampleColourTable(ctx.get(), r, 32, grid.data(), tk::kBlockTable0, Rounded, nullptr), TK_OK);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(r.gridCount[a], 32u);
    for (int i = 0; i < 32; ++i) {
        ASSERT_EQ(r.axis1[i], grid[i]);
        ASSERT_EQ(r.axis2[i], grid[i]);
        ASSERT_EQ(r.axis3[i], grid[i]);
    }
    EXPECT_EQ(r.table, ctx->blocks[1].data);
    // The record now points into context block 1, which holds the memory, so it keeps no handle of
    // its own.
    EXPECT_EQ(r.tableHandle, nullptr);
    EXPECT_EQ(ctx->blocks[1].size, 32u * 32 * 32 * 3);
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j)
            for (int k = 0; k < 32; ++k) {
                const uint8_t *e = r.table + ((i * 32 + j) * 32 + k) * 3;
                const int levels[3] = {grid[i], grid[j], grid[k]};
                // The tolerance comes from having 128 fraction steps for 255 levels: level 240
                // gets fraction 120, sum 30600 and byte 239.
                for (int b = 0; b < 3; ++b) ASSERT_LE(std::abs(e[b] - levels[b]), 1) << i << "," << j << "," << k;
            }
    // The ends of the axis are reproduced exactly.
    EXPECT_EQ(r.table[0], 0);
    EXPECT_EQ(r.table[(32 * 32 * 32 - 1) * 3 + 2], 255);
}

TEST(ResampleColourTable, RefusalsAndWhatTheyLeave) {
    auto fill = [](uint32_t, uint32_t, uint32_t, uint32_t) { return uint8_t{9}; };
    const std::vector<uint8_t> grid = {0, 255};
    struct Case {
        const char *what;
        void (*spoil)(LutRecord &);
        uint32_t count;
        TkStatus status;
        uint32_t gridCountAfter;
        bool blockMade;
    };
    // A grid count of 3 afterwards means the record kept its old value. The short source axis is
    // noticed late, when the new count is stored and the block exists, so a failed call may leave
    // the record changed.
    const Case cases[] = {
        {"no table", [](LutRecord &r) { r.table = nullptr; }, 2, TK_ERR_PARAM, 3, false},
        {"no table handle", [](LutRecord &r) { r.tableHandle = nullptr; }, 2, TK_ERR_PARAM, 3, false},
        {"no points", [](LutRecord &) {}, 0, TK_ERR_RESOURCE, 0, false},
        {"65 points", [](LutRecord &) {}, 65, TK_ERR_RESOURCE, 3, false},
        {"source axis short of 255", [](LutRecord &r) { r.axis1[2] = 250; }, 2, TK_ERR_PARAM, 2, true},
        {"64 points", [](LutRecord &) {}, 64, TK_OK, 64, true},
    };
    for (const Case &c : cases) {
        HostRecord host;
        host.SetTable({0, 128, 255}, 4, fill);
        ContextGuard ctx(tktest::OneBitParams(720, 720, true), &host.record);
        LutRecord &r = ctx->lut[0];
        // Spoiling follows the construction of the context, so it acts on the very record handed
        // to the call.
        c.spoil(r);
        std::vector<uint8_t> positions(64);
        // Positions run from 0 to 255 over 64 places. The 65-point case therefore relies on the
        // count being refused before the positions are read.
        for (int i = 0; i < 64; ++i) positions[i] = static_cast<uint8_t>(i * 255 / 63);
        if (c.count == 2) positions = grid;
        EXPECT_EQ(tk::ResampleColourTable(ctx.get(), r, c.count, positions.data(), tk::kBlockTable0, Rounded,
                                          nullptr),
                  c.status)
            << c.what;
        EXPECT_EQ(r.gridCount[0], c.gridCountAfter) << c.what;
        EXPECT_EQ(ctx->blocks[1].handle != nullptr, c.blockMade) << c.what;
    }
}

}  // namespace
