// Ink amounts of colour pairs: smooth regions and their running mean.
#include <gtest/gtest.h>

#include <vector>

#include "halftone/band/band_colour.h"
#include "halftone/band/band_fixtures.h"

namespace {

struct Step {
    uint8_t blue, green, red;
    int32_t ink0;  // expected amount of ink 0 (the running mean)
    int32_t ink4;  // expected amount of ink 4 (always the lookup)
};

// Every level maps exactly onto grid index level / 4, and every ink of entry
// (r, g, b) is 4 x r: an amount is 16 x (red / 4).
TEST(BandColour, SmoothRegionsKeepARunningMean) {
    std::vector<uint8_t> levelMap(512), table(64 * 64 * 64 * 8);
    for (int v = 0; v < 256; ++v) {
        levelMap[2 * v] = static_cast<uint8_t>(v / 4);
        levelMap[2 * v + 1] = 255;
    }
    for (uint32_t i = 0; i < 64 * 64 * 64; ++i)
        for (int k = 0; k < 7; ++k) table[8 * i + k] = static_cast<uint8_t>(4 * (i >> 12));

    const Step steps[] = {
        {0, 0, 100, 400, 400},   // the first pair starts a region
        {0, 0, 108, 416, 432},   // red up by 8: the mean goes on
        {0, 0, 117, 464, 464},   // up by 9: a new region
        {0, 0, 60, 352, 240},    // a fall never starts one
        {0, 9, 60, 240, 240},    // green up by 9
        {20, 9, 64, 248, 256},   // blue up by 20: the mean goes on
        {41, 9, 64, 256, 256},   // up by 21: a new region
    };
    tktest::OnFreshThread([&] {
        tk::ColourPath path(levelMap.data(), table.data(), table.data());
        tk::PairInks inks{};
        for (const Step &s : steps) {
            const uint8_t px[3] = {s.blue, s.green, s.red};
            const tk::PairPixels pair{{px, px, px, px}, {1, 1, 1, 1}};
            path.Amounts(pair, inks);
            ASSERT_TRUE(inks.smooth);
            for (int p = 0; p < 4; ++p) {
                EXPECT_EQ(inks.amount[p][0], s.ink0) << int{s.red};
                EXPECT_EQ(inks.amount[p][6], s.ink0) << int{s.red};
                EXPECT_EQ(inks.amount[p][4], s.ink4) << int{s.red};
            }
        }
        // A rough pair: each pixel by itself, and the next smooth pair starts afresh.
        const uint8_t light[3] = {0, 0, 40}, dark[3] = {0, 0, 200};
        path.Amounts(tk::PairPixels{{light, dark, light, dark}, {1, 1, 1, 1}}, inks);
        EXPECT_FALSE(inks.smooth);
        EXPECT_EQ(inks.amount[0][0], 160);
        EXPECT_EQ(inks.amount[1][0], 800);
        const uint8_t again[3] = {0, 0, 44};
        path.Amounts(tk::PairPixels{{again, again, again, again}, {1, 1, 1, 1}}, inks);
        EXPECT_EQ(inks.amount[0][0], 176);
    });
}

TEST(BandColour, SmoothMeansEveryChannelWithin23) {
    std::vector<uint8_t> levelMap(512), table(64 * 64 * 64 * 8, 0);
    for (int v = 0; v < 256; ++v) {
        levelMap[2 * v] = static_cast<uint8_t>(v / 4);
        levelMap[2 * v + 1] = 255;
    }
    struct Case {
        int channel, delta;  // added to that channel of B
        bool smooth;
    };
    for (const Case c : {Case{0, 23, true}, Case{0, 24, false}, Case{1, -23, true},
                         Case{1, -24, false}, Case{2, 24, false}}) {
        tk::ColourPath path(levelMap.data(), table.data(), table.data());
        uint8_t a[3] = {100, 100, 100}, b[3] = {100, 100, 100};
        b[c.channel] = static_cast<uint8_t>(100 + c.delta);
        tk::PairInks inks{};
        path.Amounts(tk::PairPixels{{a, b, a, a}, {1, 1, 1, 1}}, inks);
        EXPECT_EQ(inks.smooth, c.smooth) << c.channel << " " << c.delta;
    }
}

}  // namespace
