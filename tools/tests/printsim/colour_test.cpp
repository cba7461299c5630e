// Colour science of the tool: CIELAB relative to paper, CIEDE2000, the grey a
// monochrome mode receives, and the fidelity figures of a simulated print.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "colour.h"
#include "measure.h"
#include "tool_support.h"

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

// What other colour systems read from the profile, version 4 and 2, of a
// device whose black prints at L* 0.2 like the sample printer's: the
// perceptual tables put that black on the perceptual reference medium's
// (version 4; so that a reader's black point compensation brings it to
// zero, never below), the colorimetric ones as measured; every table stays
// inside the connection space; the perceptual table back to the device
// follows the mapping it is given.
TEST(Colour, PrinterProfileIntentsAndVersions) {
    constexpr int n = 9;
    std::vector<Lab> printed;
    for (int i = 0; i < n * n * n; ++i) {
        auto level = [](int v) { return static_cast<uint8_t>(std::lround(255.0 * v / (n - 1))); };
        const Lab l = SrgbToLab({level(i / (n * n)), level(i / n % n), level(i % n)});
        printed.push_back({0.2 + l[0] * 0.998, l[1], l[2]});
    }
    for (const int version : {4, 2}) {
        SCOPED_TRACE("version " + std::to_string(version));
        ProfileOptions options;
        options.version = version;
        // Half the chroma, to see the perceptual table take it.
        options.perceptual = [](const Lab &l, double) { return Lab{l[0], l[1] / 2, l[2] / 2}; };
        const auto bytes = PrinterProfile(n, printed, "test printer", options);
        cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
        ASSERT_TRUE(profile);
        EXPECT_EQ(static_cast<int>(cmsGetProfileVersion(profile)), version);
        for (const cmsTagSignature tag : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigBToA0Tag,
                                          cmsSigBToA1Tag, cmsSigBToA2Tag})
            EXPECT_TRUE(cmsIsTag(profile, tag));
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        cmsHTRANSFORM perceptual = cmsCreateTransform(profile, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
        cmsHTRANSFORM relative = cmsCreateTransform(profile, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
        cmsHTRANSFORM back = cmsCreateTransform(lab, TYPE_Lab_DBL, profile, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
        ASSERT_TRUE(perceptual && relative && back);
        const std::array<uint8_t, 3> black{0, 0, 0}, white{255, 255, 255};
        cmsCIELab l;
        cmsDoTransform(perceptual, black.data(), &l, 1);
        EXPECT_GE(l.L, -0.05);
        EXPECT_LT(l.L, 1.0);
        cmsDoTransform(relative, black.data(), &l, 1);
        EXPECT_NEAR(l.L, 0.2, 0.3);
        cmsDoTransform(perceptual, white.data(), &l, 1);
        EXPECT_NEAR(l.L, 100.0, 0.3);
        for (int i = 0; i < 9 * 9 * 9; ++i) {
            const std::array<uint8_t, 3> rgb{static_cast<uint8_t>(i / 81 * 31), static_cast<uint8_t>(i / 9 % 9 * 31),
                                             static_cast<uint8_t>(i % 9 * 31)};
            for (cmsHTRANSFORM t : {perceptual, relative}) {
                cmsDoTransform(t, rgb.data(), &l, 1);
                EXPECT_TRUE(l.L >= -0.05 && l.L <= 100.05) << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
            }
        }
        // Saturated red asked perceptually comes back as a device colour
        // that prints about half its chroma.
        const Lab red = SrgbToLab({255, 0, 0});
        const cmsCIELab want{red[0], red[1], red[2]};
        uint8_t device[3];
        cmsDoTransform(back, &want, device, 1);
        cmsDoTransform(relative, device, &l, 1);
        EXPECT_NEAR(std::hypot(l.a, l.b) / std::hypot(red[1], red[2]), 0.5, 0.12);
        for (cmsHTRANSFORM t : {perceptual, relative, back}) cmsDeleteTransform(t);
        cmsCloseProfile(lab);
        cmsCloseProfile(profile);
    }
}

// Where ArgyllCMS is installed, its tools read the version 2 profile:
// iccdump takes it whole, and xicclu looks up black, white and red through
// the perceptual and the colorimetric tables, and finds red's device colour
// back.  (Skipped elsewhere: CI need not install it.)
TEST(Colour, PrinterProfileReadsInOtherColourSystems) {
    if (std::system("command -v xicclu > /dev/null 2>&1 && command -v iccdump > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ArgyllCMS (iccdump, xicclu) is not installed";
    constexpr int n = 9;
    std::vector<Lab> printed;
    for (int i = 0; i < n * n * n; ++i) {
        auto level = [](int v) { return static_cast<uint8_t>(std::lround(255.0 * v / (n - 1))); };
        const Lab l = SrgbToLab({level(i / (n * n)), level(i / n % n), level(i % n)});
        printed.push_back({0.2 + l[0] * 0.998, l[1], l[2]});
    }
    ProfileOptions options;
    options.version = 2;
    const auto bytes = PrinterProfile(n, printed, "test printer", options);
    const testing::ScratchDir dir("argyll");
    const std::string file = (dir.Path() / "printer.icc").string();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    auto run = [](const std::string &command) {
        std::string out;
        FILE *pipe = popen((command + " 2>&1").c_str(), "r");
        char buf[4096];
        size_t got;
        while (pipe && (got = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, got);
        const int status = pipe ? pclose(pipe) : -1;
        return std::make_pair(status, out);
    };
    const auto [dumped, dump] = run("iccdump -v 1 " + file);
    EXPECT_EQ(dumped, 0) << dump;
    EXPECT_NE(dump.find("Version      = 2"), std::string::npos) << dump;
    // Lines "r g b [RGB] -> Lut -> L a b [Lab]"; the numbers after the arrow.
    auto lookup = [&](const std::string &flags, const std::string &input) {
        const auto [status, out] = run("printf '" + input + "' | xicclu " + flags + " " + file);
        EXPECT_EQ(status, 0) << out;
        std::vector<std::array<double, 3>> values;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            const size_t arrow = line.rfind("-> ");
            std::array<double, 3> v{};
            if (arrow != std::string::npos && std::sscanf(line.c_str() + arrow + 3, "%lf %lf %lf", &v[0], &v[1], &v[2]) == 3)
                values.push_back(v);
        }
        return values;
    };
    for (const std::string intent : {"-ip", "-ir"}) {
        SCOPED_TRACE(intent);
        const auto lab = lookup("-ff " + intent + " -pl", "0 0 0\\n1 1 1\\n1 0 0\\n");
        ASSERT_EQ(lab.size(), 3u);
        EXPECT_GE(lab[0][0], 0.0);
        EXPECT_LT(lab[0][0], 1.0);
        EXPECT_NEAR(lab[1][0], 100.0, 0.3);
        EXPECT_LT(DeltaE00({lab[2][0], lab[2][1], lab[2][2]}, printed[(n - 1) * n * n]), 2.0);
    }
    const Lab red = printed[(n - 1) * n * n];
    char input[96];
    std::snprintf(input, sizeof input, "%.3f %.3f %.3f\\n", red[0], red[1], red[2]);
    const auto device = lookup("-fb -ir -pl", input);
    ASSERT_EQ(device.size(), 1u);
    EXPECT_GT(device[0][0], 0.9);
    EXPECT_LT(device[0][1], 0.1);
    EXPECT_LT(device[0][2], 0.1);
}

}  // namespace
}  // namespace tktool
