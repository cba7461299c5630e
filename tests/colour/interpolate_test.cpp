// Tetrahedral interpolation in three- and four-input tables.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "colour/colour_fixture.h"
#include "colour/table.h"

namespace tk {
namespace {

using tktest::EvenPoints;
using tktest::ManualTable;

// Gives every index its own odd factor, so a step along one axis always changes the byte and
// swapped axes show up: (1, 0, 0) gives 37 where (0, 0, 1) gives 53 in channel 0.
uint8_t Mixed(uint32_t i1, uint32_t i2, uint32_t i3, uint32_t i4, uint32_t c) {
    return static_cast<uint8_t>((i1 * 37 + i2 * 101 + i3 * 53 + i4 * 29 + c * 71) % 256);
}

// Runs one pixel through the table. The samples sit in bytes 1 to 3 to suit the fixture's sample
// layout. The status check is an EXPECT because gtest's ASSERT macros cannot be used in a function
// that returns a value.
std::vector<uint8_t> Interpolate(const ManualTable &t, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t pixel[4] = {0, r, g, b};
    std::vector<uint8_t> out(t.lut.channels);
    EXPECT_EQ(TableInterpolate(&t.ctx, 1, pixel, out.data()), 0u);
    return out;
}

// The 16-point grid 0, 17, ..., 255.
TEST(TableInterpolate, WorkedExamplesOnTheEvenGrid) {
    const ManualTable t(EvenPoints(16), 1, 3, Mixed);
    auto e = [&](uint32_t i, uint32_t j, uint32_t k, uint32_t c) { return uint32_t{Mixed(i, j, k, 0, c)}; };
    // For channel 0 the two vertices hold 0 and 191, so the result is 8 * 191 / 17 = 89, with the
    // fraction dropped.
    const std::vector<uint8_t> diagonal = Interpolate(t, 8, 8, 8);
    // The fractions are taken in falling order, blue 16, red 8, green 0, and the weights are the
    // gaps between them: 17 - 16, 16 - 8, 8 - 0 and 0. The path therefore steps along blue first,
    // then red. Channel 0 gives (8 * 53 + 8 * 90) / 17 = 67.
    const std::vector<uint8_t> third = Interpolate(t, 8, 0, 16);
    for (uint32_t c = 0; c < 3; ++c) {
        // All fractions 8: weights 9 on the base vertex and 8 on the far one.
        EXPECT_EQ(diagonal[c], (9 * e(0, 0, 0, c) + 8 * e(1, 1, 1, c)) / 17) << c;
        // fr 8, fg 0, fb 16: the third tetrahedron, weights 1, 8, 8, 0.
        EXPECT_EQ(third[c], (1 * e(0, 0, 0, c) + 8 * e(0, 0, 1, c) + 8 * e(1, 0, 1, c)) / 17) << c;
    }
}

TEST(TableInterpolate, GridPointsGiveTheirEntries) {
    // The axis includes cells only one level wide and ends at 255, which has no cell above it, so
    // the last point must still resolve to the last entry.
    const std::vector<uint8_t> axis = {0, 3, 40, 41, 90, 200, 254, 255};
    const ManualTable t(axis, 1, 5, Mixed);
    for (uint32_t i = 0; i < axis.size(); ++i)
        for (uint32_t j = 0; j < axis.size(); ++j)
            for (uint32_t k = 0; k < axis.size(); ++k) {
                const std::vector<uint8_t> out = Interpolate(t, axis[i], axis[j], axis[k]);
                for (uint32_t c = 0; c < 5; ++c) ASSERT_EQ(out[c], Mixed(i, j, k, 0, c)) << i << j << k << c;
            }
}

// A table whose entries are the grid positions themselves: the first axis'
// position comes back exactly on any grid, since every fraction is measured
// in its cell; on an even grid all three do.
TEST(TableInterpolate, PositionTableReproducesInputs) {
    const std::vector<uint8_t> uneven = {0, 9, 10, 77, 128, 129, 250, 255};
    const std::vector<uint8_t> even = EvenPoints(16);
    for (const auto *axis : {&uneven, &even}) {
        const ManualTable t(*axis, 1, 3, [&](uint32_t i, uint32_t j, uint32_t k, uint32_t, uint32_t c) {
            return (*axis)[c == 0 ? i : c == 1 ? j : k];
        });
        const bool all = axis == &even;
        // A fixed seed repeats the same pixels in each run, so a failure can be reproduced. The
        // three draws are separate declarators and therefore happen in the order r, g, b.
        std::mt19937 random(7);
        for (int n = 0; n < 20000; ++n) {
            const auto r = static_cast<uint8_t>(random()), g = static_cast<uint8_t>(random()),
                       b = static_cast<uint8_t>(random());
            const std::vector<uint8_t> out = Interpolate(t, r, g, b);
            ASSERT_EQ(out[0], r) << int(r) << " " << int(g) << " " << int(b);
            if (!all) continue;
            ASSERT_EQ(out[1], g) << int(r) << " " << int(g) << " " << int(b);
            ASSERT_EQ(out[2], b) << int(r) << " " << int(g) << " " << int(b);
        }
    }
}

TEST(TableInterpolate, ReadsPixelsByTheSampleLayout) {
    ManualTable t(EvenPoints(4), 1, 3, [](uint32_t i, uint32_t j, uint32_t k, uint32_t, uint32_t c) {
        return static_cast<uint8_t>(c == 0 ? i : c == 1 ? j : k);
    });
    // Three bytes per pixel, then the offsets of red, green and blue. The second pixel is read
    // correctly only if the first number is used as the stride.
    const int16_t bgr[4] = {3, 2, 1, 0};
    std::memcpy(t.ctx.sampleLayout, bgr, sizeof bgr);
    // Two pixels, blue first: (r, g, b) = (255, 0, 85) and (0, 170, 255).
    const uint8_t pixels[6] = {85, 0, 255, 255, 170, 0};
    uint8_t out[6] = {};
    TableInterpolate(&t.ctx, 2, pixels, out);
    // Entries hold grid indices on the axis 0, 85, 170, 255, so (255, 0, 85) becomes 3, 0, 1 and
    // (0, 170, 255) becomes 0, 2, 3.
    const uint8_t want[6] = {3, 0, 1, 0, 2, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], want[i]) << i;
}

// The first and the black axis' positions come back exactly on any grid;
// on an even grid all four do.
TEST(TableInterpolate4, PositionTableReproducesInputs) {
    const std::vector<uint8_t> uneven = {0, 60, 61, 140, 255};
    const std::vector<uint8_t> even = EvenPoints(6);
    for (const auto *axis : {&uneven, &even}) {
        const auto n = static_cast<uint32_t>(axis->size());
        const ManualTable t(*axis, n, 4, [&](uint32_t i, uint32_t j, uint32_t k, uint32_t l, uint32_t c) {
            const uint32_t index[4] = {i, j, k, l};
            return (*axis)[index[c]];
        });
        const bool all = axis == &even;
        std::mt19937 random(11);
        for (int s = 0; s < 20000; ++s) {
            uint32_t u[4];
            for (uint32_t &x : u) x = static_cast<uint32_t>(random() % 256);
            uint8_t out[4];
            EXPECT_EQ(TableInterpolate4(&t.lut, u[0], u[1], u[2], u[3], out), 0u);
            for (int c = 0; c < 4; ++c) {
                // On the uneven grid the second and third channels are not promised to be exact,
                // so they are left out there.
                if (!all && (c == 1 || c == 2)) continue;
                ASSERT_EQ(out[c], u[c]) << c << ": " << u[0] << " " << u[1] << " " << u[2] << " " << u[3];
            }
        }
    }
}

TEST(TableInterpolate4, BlackAxisIsLinearAtZeroInputs) {
    const std::vector<uint8_t> axis = {0, 100, 255};
    const ManualTable t(axis, 3, 2, Mixed);
    for (uint32_t k = 0; k < 256; ++k) {
        // Level 100 belongs to the lower cell, where its fraction is the full width and the upper
        // entry comes back exactly. For k = 130 the cell is 100 to 255, so w = 155 and fk = 30;
        // channel 0 gives (58 * 30 + 29 * 125) / 155 = 34.
        const uint32_t l = k > 100 ? 2 : 1;
        const uint32_t w = axis[l] - axis[l - 1], fk = k - axis[l - 1];
        uint8_t out[2];
        TableInterpolate4(&t.lut, 0, 0, 0, k, out);
        for (uint32_t c = 0; c < 2; ++c) {
            const uint32_t want = (Mixed(0, 0, 0, l, c) * fk + Mixed(0, 0, 0, l - 1, c) * (w - fk)) / w;
            ASSERT_EQ(out[c], want) << k << " " << c;
        }
    }
}

}  // namespace
}  // namespace tk
