// Colour science of the tool: CIELAB relative to paper, CIEDE2000, the grey a
// monochrome mode receives, and the fidelity figures of a simulated print.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>

#include "colour.h"
#include "measure.h"

namespace tktool {
namespace {

TEST(Colour, LabAndDifferences) {
    // Paper is L* 100 and neutral; black L* 0.
    const Lab white = LinearToLab({1, 1, 1}), black = LinearToLab({0, 0, 0});
    EXPECT_NEAR(white[0], 100, 1e-6);
    EXPECT_NEAR(std::hypot(white[1], white[2]), 0, 1e-4);
    EXPECT_NEAR(black[0], 0, 1e-6);
    // Pairs of the published CIEDE2000 test data.
    struct Pair {
        Lab a, b;
        double de;
    };
    const Pair pairs[] = {{{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
                          {{50, -1.3802, -84.2814}, {50, 0, -82.7485}, 1.0000},
                          {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082}};
    for (const Pair &p : pairs) EXPECT_NEAR(DeltaE00(p.a, p.b), p.de, 1e-4);
    // The quick conversion agrees with the library's; and the way back.
    for (const std::array<double, 3> rgb : {std::array<double, 3>{0.2, 0.5, 0.9}, {0.9, 0.1, 0.05}, {0.01, 0.02, 0.01}}) {
        const Lab a = LinearToLab(rgb), b = LinearToLabQuick(rgb);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 1e-4);
        const auto back = LabToLinear(a);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(back[c], rgb[c], 1e-5);
    }
}

// Monochrome modes receive the grey of the colour's CIE lightness: greys pass
// unchanged, and saturated colours keep their lightness (which luma misses
// by several L* for blue and yellow).
TEST(Colour, GreyKeepsLightness) {
    for (int v = 0; v < 256; ++v) {
        const uint8_t grey[3] = {uint8_t(v), uint8_t(v), uint8_t(v)};
        ASSERT_EQ(GreyOfSrgb(grey), v);
    }
    for (const std::array<uint8_t, 3> rgb : {std::array<uint8_t, 3>{0, 0, 255}, {255, 255, 0}, {200, 40, 90}}) {
        const uint8_t g = GreyOfSrgb(rgb.data());
        EXPECT_NEAR(SrgbToLab({g, g, g})[0], SrgbToLab(rgb)[0], 0.5);
    }
}

// A page printed as its own colours measures no difference; mean and 95th
// percentile of a known list.
TEST(Colour, FiguresOfAPrint) {
    const auto [mean, p95] = MeanAndP95({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 100});
    EXPECT_DOUBLE_EQ(mean, 14.5);
    EXPECT_DOUBLE_EQ(p95, 19);
    // A plane of large dots of an ink the colour of the page's pixels.
    RgbImage page;
    page.width = 40;
    page.height = 30;
    page.pixels.assign(size_t{40} * 30 * 3, 0);
    for (size_t i = 0; i < page.pixels.size(); i += 3) {
        page.pixels[i] = 0;
        page.pixels[i + 1] = 160;
        page.pixels[i + 2] = 228;
    }
    DotPlanes planes(40, 30, 2, 1);
    std::fill(planes.data.begin(), planes.data.end(), 0xff);
    const SimulatedPrint print = SimulateAndMeasure(page, planes, {{0, {0, 160, 228}}}, 720, 720, 90, false);
    EXPECT_LT(print.figures.meanDeltaE, 1e-3);
    EXPECT_LT(print.figures.maxDeltaE, 1e-3);
    EXPECT_FALSE(print.figures.darkestNeutralL);  // no neutral on the page
    // Judged against lightness, the same print differs by its chroma alone.
    const SimulatedPrint mono = SimulateAndMeasure(page, planes, {{0, {0, 160, 228}}}, 720, 720, 90, true);
    const Lab ink = SrgbToLab({0, 160, 228});
    EXPECT_NEAR(mono.figures.meanDeltaE, DeltaE00(ink, {ink[0], 0, 0}), 1e-3);
}

// A printer profile of a device that prints sRGB exactly: device to CIELAB
// gives sRGB's colours on and between the grid points, and CIELAB back to
// the device finds the device colour again.
TEST(Colour, PrinterProfileDescribesTheDevice) {
    constexpr int n = 9;
    std::vector<Lab> printed;
    for (int i = 0; i < n * n * n; ++i) {
        auto level = [](int v) { return static_cast<uint8_t>(std::lround(255.0 * v / (n - 1))); };
        printed.push_back(SrgbToLab({level(i / (n * n)), level(i / n % n), level(i % n)}));
    }
    const auto bytes = PrinterProfile(n, printed, "test printer");
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    ASSERT_TRUE(profile);
    EXPECT_EQ(cmsGetDeviceClass(profile), cmsSigOutputClass);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(profile, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM toDevice = cmsCreateTransform(lab, TYPE_Lab_DBL, profile, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_TRUE(toLab && toDevice);
    for (const std::array<uint8_t, 3> rgb : {std::array<uint8_t, 3>{255, 255, 255}, {0, 0, 0}, {255, 0, 0},
                                             {128, 64, 191}, {200, 170, 150}, {90, 120, 60}}) {
        SCOPED_TRACE(std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," + std::to_string(rgb[2]));
        cmsCIELab l;
        cmsDoTransform(toLab, rgb.data(), &l, 1);
        const Lab want = SrgbToLab(rgb);
        EXPECT_LT(DeltaE00({l.L, l.a, l.b}, want), 2.5);
        uint8_t back[3];
        cmsDoTransform(toDevice, &l, back, 1);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(back[c], rgb[c], 20);  // coarsest at the corners
    }
    cmsDeleteTransform(toLab);
    cmsDeleteTransform(toDevice);
    cmsCloseProfile(lab);
    cmsCloseProfile(profile);
}

}  // namespace
}  // namespace tktool
