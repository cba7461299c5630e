/*
 * Screens the reference chart in one mode and resolution, measures each patch of the simulated
 * print and writes two images and a JSON record. Colour options are checked and resolved first,
 * and the resulting table feeds the halftone session. The same screened planes then serve both the
 * patch readings and the preview, so the figures and the picture describe one print. Readings and
 * gamut distances are matched to patches by index.
 */
#include "commands.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>

#include "chart.h"
#include "colour_rules.h"
#include "command_support.h"
#include "output_folder.h"
#include "measure.h"
#include "sample_store.h"
#include "screen.h"

namespace tktool {

namespace fs = std::filesystem;

int RunChart(const ChartOptions &o) {
    const ScreeningMode *mode = &ModeOption(o.mode);
    CheckColourRanges(o.colour);
    CheckOutputFolder(o.out, o.force, o.store);
    const ResourceStore store = OpenCommandStore(o.store);
    ColourOptions options = o.colour;
    CheckColourOptions(store, options, mode);
    const ColourNames names = ResolveColourNames(store, options, mode, o.res);
    const ColourSession colour(store, ResolveColour(store, options, mode, o.res));
    const std::vector<std::string> warnings = ColourWarnings(store, options, mode, o.res, colour);
    Warn(warnings);
    const Chart chart = ReferenceChart();
    const uint32_t xdpi = o.res.x, ydpi = o.res.y;
    const RgbImage page = RenderChart(chart, xdpi, ydpi);
    // The session is given the address of the colour table, so colour must outlive it; being
    // declared earlier, it is destroyed later.
    HalftoneSession session(store, *mode, xdpi, ydpi, MaxPixelsFor(*mode, page.width), &colour.Lut());
    const ScreenResult result = ScreenPage(session, *mode, page);
    const auto inks = InksForMode(store, *mode);
    const bool mono = mode->colourMode == 0;

    // Which patches the printer can print is judged from the model the store
    // records, before and apart from the print.
    const std::optional<ChartGamut> gamut = mono ? std::nullopt : ClassifyChart(chart, store.Manifest());
    std::vector<ChartReading> readings;
    Json patches = Json::array();
    for (size_t i = 0; i < chart.patches.size(); ++i) {
        const ChartPatch &p = chart.patches[i];
        // The cells are computed at the same resolution as the page, so they line up with the
        // screened planes.
        const CellRect c = ChartPatchCells(chart, i, xdpi, ydpi);
        const PatchFigures f = MeasurePatch(result.planes, inks, xdpi, ydpi, c.x0, c.y0, c.x1, c.y1, p.rgb, mono);
        readings.push_back({f.asked, f.printed, f.deltaE});
        patches.push_back({{"name", p.name}, {"group", ChartGroupName(p.group)}, {"rgb", p.rgb}, {"lab", f.asked},
                           {"printedLab", f.printed}, {"deltaE00", f.deltaE}});
        // Mono modes have no gamut, so their patches carry no distance.
        if (gamut && IsGamutCandidate(p.group)) patches.back()["distanceToGamut"] = gamut->distance[i];
    }
    std::optional<SolidInks> solids;
    {
        // The names are tested with count before operator[] is used, since that would insert black
        // for a missing ink. Without all three inks solids stays empty.
        std::map<std::string, std::array<uint8_t, 3>> byName;
        for (const auto &ink : store.Inks()) byName[ink.name] = ink.rgb;
        if (byName.count("cyan") && byName.count("magenta") && byName.count("yellow"))
            solids = SolidInks{byName["cyan"], byName["magenta"], byName["yellow"]};
    }
    const ChartFigures figures = AnalyseChart(chart, readings, solids, mono, gamut);

    // Placed after the screening and analysis, so an exception there comes before any result is
    // written.
    PrepareOutputFolder(o.out, "chart", o.origin.version);
    // Rounding could give 0 for a tiny chart or dpi, so one pixel is the minimum; 7.5 inches at
    // 100 dpi give 750.
    const uint32_t pw = std::max(1u, static_cast<uint32_t>(std::lround(chart.WidthIn() * o.previewDpi)));
    const uint32_t ph = std::max(1u, static_cast<uint32_t>(std::lround(chart.HeightIn() * o.previewDpi)));
    WritePngRgb(o.out / "chart.png", Resample(RenderChart(chart, 720, 720), pw, ph));
    const SimulatedPrint print = SimulateAndMeasure(page, result.planes, inks, xdpi, ydpi, o.previewDpi, mono);
    WritePngRgb(o.out / "preview.png", print.preview);
    Json j;
    j["tool"] = ToolJson(o.origin);
    j["commandLine"] = o.origin.commandLine;
    j["store"] = store.Dir().string();
    j["mode"] = mode->title;
    j["resolution"] = {xdpi, ydpi};
    j["colour"] = ColourRecordJson(names, colour);
    j["warnings"] = warnings;
    j["colourNegotiation"] = StepsToJson(colour.Steps());
    j["figures"] = figures.ToJson();
    j["patches"] = patches;
    WriteText(o.out / "chart.json", Pretty(j));
    if (!o.quiet)
        std::cout << "Reference chart, mode " << mode->title << " at " << xdpi << "x" << ydpi << " ("
                  << chart.patches.size() << " patches; " << o.out.string() << "/chart.json):\n"
                  << figures.Text();
    return 0;
}

}  // namespace tktool
