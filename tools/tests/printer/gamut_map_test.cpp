// The sample printer's gamut mapping, on the model the shared test store
// records: continuous everywhere, colours the printer reaches kept, every
// colour sent where the printer reaches, the cube's corners onto the solids.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "gamut_map.h"
#include "separation.h"
#include "store.h"
#include "tool_support.h"

namespace tktool {
namespace {

double Distance(const Lab &a, const Lab &b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

Lab FromLch(double l, double c, double hDegrees) {
    const double h = hDegrees * std::numbers::pi / 180.0;
    return {l, c * std::cos(h), c * std::sin(h)};
}

Separation StoreModel() {
    const ResourceStore store = ResourceStore::Open(testing::TestStore());
    auto model = PrinterModelFromJson(store.Manifest().at("printerModel"));
    if (!model) throw std::runtime_error("the test store records no printer model");
    return *model;
}

// The largest move of the result over dense sweeps along chroma, lightness
// and hue, across every point where the map could hand one treatment over
// to another (the knee, the source's and the printer's boundaries, the hue
// turning toward the inks).
double WorstStep(const GamutMapper &mapper, double step) {
    double worst = 0;
    auto walk = [&](auto colourAt, double from, double to) {
        Lab last = mapper.Map(colourAt(from));
        for (double v = from + step; v <= to; v += step) {
            const Lab m = mapper.Map(colourAt(v));
            worst = std::max(worst, Distance(m, last));
            last = m;
        }
    };
    for (int hue = 0; hue < 360; hue += 15)
        for (double l : {5.0, 25.0, 50.0, 75.0, 92.0}) walk([&](double c) { return FromLch(l, c, hue); }, 0, 130);
    // Along lightness, short of the ends where no source holds such chroma.
    const std::array<double, 3> sweeps[] = {{10.0, 3.0, 97.0}, {30.0, 8.0, 95.0}, {60.0, 25.0, 90.0}};
    for (int hue = 0; hue < 360; hue += 30)
        for (const auto &sweep : sweeps) walk([&](double l) { return FromLch(l, sweep[0], hue); }, sweep[1], sweep[2]);
    for (double l : {30.0, 55.0, 80.0})
        for (double c : {20.0, 50.0}) walk([&](double h) { return FromLch(l, c, h); }, 0, 360);
    return worst;
}

// Continuous: a step of a quarter unit in the request moves the result by
// less than 2 (CIE76), and half the step moves it about half as far, as it
// would not across a seam.
TEST(GamutMap, IsContinuous) {
    const Separation model = StoreModel();
    const GamutMapper mapper(model);
    const double quarter = WorstStep(mapper, 0.25), eighth = WorstStep(mapper, 0.125);
    EXPECT_LT(quarter, 2.0);
    EXPECT_LT(eighth, 0.6 * quarter);
}

// Colours well inside what the inks print stay as asked (their lightness
// scaled onto the printer's black); the corners of the RGB cube land on the
// solid inks and ink pairs; saturated requests land where the model prints
// (the map's boundary of the printer's gamut is made convex hue by hue, a
// little outside it where it is hollow).
TEST(GamutMap, KeepsWhatThePrinterReachesAndSendsTheRestThere) {
    const Separation model = StoreModel();
    const GamutMapper mapper(model);
    const double black = mapper.PrinterBlackL();
    for (const Tones &t : {Tones{0.1, 0.1, 0.1, 0.2}, Tones{0.3, 0.1, 0.0, 0.0}, Tones{0.0, 0.25, 0.2, 0.1},
                           Tones{0.15, 0.0, 0.3, 0.3}, Tones{0.2, 0.2, 0.0, 0.5}}) {
        const Lab printed = model.LabOf(t);
        const Lab asked{(printed[0] - black) * 100.0 / (100.0 - black), printed[1], printed[2]};
        EXPECT_LT(DeltaE00(mapper.Map(asked), printed), 0.5) << t[0] << " " << t[1] << " " << t[2] << " " << t[3];
    }
    const std::pair<std::array<uint8_t, 3>, Tones> corners[] = {
        {{255, 0, 0}, {0, 1, 1, 0}}, {{0, 255, 0}, {1, 0, 1, 0}}, {{0, 0, 255}, {1, 1, 0, 0}},
        {{0, 255, 255}, {1, 0, 0, 0}}, {{255, 0, 255}, {0, 1, 0, 0}}, {{255, 255, 0}, {0, 0, 1, 0}}};
    for (const auto &[rgb, solid] : corners)
        EXPECT_LT(DeltaE00(mapper.Map(SrgbToLab(rgb)), model.LabOf(solid)), 1.0) << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
    const PrinterGamut gamut(model);
    for (const std::array<uint8_t, 3> rgb : {std::array<uint8_t, 3>{0, 128, 255}, {128, 255, 255}, {255, 128, 0},
                                             {40, 200, 40}, {120, 0, 200}, {255, 255, 128}, {0, 60, 60}}) {
        const Lab m = mapper.Map(SrgbToLab(rgb));
        EXPECT_LT(gamut.NearestTo(m).deltaE, 2.5) << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
    }
}

}  // namespace
}  // namespace tktool
