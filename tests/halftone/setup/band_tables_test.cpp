// Tone curve, band thresholds and dot tables of the band mode.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <vector>

#include "halftone/setup/band_tables.h"

namespace tk {
namespace {

TEST(BandToneCurve, KnotsAndWorkedValues) {
    EXPECT_EQ(ToneCurve(0.0), 0.0);
    EXPECT_EQ(ToneCurve(255.0), 255.0);
    EXPECT_EQ(ToneCurve(3.0), 12.18);
    EXPECT_EQ(ToneCurve(1.5), 6.09);
    EXPECT_EQ(ToneCurve(300.0), 255.0);  // above the range counts as 255
    EXPECT_NEAR(ToneCurve(130.0), 195.06, 1e-12);
    EXPECT_EQ(InverseToneCurve(0.0), 0.0);
    EXPECT_EQ(InverseToneCurve(12.18), 3.0);
    EXPECT_EQ(InverseToneCurve(255.0), 255.0);
    EXPECT_EQ(InverseToneCurve(0.5), 0.12315270935960591);
}

TEST(BandToneCurve, WeightedSumToByte) {
    EXPECT_EQ(BandToneByte(0), 0);
    EXPECT_EQ(BandToneByte(192), 6);          // F(1.5) = 6.09, not F(1) as an integer division gives
    EXPECT_EQ(BandToneByte(128), 4);          // F(1) = 4.06
    EXPECT_EQ(BandToneByte(255 * 128), 255);
    // Every sum a tetrahedral interpolation can produce, folded into one
    // digest of the reference byte map.
    std::vector<uint8_t> bytes(255 * 128 + 1);
    uint32_t total = 0;
    for (size_t s = 0; s < bytes.size(); ++s) {
        bytes[s] = BandToneByte(static_cast<int32_t>(s));
        total += bytes[s];
    }
    EXPECT_EQ(total, 5760748u);
    EXPECT_EQ(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())), 1839192406u);
}

// The curve worked out here from its 40 knots: the segment of x ends at the
// first knot from 1 on with x <= X[j]; differences, product, quotient, sum.
constexpr double kKnotX[40] = {0,  3,  6,  9,   12,  15,  18,  22,  26,  30,  34,  38,  42,  47,
                               51, 55, 59, 64,  69,  74,  79,  84,  89,  94,  99,  104, 110, 116,
                               123, 130, 138, 147, 157, 168, 180, 193, 207, 222, 238, 255};
constexpr double kKnotY[40] = {0.0,    12.18,  23.18,  33.24,  42.51,  51.10,  59.10,  68.94,
                               77.97,  86.29,  93.99,  101.15, 107.83, 115.58, 121.37, 126.83,
                               132.00, 138.09, 143.81, 149.21, 154.32, 159.17, 163.78, 168.19,
                               172.39, 176.43, 181.05, 185.47, 190.38, 195.06, 200.14, 205.57,
                               211.28, 217.21, 223.30, 229.52, 235.83, 242.20, 248.59, 255.00};

double CurveFromKnots(const double *from, const double *to, double x) {
    if (x > 255.0) x = 255.0;
    int j = 1;
    while (j < 39 && !(x <= from[j])) ++j;
    const double dx = x - from[j - 1];
    const double dy = to[j] - to[j - 1];
    const double product = dx * dy;
    const double quotient = product / (from[j] - from[j - 1]);
    return to[j - 1] + quotient;
}

// Every segment of the curve and of its inverse, against the knots: each
// weighted sum's byte, and the curve at whole, half and odd levels.
TEST(BandToneCurve, SegmentsFollowTheKnots) {
    for (int32_t sum = 0; sum <= 255 * 128; ++sum) {
        const double level = sum / 128.0;
        ASSERT_EQ(BandToneByte(sum), static_cast<int>(CurveFromKnots(kKnotX, kKnotY, level) + 0.5)) << sum;
        ASSERT_EQ(ToneCurve(level), CurveFromKnots(kKnotX, kKnotY, level)) << level;
    }
    for (const double x : {0.1, 2.999, 3.0000001, 254.75, 255.5, 1000.0})
        EXPECT_EQ(ToneCurve(x), CurveFromKnots(kKnotX, kKnotY, x)) << x;
    for (int32_t half = 0; half <= 512; ++half) {
        const double y = half * 0.5;
        ASSERT_EQ(InverseToneCurve(y), CurveFromKnots(kKnotY, kKnotX, y)) << y;
    }
}

struct ThresholdCase {
    uint32_t x, y;
    std::vector<std::pair<int, int>> expected;  // (level, threshold)
};

TEST(BandThresholds, KnotSetPerResolutionPair) {
    const ThresholdCase cases[] = {
        {720, 720, {{0, 105}, {6, 201}, {12, 297}, {13, 177}, {20, 220}, {200, 550}, {255, 650}}},
        {1440, 1440, {{0, 105}, {13, 177}}},
        {1440, 720, {{0, 75}, {2, 118}, {13, 300}, {14, 167}, {255, 640}}},
        {720, 360, {{0, 75}, {14, 167}}},
        {2880, 720, {{0, 48}, {16, 302}, {17, 208}, {255, 645}}},
        {360, 720, {{0, 120}, {10, 292}, {11, 169}, {255, 650}}},
        // 2 × 0x80000000 wraps to 0: the pair the tuning step takes as double.
        {0, 0x80000000u, {{0, 75}, {14, 167}}},
    };
    for (const ThresholdCase &c : cases) {
        HalftoneContext ctx{};
        ctx.xResolution = c.x;
        ctx.yResolution = c.y;
        ctx.resolution = ClassifyResolution(c.x, c.y);
        std::array<uint16_t, 256> thresholds{};
        ctx.blocks[kBlockThresholds].data = thresholds.data();
        ASSERT_EQ(BuildBandThresholds(&ctx), TK_OK) << c.x << "x" << c.y;
        for (auto [level, value] : c.expected)
            EXPECT_EQ(thresholds[level], value) << c.x << "x" << c.y << " level " << level;
    }
}

TEST(BandThresholds, RoundsHalvesUp) {
    HalftoneContext ctx{};
    ctx.xResolution = ctx.yResolution = 720;
    ctx.resolution = ClassifyResolution(720, 720);
    std::array<uint16_t, 256> t{};
    ctx.blocks[kBlockThresholds].data = t.data();
    ASSERT_EQ(BuildBandThresholds(&ctx), TK_OK);
    // Between (13, 177) and (20, 220): 177 + 43k / 7; k = 1 gives 183.14, k = 3 gives 195.43.
    EXPECT_EQ(t[14], 183);
    EXPECT_EQ(t[16], 195);
    // Between (37, 274) and (45, 298): 3 per level exactly.
    EXPECT_EQ(t[41], 286);
    // Between (45, 298) and (55, 285): 298 - 1.3k; k = 5 gives 291.5, rounded up.
    EXPECT_EQ(t[50], 292);
}

TEST(BandThresholds, PairWithoutKnotSet) {
    HalftoneContext ctx{};
    ctx.xResolution = 1080;
    ctx.yResolution = 720;
    ctx.resolution = ClassifyResolution(1080, 720);
    std::array<uint16_t, 256> t{};
    ctx.blocks[kBlockThresholds].data = t.data();
    EXPECT_EQ(BuildBandThresholds(&ctx), TK_ERR_PARAM);
}

// A dot table resource: a screening data block of 512 triples.
struct DotResource {
    std::vector<uint8_t> bytes;
    explicit DotResource(uint32_t count = 512) : bytes(3 * (count + 14) + 16, 0) {
        const uint32_t total = 3 * (count + 14);
        std::memcpy(bytes.data(), &total, 4);
        const uint8_t magic[4] = {0xFB, 0x69, 0xF7, 0xDC};
        std::memcpy(bytes.data() + 4, magic, 4);
        bytes[16] = 3;
        bytes[18] = static_cast<uint8_t>(count);
        bytes[19] = static_cast<uint8_t>(count >> 8);
    }
    void Set(uint32_t i, uint8_t a, uint8_t b, uint8_t c) {
        bytes[32 + 3 * i] = a;
        bytes[33 + 3 * i] = b;
        bytes[34 + 3 * i] = c;
    }
    // Triple i := small for i < firstLarge, large from there on.
    static DotResource Step(uint32_t firstLarge, std::array<uint8_t, 3> small, std::array<uint8_t, 3> large) {
        DotResource r;
        for (uint32_t i = 0; i < 512; ++i) {
            const auto &t = i < firstLarge ? small : large;
            r.Set(i, t[0], t[1], t[2]);
        }
        return r;
    }
};

struct DotTables {
    std::array<int16_t, 2048> k{};
    std::array<int16_t, 2048> d{};
    TkStatus Build(const DotResource &r, bool interpolate) {
        return BuildBandDotTables({r.bytes.data(), static_cast<uint32_t>(r.bytes.size())}, k.data(), d.data(),
                                  interpolate);
    }
    int16_t Ramp(int v) const { return k[4 * v + 2]; }
};

TEST(BandDotTables, WorkedExampleWithoutInterpolation) {
    const DotResource r = DotResource::Step(100, {10, 20, 0}, {10, 20, 3});
    DotTables t;
    ASSERT_EQ(t.Build(r, false), TK_OK);
    for (int v = 0; v < 100; ++v) ASSERT_EQ(t.Ramp(v), 255) << v;
    const uint16_t ramp[7] = {63, 59, 55, 51, 48, 44, 40};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(t.Ramp(100 + i), ramp[i]) << 100 + i;
    EXPECT_EQ(t.Ramp(510), 1);
    EXPECT_EQ(t.Ramp(511), 0);
    // Direct entries are the triples with their sum; cumulative ones add c.
    EXPECT_EQ((std::array<int16_t, 4>{t.d[400], t.d[401], t.d[402], t.d[403]}),
              (std::array<int16_t, 4>{10, 20, 3, 33}));
    EXPECT_EQ((std::array<int16_t, 4>{t.k[400], t.k[401], t.k[403]}), (std::array<int16_t, 4>{13, 23, 33}));
    EXPECT_EQ((std::array<int16_t, 4>{t.k[0], t.k[1], t.k[3]}), (std::array<int16_t, 4>{10, 20, 30}));
}

struct BaseCase {
    const char *name;
    uint32_t first;
    std::array<uint8_t, 3> large;
    uint16_t ramp[7];  // third values of K[first .. first + 6]
};

TEST(BandDotTables, BaseRules) {
    const BaseCase cases[] = {
        // 220 / 2 - 10 = 100 > 90: 90 - trunc(10 × -0.6) = 96.
        {"above 90", 220, {10, 20, 3}, {151, 142, 132, 123, 113, 104, 95}},
        // (a + c, b + c) = (52, 154) at the first level: 52 whatever first is.
        {"52/154", 300, {50, 152, 2}, {82, 77, 72, 67, 62, 56, 51}},
        // (27, 179): 40.
        {"27/179", 300, {25, 177, 2}, {63, 59, 55, 51, 48, 44, 39}},
    };
    for (const BaseCase &c : cases) {
        const DotResource r = DotResource::Step(c.first, {10, 20, 0}, c.large);
        DotTables t;
        ASSERT_EQ(t.Build(r, false), TK_OK) << c.name;
        EXPECT_EQ(t.Ramp(c.first - 1), 255) << c.name;
        for (int i = 0; i < 7; ++i) EXPECT_EQ(t.Ramp(c.first + i), c.ramp[i]) << c.name << " +" << i;
        EXPECT_EQ(t.Ramp(511), 0) << c.name;
    }
}

TEST(BandDotTables, NoLargeDotAndLargeDotOnlyAtTheEnd) {
    DotTables none;
    ASSERT_EQ(none.Build(DotResource::Step(512, {10, 20, 0}, {}), false), TK_OK);
    for (int v = 0; v < 512; ++v) ASSERT_EQ(none.Ramp(v), 255) << v;

    DotTables last;
    ASSERT_EQ(last.Build(DotResource::Step(511, {10, 20, 0}, {10, 20, 1}), false), TK_OK);
    for (int v = 0; v < 511; ++v) ASSERT_EQ(last.Ramp(v), 255) << v;
    EXPECT_EQ(last.Ramp(511), 0);
}

TEST(BandDotTables, InterpolatedLevels) {
    DotResource r;
    for (uint32_t i = 0; i < 512; ++i) r.Set(i, static_cast<uint8_t>(i / 3), static_cast<uint8_t>(i % 7), 0);
    r.Set(0, 7, 8, 0);
    r.Set(1, 107, 8, 0);
    r.Set(510, 1, 2, 3);
    r.Set(511, 90, 90, 70);
    DotTables t;
    ASSERT_EQ(t.Build(r, true), TK_OK);
    // v = 0 reads triple 0 unchanged.
    EXPECT_EQ(t.d[0], 7);
    EXPECT_EQ(t.d[1], 8);
    // v = 1: 2 F⁻¹(0.5) = 0.2463 between triples 0 and 1: a = trunc(107 f + 7 (1 - f) + 0.5) = 32.
    EXPECT_EQ(t.d[4], 32);
    EXPECT_EQ(t.d[5], 8);
    // v = 510 and v = 511 both land on triple 510; triple 511 is never read.
    for (int v : {510, 511}) {
        EXPECT_EQ((std::array<int16_t, 4>{t.d[4 * v], t.d[4 * v + 1], t.d[4 * v + 2], t.d[4 * v + 3]}),
                  (std::array<int16_t, 4>{1, 2, 3, 6}))
            << v;
    }
    // The large dot first appears at level 510; the ramp ends there.
    EXPECT_EQ(t.Ramp(509), 255);
    EXPECT_EQ(t.Ramp(511), 0);
}

TEST(BandDotTables, InterpolatedRampFollowsTheTriples) {
    // c rises by one every four triples from triple 200 on.
    DotResource r;
    for (uint32_t i = 0; i < 512; ++i) r.Set(i, 30, 40, static_cast<uint8_t>(i < 200 ? 0 : (i - 200) / 4));
    DotTables t;
    ASSERT_EQ(t.Build(r, true), TK_OK);
    // The first half level with a large dot is 350 (triple 204); base 204 / 2 - 10 = 92 > 90 gives 91.
    EXPECT_EQ(t.Ramp(349), 255);
    const uint16_t ramp[8] = {143, 126, 117, 107, 99, 89, 89, 89};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t.Ramp(350 + i), ramp[i]) << 350 + i;
    EXPECT_EQ(t.Ramp(400), 70);
    EXPECT_EQ(t.Ramp(509), 2);
    EXPECT_EQ(t.Ramp(510), 1);
    EXPECT_EQ(t.Ramp(511), 0);
    EXPECT_EQ((std::array<int16_t, 4>{t.d[1400], t.d[1401], t.d[1402], t.d[1403]}),
              (std::array<int16_t, 4>{30, 40, 1, 71}));
}

TEST(BandDotTables, RefusesBadResources) {
    DotTables t;
    EXPECT_EQ(t.Build(DotResource(256), false), TK_ERR_RESOURCE);
    DotResource badMagic;
    badMagic.bytes[5] = 0;
    EXPECT_EQ(t.Build(badMagic, false), TK_ERR_RESOURCE);
    DotResource shortTotal;
    shortTotal.bytes[0] = shortTotal.bytes[1] = 0;
    EXPECT_EQ(t.Build(shortTotal, false), TK_ERR_RESOURCE);
}

TEST(BandDotTables, OverfullLevelStopsTheBuild) {
    DotResource r = DotResource::Step(0, {}, {10, 20, 3});
    r.Set(7, 100, 100, 56);  // 256
    DotTables t;
    t.k.fill(0xAAAA);
    t.d.fill(0xAAAA);
    EXPECT_EQ(t.Build(r, false), TK_ERR_RESOURCE);
    EXPECT_EQ(t.d[4 * 6 + 3], 33);               // levels before are complete
    EXPECT_EQ(t.d[4 * 7 + 2], 56);               // the failing level's amounts are written
    EXPECT_EQ(t.d[4 * 7 + 3], int16_t(0xAAAA));  // but not its sum
    EXPECT_EQ(t.k[4 * 7 + 3], int16_t(0xAAAA));
    EXPECT_EQ(t.k[4 * 8], int16_t(0xAAAA));      // later levels untouched
    EXPECT_EQ(t.k[2], 3);                        // no ramp was laid down
}

}  // namespace
}  // namespace tk
