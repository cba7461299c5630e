// Ramps from white to each primary and secondary and on to black, and a ring
// of saturated hues, printed through the sample store: no seams (a step far
// larger than its neighbours'), no ramp lightening where it should darken,
// no hue turning back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <fstream>

#include "commands.h"
#include "measure.h"
#include "preview.h"
#include "ramps.h"
#include "screen.h"
#include "separation.h"
#include "store.h"
#include "tool_support.h"

namespace tktool {
namespace {

namespace fs = std::filesystem;

// The bounds on a ramp: a step at most this many times the ramp's
// median, printed L* rising at most this much where the asked L* falls, the
// ring's hue turning back at most this many degrees.
constexpr double kWorstOverMedian = 3.0, kLightnessRise = 1.0, kHueTurnBack = 2.0;

[[maybe_unused]] void ExpectSmooth(const RampFigures &f) {
    ASSERT_EQ(f.lines.size(), 7u);
    for (const auto &l : f.lines) {
        SCOPED_TRACE(l.name + ", worst step at patch " + std::to_string(l.worstAt));
        EXPECT_LE(l.worstOverMedian, kWorstOverMedian);
        if (l.name != "ring") {
            EXPECT_LE(l.lightnessRise, kLightnessRise);
        }
        EXPECT_LE(l.hueTurnBack, kHueTurnBack);
    }
}

// Where TINTKERN_RAMPS_OUT names a folder, the figures and the simulated
// print of each run are kept there.
std::optional<fs::path> KeepFolder() {
    const char *dir = std::getenv("TINTKERN_RAMPS_OUT");
    if (!dir || !*dir) return std::nullopt;
    fs::create_directories(dir);
    return fs::path(dir);
}

std::vector<PreviewInk> InksOf(const ResourceStore &store, const ScreeningMode &mode) {
    if (mode.planes == 1) return {{0, store.BlackInk().rgb}};
    std::vector<PreviewInk> inks;
    for (const auto &ink : store.Inks()) inks.push_back({static_cast<uint32_t>(ink.plane), ink.rgb});
    return inks;
}

// Each ramp and the ring as two strips, the colours asked above the colours
// printed, a gap between lines: what the README shows.
RgbImage Strips(const Chart &chart, const std::vector<ChartReading> &readings) {
    constexpr uint32_t kCell = 12, kStrip = 24, kGap = 10;
    RgbImage img;
    img.width = chart.columns * kCell;
    img.height = chart.rows * (2 * kStrip + kGap);
    img.pixels.assign(size_t{img.width} * img.height * 3, 255);
    for (size_t i = 0; i < chart.patches.size(); ++i) {
        const ChartPatch &p = chart.patches[i];
        for (int half = 0; half < 2; ++half) {
            const Lab lab = half ? readings[i].printed : readings[i].asked;
            const auto linear = LabToLinear(lab);
            uint8_t rgb[3];
            for (int c = 0; c < 3; ++c) rgb[c] = LinearToSrgb(std::clamp(linear[c], 0.0, 1.0));
            const uint32_t y0 = p.row * (2 * kStrip + kGap) + half * kStrip;
            for (uint32_t y = y0; y < y0 + kStrip; ++y)
                for (uint32_t x = p.column * kCell; x < (p.column + 1) * kCell; ++x) std::copy(rgb, rgb + 3, img.Row(y) + 3 * x);
        }
    }
    return img;
}

struct PrintRun {
    std::string mode;
    Resolution res;
};

std::vector<ChartReading> PrintRamps(const ResourceStore &store, const Chart &chart, const PrintRun &run) {
    const ScreeningMode &mode = *FindMode(run.mode);
    const ColourSession colour(store, ResolveColour(store, ColourOptions{}, &mode, run.res));
    const RgbImage page = RenderChart(chart, run.res.x, run.res.y);
    const HalftoneSession session(store, mode, run.res.x, run.res.y, page.width + 1, &colour.Lut());
    const ScreenResult result = ScreenPage(session, mode, page);
    const auto inks = InksOf(store, mode);
    std::vector<ChartReading> readings;
    for (size_t i = 0; i < chart.patches.size(); ++i) {
        const CellRect c = ChartPatchCells(chart, i, run.res.x, run.res.y);
        const PatchFigures f =
            MeasurePatch(result.planes, inks, run.res.x, run.res.y, c.x0, c.y0, c.x1, c.y1, chart.patches[i].rgb, false);
        readings.push_back({f.asked, f.printed, f.deltaE});
    }
    if (const auto keep = KeepFolder()) {
        const std::string name = "mode" + run.mode + "-" + std::to_string(run.res.x) + "x" + std::to_string(run.res.y);
        const SimulatedPrint print = SimulateAndMeasure(page, result.planes, inks, run.res.x, run.res.y, 90, false);
        WritePngRgb(*keep / (name + ".png"), print.preview);
        WritePngRgb(*keep / (name + "-strips.png"), Strips(chart, readings));
        Json j;
        j["ramps"] = AnalyseRamps(chart, readings).ToJson();
        Json patches = Json::array();
        for (size_t i = 0; i < chart.patches.size(); ++i)
            patches.push_back({{"name", chart.patches[i].name}, {"rgb", chart.patches[i].rgb},
                               {"lab", readings[i].asked}, {"printedLab", readings[i].printed}});
        j["patches"] = patches;
        std::ofstream(*keep / (name + ".json")) << Pretty(j);
    }
    return readings;
}

// A smooth ramp measures evenly; a seam (one step far larger than the
// rest), a lightening where the request darkens and a ring turning back are
// each caught, on readings made up for the purpose.
TEST(Ramps, FiguresCatchSeams) {
    const Chart chart = RampChart();
    ASSERT_EQ(chart.rows, 7u);
    std::vector<ChartReading> smooth;
    for (const auto &p : chart.patches) {
        const Lab asked = SrgbToLab(p.rgb);
        smooth.push_back({asked, {asked[0] * 0.9 + 5, asked[1] * 0.8, asked[2] * 0.8}, 0.0});
    }
    const RampFigures even = AnalyseRamps(chart, smooth);
    ExpectSmooth(even);
    for (const auto &l : even.lines) EXPECT_LT(l.worstOverMedian, 2.0) << l.name;

    // Cyan's row: one patch 15 b* off (at 20), the
    // print lightening by 10 L* at patch 40, and the ring's hue turning back.
    std::vector<ChartReading> broken = smooth;
    size_t ringFirst = 0;
    for (size_t i = 0; i < chart.patches.size(); ++i) {
        const auto &p = chart.patches[i];
        if (p.row == 3 && p.column == 20) broken[i].printed[2] -= 15;
        if (p.row == 3 && p.column == 40) broken[i].printed[0] += 10;
        if (p.row == 6 && p.column == 0) ringFirst = i;
    }
    const Lab &a = broken[ringFirst + 10].printed;
    const double h = std::atan2(a[2], a[1]) - 0.1;  // about 6 degrees back
    const double c = std::hypot(a[1], a[2]);
    broken[ringFirst + 11].printed = {a[0], c * std::cos(h), c * std::sin(h)};
    const RampFigures f = AnalyseRamps(chart, broken);
    const auto &cyan = f.lines[3], &ring = f.lines[6];
    EXPECT_EQ(cyan.name, "cyan");
    EXPECT_GT(cyan.worstOverMedian, 3.0);
    EXPECT_GT(cyan.lightnessRise, 5.0);
    EXPECT_GT(ring.hueTurnBack, 4.0);
    for (size_t l : {0u, 1u, 2u, 4u, 5u}) EXPECT_LT(f.lines[l].worstOverMedian, 2.0) << f.lines[l].name;
}

// With TINTKERN_RAMPS_OUT set, every run the figures are quoted for, kept
// there (mode 8 colour is reported, not held to the bounds).
TEST(Ramps, ReportEveryRun) {
    if (!KeepFolder()) GTEST_SKIP() << "TINTKERN_RAMPS_OUT is not set";
    const ResourceStore store = ResourceStore::Open(testing::TestStore());
    const Chart chart = RampChart();
    for (const PrintRun &run : {PrintRun{"7", {720, 720}}, PrintRun{"7", {1440, 720}}, PrintRun{"8-colour", {720, 720}}}) {
        const RampFigures f = AnalyseRamps(chart, PrintRamps(store, chart, run));
        std::cout << "mode " << run.mode << " at " << run.res.x << "x" << run.res.y << "\n" << f.Text();
    }
}

}  // namespace
}  // namespace tktool
