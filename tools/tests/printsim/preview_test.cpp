// The simulated print: dots as discs that spread over their neighbours, one
// ink's dots a union, inks multiplying in linear light over white paper, and
// the streaming form that holds only the rows a disc reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <random>

#include "preview.h"

namespace tktool {
namespace {

constexpr std::array<uint8_t, 3> kCyan{0, 160, 228}, kYellow{255, 226, 0}, kBlack{0, 0, 0};

void SetCode(DotPlanes &p, uint32_t plane, uint32_t x, uint32_t y, int code) {
    uint8_t &byte = p.Row(plane, y)[x * p.bits / 8];
    const int shift = 8 - p.bits - static_cast<int>((x * p.bits) % 8);
    byte = static_cast<uint8_t>((byte & ~(((1 << p.bits) - 1) << shift)) | (code << shift));
}

DotPlanes Filled(uint32_t w, uint32_t h, int bits, uint32_t count,
                 const std::function<int(uint32_t plane, uint32_t x, uint32_t y)> &code) {
    DotPlanes p(w, h, bits, count);
    for (uint32_t plane = 0; plane < count; ++plane)
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) SetCode(p, plane, x, y, code(plane, x, y));
    return p;
}

LinearRgb Linear(const std::array<uint8_t, 3> &rgb) {
    return {SrgbToLinear(rgb[0]), SrgbToLinear(rgb[1]), SrgbToLinear(rgb[2])};
}

struct Res {
    uint32_t x, y;
};
constexpr Res kResolutions[] = {{720, 720}, {1440, 720}, {2880, 720}, {360, 720}};

// Solid planes close completely, dots overlapping without darkening twice:
// one ink gives its own colour, two inks their product, no dots paper white.
// The middle of the page is measured, and the whole page as the preview draws
// it (its edges included: the discs of the border cells cover them too).
TEST(Preview, SolidInksAndBarePaper) {
    struct Case {
        const char *name;
        int bits, code;
        bool cyan, yellow;
    };
    const Case cases[] = {
        {"one-bit cyan", 1, 1, true, false},      {"large cyan", 2, 3, true, false},
        {"large cyan and yellow", 2, 3, true, true}, {"one-bit cyan and yellow", 1, 1, true, true},
        {"no dots", 2, 0, true, true},
    };
    const std::vector<PreviewInk> inks{{0, kCyan}, {1, kYellow}};
    for (const Res res : kResolutions)
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(res.x) + "x" + std::to_string(res.y));
            const DotPlanes p = Filled(40, 24, c.bits, 2, [&](uint32_t plane, uint32_t, uint32_t) {
                return (plane == 0 ? c.cyan : c.yellow) ? c.code : 0;
            });
            LinearRgb want{1, 1, 1};
            for (int ch = 0; ch < 3; ++ch) {
                if (c.code && c.cyan) want[ch] *= Linear(kCyan)[ch];
                if (c.code && c.yellow) want[ch] *= Linear(kYellow)[ch];
            }
            const LinearRgb got = MeanLight(p, inks, res.x, res.y, 8, 6, 32, 18);
            for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], want[ch], 1e-6) << "channel " << ch;
            const RgbImage img = RenderPreview(p, inks, res.x, res.y, res.x / 4.0);
            for (size_t i = 0; i < img.pixels.size(); ++i)
                ASSERT_EQ(img.pixels[i], LinearToSrgb(want[i % 3])) << "byte " << i;
        }
}

// Large dots on alternate cells of a square grid: each empty cell is entered
// by its four neighbours' discs (radius 1/sqrt(2) cells, centres a cell away),
// four segments of a quarter circle that meet only at the corners, pi/2 - 1 of
// the cell; the page is covered pi/4.  Dots of every size alone on a grid of
// every fourth pitch cover their disc's area, pi x radius^2, whatever the cell
// shape.
TEST(Preview, CoverageOfCheckerboardAndLoneDots) {
    const std::vector<PreviewInk> black{{0, kBlack}};
    const DotPlanes board = Filled(64, 64, 2, 1, [](uint32_t, uint32_t x, uint32_t y) { return (x + y) % 2 ? 0 : 3; });
    EXPECT_NEAR(1.0 - SimulatedReflectance(board, black, 720, 720, 8, 8, 56, 56), std::numbers::pi / 4, 0.01);
    const DotPlanes oneBit = Filled(64, 64, 1, 1, [](uint32_t, uint32_t x, uint32_t y) { return (x + y) % 2 ? 0 : 1; });
    EXPECT_NEAR(1.0 - SimulatedReflectance(oneBit, black, 720, 720, 8, 8, 56, 56), std::numbers::pi / 4, 0.01);

    struct Lone {
        int bits, code;
        double radius;  // in larger cell pitches
    };
    const Lone lone[] = {{2, 1, std::sqrt(0.5) / 2}, {2, 2, 0.5}, {2, 3, std::sqrt(0.5)}, {1, 1, std::sqrt(0.5)}};
    for (const Res res : kResolutions)
        for (const Lone &d : lone) {
            SCOPED_TRACE("bits " + std::to_string(d.bits) + " code " + std::to_string(d.code) + " at " +
                         std::to_string(res.x) + "x" + std::to_string(res.y));
            // Four larger pitches apart, so that the discs never touch.
            const uint32_t sx = 4 * res.x / std::min(res.x, res.y), sy = 4 * res.y / std::min(res.x, res.y);
            const DotPlanes p = Filled(16 * sx, 16 * sy, d.bits, 1, [&](uint32_t, uint32_t x, uint32_t y) {
                return x % sx == 0 && y % sy == 0 ? d.code : 0;
            });
            const double pitch = 1.0 / std::min(res.x, res.y);
            const double cellArea = (1.0 / res.x) * (1.0 / res.y);
            const double want = std::numbers::pi * d.radius * d.radius * pitch * pitch / (sx * sy * cellArea);
            const double got = 1.0 - SimulatedReflectance(p, black, res.x, res.y, 4 * sx, 4 * sy, 12 * sx, 12 * sy);
            EXPECT_NEAR(got, want, 0.03 * want);
        }
}

// Fed row by row, the preview hands out each finished row as soon as the
// rows its discs can reach are in, in order, holding only those rows, and
// draws what the whole-page preview draws.
TEST(Preview, StreamsRowsAsTheyFinish) {
    for (const Res res : kResolutions) {
        SCOPED_TRACE(std::to_string(res.x) + "x" + std::to_string(res.y));
        const DotPlanes p = Filled(53, 90, 2, 3, [](uint32_t plane, uint32_t x, uint32_t y) {
            return static_cast<int>((x * 7 + y * 13 + plane * 5 + (x * y) % 11) % 4);
        });
        const std::vector<PreviewInk> inks{{0, kCyan}, {2, kYellow}, {1, {228, 0, 124}}};
        const RgbImage whole = RenderPreview(p, inks, res.x, res.y, 180);
        PreviewStream stream(p.width, p.height, p.bits, res.x, res.y, inks);
        RgbImage streamed;
        streamed.width = PreviewSize(p.width, res.x, 180);
        streamed.height = PreviewSize(p.height, res.y, 180);
        streamed.pixels.resize(size_t{streamed.width} * streamed.height * 3);
        uint32_t fed = 0, next = 0;
        stream.AddOutput(streamed.width, streamed.height, [&](const PreviewRow &row) {
            ASSERT_EQ(row.y, next++);
            ASSERT_EQ(row.width, streamed.width);
            // The print rows of this preview row, and those its discs reach.
            const uint32_t lastCell = std::min(p.height, (row.y + 1) * p.height / streamed.height) - 1;
            EXPECT_LE(fed, std::min(p.height, lastCell + stream.RowsHeld()));
            std::copy(row.srgb, row.srgb + 3 * row.width, streamed.Row(row.y));
        });
        EXPECT_LE(stream.RowsHeld(), 5u);
        for (uint32_t y = 0; y < p.height; ++y, ++fed) stream.AddRow(p.Row(0, y), p.planeStride);
        stream.Finish();
        EXPECT_EQ(next, streamed.height);
        EXPECT_EQ(streamed.pixels, whole.pixels);
        EXPECT_THROW(stream.AddRow(p.Row(0, 0), p.planeStride), std::logic_error);
    }
}

// The fast lighting of cells gives the plain integration's light to the bit,
// cell by cell, on random dots of every size at every density (bare paper to
// solid ink, so that cells see no ink, whole inks and up to seven partial
// ones), in one- and two-bit modes, at square and non-square pitches.  The
// rows are long enough for the fast path to take them in several stretches,
// and each ink leaves stretches of its own bare, long and short, where that
// path passes over it.
TEST(Preview, FastLightEqualsThePlainIntegration) {
    const std::vector<PreviewInk> inks = {{0, kCyan},          {1, {236, 0, 140}}, {2, kYellow},      {3, kBlack},
                                          {4, {120, 210, 245}}, {5, {245, 160, 200}}, {6, {140, 140, 140}}};
    constexpr uint32_t kW = 611, kH = 23, kPeriod = 67;
    for (const int bits : {1, 2})
        for (const Res res : kResolutions) {
            SCOPED_TRACE(std::to_string(bits) + "-bit at " + std::to_string(res.x) + "x" + std::to_string(res.y));
            std::mt19937 random(bits * 7919 + res.x + res.y);
            // Bare paper in the leftmost columns and a bare stretch of each
            // plane of its own length; elsewhere each plane's chance of a dot
            // rises from none to certain over a period, from a column of its
            // own and shifting from row to row.
            const DotPlanes planes = Filled(kW, kH, bits, 7, [&](uint32_t plane, uint32_t x, uint32_t y) {
                if (x < 8) return 0;
                if (x >= 150 + 45 * plane && x < 180 + 61 * plane + (y % 5)) return 0;
                const double chance = ((x + plane * 11 + (y % 3) * 5) % kPeriod) / (kPeriod - 1.0);
                if (std::uniform_real_distribution<double>(0, 1)(random) >= chance) return 0;
                return bits == 1 ? 1 : 1 + static_cast<int>(random() % 3);
            });
            std::vector<float> light[2];
            std::vector<uint8_t> srgb[2];
            for (const PreviewPath path : {PreviewPath::Fast, PreviewPath::Plain}) {
                const int k = path == PreviewPath::Plain;
                PreviewStream stream(kW, kH, bits, res.x, res.y, inks, path);
                stream.AddOutput(kW, kH, [&](const PreviewRow &row) {
                    light[k].insert(light[k].end(), row.linear, row.linear + 3 * size_t{row.width});
                    srgb[k].insert(srgb[k].end(), row.srgb, row.srgb + 3 * size_t{row.width});
                });
                for (uint32_t y = 0; y < kH; ++y) stream.AddRow(planes.Row(0, y), planes.planeStride);
                stream.Finish();
            }
            ASSERT_EQ(light[0].size(), size_t{kW} * kH * 3);
            ASSERT_EQ(light[1].size(), light[0].size());
            EXPECT_EQ(std::memcmp(light[0].data(), light[1].data(), light[0].size() * sizeof(float)), 0);
            EXPECT_EQ(srgb[0], srgb[1]);
            // The light varies: paper, partial cells and solid ink are all there.
            EXPECT_EQ(*std::max_element(light[0].begin(), light[0].end()), 1.0f);
            EXPECT_LT(*std::min_element(light[0].begin(), light[0].end()), 0.01f);

            const LinearRgb fast = MeanLight(planes, inks, res.x, res.y, 3, 2, kW - 5, kH - 1, PreviewPath::Fast);
            const LinearRgb plain = MeanLight(planes, inks, res.x, res.y, 3, 2, kW - 5, kH - 1, PreviewPath::Plain);
            EXPECT_EQ(std::memcmp(fast.data(), plain.data(), sizeof fast), 0);
        }
}

// The table that encodes the previews' pixels gives the function's code for
// every value: on a dense sweep, and on the doubles around each value where
// the code steps up (where a table is most easily off by one).
TEST(Preview, TableEncodingEqualsTheSrgbFunction) {
    const auto check = [](double v) { ASSERT_EQ(EncodeSrgb(v), LinearToSrgb(v)) << std::hexfloat << v; };
    for (const double v : {-1.0, -0.0, 0.0, 1.0, 2.0, std::nan(""), 0.0031308}) check(v);
    for (int i = 0; i <= 1 << 20; ++i) check(i / double(1 << 20));
    double below = 0.0;
    for (int code = 1; code < 256; ++code) {
        // Bisection for the least value of this code or more.
        double lo = below, hi = 1.0;
        while (std::nextafter(lo, 1.0) < hi) {
            const double mid = lo + (hi - lo) / 2;
            (LinearToSrgb(mid) >= code ? hi : lo) = mid;
        }
        double v = hi;
        for (int k = 0; k < 2000; ++k) v = std::nextafter(v, 0.0);
        for (int k = 0; k < 4000; ++k, v = std::nextafter(v, 1.0)) check(v);
        below = lo;
    }
}

}  // namespace
}  // namespace tktool
