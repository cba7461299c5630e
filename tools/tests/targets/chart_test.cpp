// The reference chart: what it holds, where its patches lie, and the figures
// read from a print of it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "chart.h"
#include "preview.h"
#include "resources.h"
#include "separation.h"
#include "store.h"
#include "tool_support.h"

namespace tktool {
namespace {

// Neutrals even in lightness down to black; low-chroma colours at the
// lightness and chroma they are named for; every group present; no two
// patches in one place, and each patch drawn in its own colour with its
// measuring cells inside it, at square and non-square resolutions.
TEST(Chart, HoldsTheGroupsAtTheirPlaces) {
    const Chart chart = ReferenceChart();
    std::map<ChartGroup, int> count;
    std::set<std::pair<uint32_t, uint32_t>> places;
    for (const auto &p : chart.patches) {
        SCOPED_TRACE(p.name);
        ++count[p.group];
        EXPECT_TRUE(places.insert({p.column, p.row}).second);
        EXPECT_LT(p.column, chart.columns);
        EXPECT_LT(p.row, chart.rows);
        const Lab lab = SrgbToLab(p.rgb);
        if (p.group == ChartGroup::LowChroma) {
            double l = 0, c = 0;
            int h = 0;
            ASSERT_EQ(std::sscanf(p.name.c_str(), "L%lf C%lf h%d", &l, &c, &h), 3);
            EXPECT_NEAR(lab[0], l, 0.6);
            EXPECT_NEAR(std::hypot(lab[1], lab[2]), c, 0.8);
        }
    }
    EXPECT_EQ(count[ChartGroup::Neutral], 21);
    EXPECT_GT(count[ChartGroup::LowChroma], 100);
    EXPECT_GE(count[ChartGroup::Skin], 10);
    EXPECT_GE(count[ChartGroup::Pastel], 10);
    EXPECT_EQ(count[ChartGroup::Primary], 6);
    double last = 105;
    for (const auto &p : chart.patches) {
        if (p.group != ChartGroup::Neutral) continue;
        const Lab lab = SrgbToLab(p.rgb);
        EXPECT_NEAR(last - lab[0], 5.0, 0.6) << p.name;
        EXPECT_LT(std::hypot(lab[1], lab[2]), 0.01);
        last = lab[0];
    }
    EXPECT_NEAR(last, 0.0, 1e-6);

    for (const auto &[xdpi, ydpi] : {std::pair<uint32_t, uint32_t>{720, 720}, {1440, 720}}) {
        const RgbImage page = RenderChart(chart, xdpi, ydpi);
        EXPECT_EQ(page.width, static_cast<uint32_t>(std::lround(chart.WidthIn() * xdpi)));
        for (size_t i = 0; i < chart.patches.size(); ++i) {
            const CellRect c = ChartPatchCells(chart, i, xdpi, ydpi);
            ASSERT_LT(c.x0, c.x1);
            ASSERT_LT(c.y0, c.y1);
            for (const auto &[x, y] : {std::pair{c.x0, c.y0}, std::pair{c.x1 - 1, c.y1 - 1}}) {
                const uint8_t *px = page.Row(y) + 3 * x;
                EXPECT_EQ((std::array<uint8_t, 3>{px[0], px[1], px[2]}), chart.patches[i].rgb) << chart.patches[i].name;
            }
        }
    }
}

// A print that reproduces every patch measures nothing; one that prints a
// neutral step lighter than the one before, misses a patch by a known
// difference and prints the primaries at known chroma is reported so.
TEST(Chart, FiguresOfAPrint) {
    const Chart chart = ReferenceChart();
    std::vector<ChartReading> exact;
    for (const auto &p : chart.patches) {
        const Lab lab = SrgbToLab(p.rgb);
        exact.push_back({lab, lab, 0.0});
    }
    const SolidInks inks{{0, 160, 228}, {228, 0, 124}, {255, 226, 0}};
    const ChartFigures perfect = AnalyseChart(chart, exact, inks, false);
    EXPECT_EQ(perfect.inGamut.count, perfect.lowChroma.count + perfect.skin.count + perfect.pastel.count);
    EXPECT_EQ(perfect.inGamut.max, 0.0);
    EXPECT_TRUE(perfect.neutralFalls);
    EXPECT_NEAR(perfect.neutralMeanAbsDeltaL, 0.0, 1e-9);
    EXPECT_NEAR(perfect.darkestL, 0.0, 1e-9);
    ASSERT_EQ(perfect.primaries.size(), 6u);

    std::vector<ChartReading> off = exact;
    size_t firstSkin = 0, cyan = 0, thirdNeutral = 2;
    for (size_t i = 0; i < chart.patches.size(); ++i) {
        if (chart.patches[i].group == ChartGroup::Skin && !firstSkin) firstSkin = i;
        if (chart.patches[i].name == "cyan") cyan = i;
    }
    off[firstSkin].deltaE = 9.0;
    off[thirdNeutral].printed = {off[1].printed[0] + 1.0, 2.0, 0.0};  // lighter than the step before, tinted
    const Lab solidCyan = LinearToLab({SrgbToLinear(0), SrgbToLinear(160), SrgbToLinear(228)});
    off[cyan].printed = {solidCyan[0], 0.5 * solidCyan[1], 0.5 * solidCyan[2]};
    const ChartFigures f = AnalyseChart(chart, off, inks, false);
    EXPECT_EQ(f.skin.max, 9.0);
    EXPECT_EQ(f.inGamut.max, 9.0);
    ASSERT_FALSE(f.worst.empty());
    EXPECT_EQ(f.worst.front().first, chart.patches[firstSkin].name);
    EXPECT_FALSE(f.neutralFalls);
    EXPECT_NEAR(f.neutralMaxChroma, 2.0, 1e-9);
    EXPECT_NEAR(f.neutralMeanAbsDeltaL, (off[2].printed[0] - exact[2].asked[0]) / 21.0, 1e-9);
    for (const auto &q : f.primaries)
        if (q.name == "cyan") {
            EXPECT_NEAR(q.share, 0.5, 1e-9);
            EXPECT_NEAR(q.deltaHue, 0.0, 1e-6);
        }
    // A monochrome print has no primaries to judge.
    EXPECT_TRUE(AnalyseChart(chart, exact, inks, true).primaries.empty());
}

// A printer model whose inks' prints are linear in light from paper to
// their solids: enough to have a gamut.
Separation SimpleModel() {
    std::array<InkRamp, kInkChannels> ramps;
    for (int ink = 0; ink < kInkChannels; ++ink) {
        const auto &rgb = kInkColours[ink];
        ramps[ink].values = {0, 255};
        ramps[ink].light = {{1, 1, 1}, {SrgbToLinear(rgb[0]), SrgbToLinear(rgb[1]), SrgbToLinear(rgb[2])}};
    }
    return Separation(ramps, SeparationStyle{});
}

// The in-gamut group is chosen by the printer's model alone: a light cyan
// the inks print stays in it, the sRGB green they cannot reach leaves it
// for the out-of-gamut list, however either was printed.  The model read
// back from a manifest classifies alike; with no model, or judged by
// lightness, every candidate counts.
TEST(Chart, GamutGroupComesFromThePrinterModel) {
    const Separation model = SimpleModel();
    const Lab tint = LinearToLab(model.Print({0.3, 0.1, 0, 0}));
    const auto tintLinear = LabToLinear(tint);
    std::array<uint8_t, 3> tintRgb{};
    for (int c = 0; c < 3; ++c) tintRgb[c] = LinearToSrgb(tintLinear[c]);
    Chart chart;
    chart.columns = 3;
    chart.rows = 1;
    chart.patchIn = 0.2;
    chart.patches = {{"tint", ChartGroup::LowChroma, tintRgb, 0, 0},
                     {"green", ChartGroup::Pastel, {0, 255, 0}, 1, 0},
                     {"grey", ChartGroup::Neutral, {119, 119, 119}, 2, 0}};
    const ChartGamut gamut = ClassifyChart(chart, model);
    ASSERT_EQ(gamut.distance.size(), 3u);
    EXPECT_LT(gamut.distance[0], 0.5);  // its sRGB bytes are rounded
    EXPECT_GT(gamut.distance[1], 10.0);
    EXPECT_EQ(gamut.distance[2], 0.0);

    const Json manifest{{"printerModel", PrinterModelJson(model)}};
    const auto fromManifest = ClassifyChart(chart, manifest);
    ASSERT_TRUE(fromManifest);
    EXPECT_EQ(fromManifest->distance, gamut.distance);
    EXPECT_FALSE(ClassifyChart(chart, Json{{"printer", "other"}}));
    Json broken = manifest;
    broken["printerModel"]["ramps"].erase(0);
    EXPECT_FALSE(ClassifyChart(chart, broken));

    std::vector<ChartReading> exact;
    for (const auto &p : chart.patches) exact.push_back({SrgbToLab(p.rgb), SrgbToLab(p.rgb), 0.0});
    std::vector<ChartReading> swapped = exact;  // the reachable tint printed badly, the green perfectly
    swapped[0].deltaE = 20.0;
    for (const auto &readings : {exact, swapped}) {
        const ChartFigures f = AnalyseChart(chart, readings, std::nullopt, false, gamut);
        EXPECT_EQ(f.basis, ChartFigures::Basis::Model);
        EXPECT_EQ(f.inGamut.count, 1u);
        EXPECT_EQ(f.inGamut.max, readings[0].deltaE);
        EXPECT_EQ(f.candidates.count, 2u);
        ASSERT_EQ(f.outOfGamut.size(), 1u);
        EXPECT_EQ(f.outOfGamut[0].name, "green");
        EXPECT_EQ(f.outOfGamut[0].distance, gamut.distance[1]);
        EXPECT_EQ(f.pastel.count, 0u);
        EXPECT_EQ(f.candidatePastel.count, 1u);
    }
    const ChartFigures unknown = AnalyseChart(chart, exact, std::nullopt, false, std::nullopt);
    EXPECT_EQ(unknown.basis, ChartFigures::Basis::UnknownModel);
    EXPECT_EQ(unknown.inGamut.count, 2u);
    EXPECT_TRUE(unknown.outOfGamut.empty());
    EXPECT_NE(unknown.Text().find("no printer model"), std::string::npos);
    const ChartFigures mono = AnalyseChart(chart, exact, std::nullopt, true, gamut);
    EXPECT_EQ(mono.basis, ChartFigures::Basis::Monochrome);
    EXPECT_EQ(mono.inGamut.count, 2u);
}

// `tintkern chart` through the library (the quickest mode, at its lowest
// resolution, to stay cheap): the figures on
// standard output and in chart.json, a reading for every patch.
TEST(Chart, CommandPrintsAndMeasures) {
    const testing::ScratchDir scratch("chart");
    const auto out = scratch.Path() / "out";
    const auto run = testing::RunTool("chart --mode 8-mono --res 360x360 --store " + testing::TestStore() + " --out " + out.string() +
                                      " --preview-dpi 30");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("neutral ramp"), std::string::npos) << run.out;
    const Bytes text = ReadFileBytes(out / "chart.json");
    const Json j = Json::parse(text.begin(), text.end());
    EXPECT_EQ(j["patches"].size(), ReferenceChart().patches.size());
    EXPECT_EQ(j["figures"]["against"], "lightness");
    EXPECT_TRUE(j["figures"]["primaries"].empty());
    EXPECT_LT(j["figures"]["neutral"]["darkestL"].get<double>(), 20.0);
    EXPECT_TRUE(std::filesystem::exists(out / "preview.png"));
    EXPECT_EQ(testing::RunTool("chart --mode 9 --out " + out.string()).exitCode, 2);
}

}  // namespace
}  // namespace tktool
