/*
 * Renders a built-in test page, screens it in a fixed table of mode and resolution pairs, and
 * writes a folder per run with a JSON and a text summary beside them. RunDemo first draws the page
 * at each resolution and negotiates colour on one thread, then hands the runs to worker threads
 * that read those results and fill their own slots in a vector of reports. An exception in a run
 * becomes a report made by FailedRun, so the other runs go on and the summary still has a row for
 * it. The exit code is worked out from the reports at the end.
 */
#include "commands.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>

#include "colour_rules.h"
#include "command_support.h"
#include "output_folder.h"
#include "measure.h"
#include "page.h"
#include "preview.h"
#include "progress.h"
#include "sample_store.h"

namespace tktool {

namespace fs = std::filesystem;

namespace {

// Symbols of the inks printed on each plane of a mode, in plane order.
std::vector<std::pair<uint32_t, std::string>> PlaneSymbols(const ResourceStore &store, const ScreeningMode &mode) {
    std::vector<std::pair<uint32_t, std::string>> out;
    // A one-plane mode prints black, so its plane is numbered 0 here whatever plane number the
    // store gives that ink.
    if (mode.planes == 1) {
        out.push_back({0, store.BlackInk().symbol});
        return out;
    }
    for (const auto &ink : store.Inks()) out.push_back({static_cast<uint32_t>(ink.plane), ink.symbol});
    // Pairs sort by their first member, the plane number, so the order of the inks in the store
    // does not matter.
    std::sort(out.begin(), out.end());
    return out;
}

// Relative luminance of an sRGB colour, 0 to 1.
double Luminance(const std::array<uint8_t, 3> &rgb) {
    // The weights apply to linear light, so each channel is linearised first. They add up to 1,
    // which puts white at 1.
    return 0.2126 * SrgbToLinear(rgb[0]) + 0.7152 * SrgbToLinear(rgb[1]) + 0.0722 * SrgbToLinear(rgb[2]);
}

// Bounds in print cells, not inches: x counts at the horizontal resolution and y at the vertical
// one, and the two often differ.
struct Rect {
    uint32_t x0, y0, x1, y1;
};

// The cells of a patch, leaving out a sixth of it on each side so that edges
// and the errors carried across them do not count.
Rect PatchCells(const Patch &p, uint32_t xdpi, uint32_t ydpi) {
    // A patch from 1.0 to 1.75 inches gets a margin of 0.125, so at 720 dpi it is measured from
    // cell 810 to cell 1170. The near side rounds up and the far side down, which keeps cells that
    // are partly in the margin out of the figure.
    const double mx = (p.x1 - p.x0) / 6.0, my = (p.y1 - p.y0) / 6.0;
    return {static_cast<uint32_t>(std::ceil((p.x0 + mx) * xdpi)), static_cast<uint32_t>(std::ceil((p.y0 + my) * ydpi)),
            static_cast<uint32_t>(std::floor((p.x1 - mx) * xdpi)), static_cast<uint32_t>(std::floor((p.y1 - my) * ydpi))};
}

std::string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// 12345678 gives "12.35M", 4500 gives "4.5k" and 999 stays "999". The short forms keep the
// summary's columns narrow.
std::string Millions(double v) {
    if (v >= 1e6) return Fixed(v / 1e6, 2) + "M";
    if (v >= 1e3) return Fixed(v / 1e3, 1) + "k";
    return Fixed(v, 0);
}

// What a screening run produced, for the summary.
struct RunReport {
    std::string mode, title;
    uint32_t x = 0, y = 0;
    uint64_t pixels = 0;
    double seconds = 0;
    // Stays false in the reports of FailedRun. PrintSummary and the exit code go by this flag, not
    // by whether error is empty.
    bool ok = false;
    bool notBuilt = false;  // the library answered TK_ERR_UNSUPPORTED: the mode is not there yet
    std::string error;
    std::vector<std::pair<std::string, double>> coverage;  // ink symbol, share of paper; plane order
    PrintFigures figures;
    Json json;
};

// Screens one page in one mode as `screen` screens a page, in bands, and
// writes the run's outputs into `dir`.  The dots are kept as well when the
// page's patches are to be measured.
RunReport ScreenRun(const ResourceStore &store, const ScreeningMode &mode, const ColourSession &colour,
                    const Json &colourRecord, const RgbImage &page, uint32_t xdpi, uint32_t ydpi,
                    const fs::path &dir, double previewDpi, bool writePlanes, const std::vector<Patch> *patches) {
    RunReport r;
    r.mode = mode.name;
    r.title = mode.title;
    r.x = xdpi;
    r.y = ydpi;
    r.pixels = uint64_t{page.width} * page.height;
    HalftoneSession session(store, mode, xdpi, ydpi, MaxPixelsFor(mode, page.width), &colour.Lut());
    DotPlanes dots;
    DotRowSink keep;
    // Counts the rows received and is the sole row index the sink has, so rows must arrive from
    // the top of the page down, once each.
    uint32_t kept = 0;
    if (patches) {
        dots = DotPlanes(page.width, page.height, static_cast<int>(mode.dotBits), mode.planes);
        keep = [&](const uint8_t *row, size_t planeStride) {
            // One copy takes the row of every plane at once. This needs the planes of a row to lie
            // one after another in DotPlanes, at the same stride as in the sink's buffer.
            std::copy(row, row + planeStride * mode.planes, dots.Row(0, kept++));
        };
    }
    ImageRows source(page);
    // Collects the run's files until Commit at the end. An exception before that leaves this
    // function without committing.
    PendingFiles pending;
    const FolderResult result =
        ScreenIntoFolder(store, mode, session, source, xdpi, ydpi, dir,
                         FolderOutputs{writePlanes ? PlaneFormat::Png : PlaneFormat::None, true, previewDpi}, pending,
                         {}, keep);
    r.seconds = result.stream.halftoneSeconds;
    // Set before the record is complete. If a later step throws, this report is lost and the
    // caller stores the one from FailedRun instead.
    r.ok = true;
    const auto inks = InksForMode(store, mode);
    const bool mono = mode.colourMode == 0;
    // The preview is always asked for in the call above and the figures come with it, so the
    // optional is read without a test.
    r.figures = *result.figures;
    r.coverage = result.coverage;
    Json &j = r.json;
    j["mode"] = mode.title;
    j["resolution"] = {xdpi, ydpi};
    j["pixels"] = r.pixels;
    j["dotBits"] = mode.dotBits;
    j["seconds"] = r.seconds;
    // A run too short to time would divide by zero, so it is recorded as 0. Otherwise 41472000
    // pixels in 2 seconds give 20736000.
    j["dotsPerSecond"] = r.seconds > 0 ? r.pixels / r.seconds : 0.0;
    j["halftoneCalls"] = result.stream.calls;
    j["status"] = "ok";
    Json cov;
    for (const auto &[sym, v] : r.coverage) cov[sym] = v;
    j["coverage"] = cov;
    j["preview"] = "preview.png";
    j["overview"] = result.overview ? Json(*result.overview) : Json(nullptr);
    j["fidelity"] = FiguresToJson(r.figures);
    j["planes"] = result.planeFiles;
    j["dotKey"] = DotKeyJson(static_cast<int>(mode.dotBits));
    j["colour"] = colourRecord;
    j["colourNegotiation"] = StepsToJson(colour.Steps());
    j["halftoneNegotiation"] = StepsToJson(session.Steps());
    if (patches) {
        // The grey steps run light to dark: the last is the darkest neutral.
        std::optional<double> darkestStep;
        Json list = Json::array();
        for (const auto &p : *patches) {
            const Rect c = PatchCells(p, xdpi, ydpi);
            Json pj;
            pj["name"] = p.name;
            pj["rgb"] = p.rgb;
            pj["greyStep"] = p.greyStep;
            // Both are sums over the planes. Two inks covering 0.8 of the patch each give a total
            // of 1.6, so the total is not itself a share of paper. For darkness the cover is
            // weighted by how dark the ink is: an ink of luminance 0.25 covering 0.4 adds 0.4 x
            // 0.75 = 0.3.
            double total = 0, darkness = 0;
            Json inkCov;
            for (const auto &[plane, symbol] : PlaneSymbols(store, mode)) {
                const double v = Coverage(dots, plane, c.x0, c.y0, c.x1, c.y1);
                inkCov[symbol] = v;
                total += v;
                for (const auto &ink : inks)
                    if (ink.plane == plane) darkness += v * (1.0 - Luminance(ink.rgb));
            }
            pj["coverage"] = inkCov;
            pj["totalCoverage"] = total;
            pj["inkDarkness"] = darkness;
            pj["reflectance"] = SimulatedReflectance(dots, inks, xdpi, ydpi, c.x0, c.y0, c.x1, c.y1);
            const PatchFigures f = MeasurePatch(dots, inks, xdpi, ydpi, c.x0, c.y0, c.x1, c.y1, p.rgb, mono);
            pj["lab"] = f.asked;
            pj["printedLab"] = f.printed;
            pj["deltaE00"] = f.deltaE;
            // Each grey step overwrites the one before, so the value left after the loop belongs
            // to the last grey patch in the list. It stays unset if the page has no grey steps.
            if (p.greyStep) darkestStep = f.printed[0];
            list.push_back(pj);
        }
        j["patches"] = list;
        // The measured patch replaces the darkest neutral found over the page as a whole. The
        // fidelity record was filled from the earlier figure, so it has to be changed along with
        // r.figures or the table and the JSON would disagree.
        if (darkestStep) {
            r.figures.darkestNeutralL = darkestStep;
            j["fidelity"]["darkestNeutralL"] = *darkestStep;
        }
    }
    // j refers to r.json, so the units end up in the demo's summary as well as in run.json. They
    // must be added before the text is written.
    AddUnits(j);
    WriteText(pending.Add(dir / "run.json"), Pretty(j));
    pending.Commit();
    return r;
}

// Builds a report with the same leading keys as a finished run, so summary.json can list both
// kinds together. A status of TK_ERR_UNSUPPORTED marks the run as not available; another status,
// or none, marks it as failed. Coverage and times keep their empty defaults.
RunReport FailedRun(const ScreeningMode &mode, uint32_t xdpi, uint32_t ydpi, uint64_t pixels, const std::string &what,
                    std::optional<TkStatus> status) {
    RunReport r;
    r.mode = mode.name;
    r.title = mode.title;
    r.x = xdpi;
    r.y = ydpi;
    r.pixels = pixels;
    r.notBuilt = status && *status == TK_ERR_UNSUPPORTED;
    r.error = what;
    r.json["mode"] = mode.title;
    r.json["resolution"] = {xdpi, ydpi};
    r.json["pixels"] = pixels;
    r.json["status"] = r.notBuilt ? "not available" : "failed";
    r.json["error"] = what;
    if (status) r.json["libraryStatus"] = StatusName(*status);
    return r;
}

// Writes one row per report in the order given, with a coverage column for each ink in the store.
// RunDemo calls it for the console and again for summary.txt, so both show the same table.
void PrintSummary(std::ostream &os, const ResourceStore &store, const std::vector<RunReport> &runs) {
    std::vector<std::string> symbols;
    for (const auto &ink : store.Inks()) symbols.push_back(ink.symbol);
    // Holds one piece of a row at a time and the pieces are joined in a string. A piece longer
    // than 511 characters, such as one with a long error message, is cut rather than overrunning
    // the buffer.
    char line[512];
    std::snprintf(line, sizeof line, "%-9s %-11s %7s  ", "mode", "resolution", "pixels");
    std::string head = line;
    for (const auto &s : symbols) {
        std::snprintf(line, sizeof line, " %7s", (s + "%").c_str());
        head += line;
    }
    std::snprintf(line, sizeof line, "  %8s  %8s  %11s %6s  %s", "time", "dots/s", "dE00 mean/95", "dark L", "result");
    head += line;
    os << head << "\n" << std::string(head.size(), '-') << "\n";
    for (const auto &r : runs) {
        std::snprintf(line, sizeof line, "%-9s %-11s %7s  ", r.title.c_str(),
                      (std::to_string(r.x) + "x" + std::to_string(r.y)).c_str(), Millions(double(r.pixels)).c_str());
        std::string row = line;
        for (const auto &s : symbols) {
            const auto it = std::find_if(r.coverage.begin(), r.coverage.end(),
                                         [&](const auto &c) { return c.first == s; });
            // An ink the run did not use shows "-", which keeps it apart from one that printed
            // 0.0. The temporary string behind c_str() lives until the snprintf call has ended, so
            // the call has to stay one statement.
            std::snprintf(line, sizeof line, " %7s", it == r.coverage.end() ? "-" : Fixed(100.0 * it->second, 1).c_str());
            row += line;
        }
        if (r.ok) {
            std::snprintf(line, sizeof line, "  %6.2f s  %8s  %5.1f/%5.1f %6s  ok%s", r.seconds,
                          r.seconds > 0 ? Millions(r.pixels / r.seconds).c_str() : "-", r.figures.meanDeltaE,
                          r.figures.p95DeltaE,
                          r.figures.darkestNeutralL ? Fixed(*r.figures.darkestNeutralL, 1).c_str() : "-",
                          r.figures.againstLightness ? " (against L*)" : "");
        } else {
            std::snprintf(line, sizeof line, "  %8s  %8s  %11s %6s  %s", "-", "-", "-", "-",
                          (r.notBuilt ? "not available: " + r.error : "FAILED: " + r.error).c_str());
        }
        row += line;
        os << row << "\n";
    }
    os << "(coverage: share of paper under each ink's dots, by dot size; dots/s: dot positions screened per second, "
          "all inks at once, time inside Halftone;\n dE00: CIEDE2000 of the simulated print against the page over "
          "0.15 mm cells, mean / 95th percentile, monochrome modes against the page's CIE lightness; dark L: "
          "L* of the darkest grey printed)\n";
}

}  // namespace

// Returns 1 if a run failed, or if strict is set and a run was not available, and 0 otherwise. Bad
// options and a store that cannot be opened throw before PrepareOutputFolder is reached.
int RunDemo(const DemoOptions &o) {
    struct RunPlan {
        const char *mode;
        uint32_t x, y;
    };
    // The order here is the order of the reports, of the table and of the runs in summary.json,
    // whatever order they are screened in.
    static const RunPlan kRuns[] = {
        {"3", 720, 720},        {"3", 1440, 720},       {"6", 720, 720},  {"6", 360, 720},
        {"8-mono", 720, 720},   {"8-mono", 1440, 720},  {"8-colour", 720, 720},
        {"8-colour", 1440, 720}, {"7", 720, 720},       {"7", 1440, 720}, {"7", 2880, 720},
    };
    // Exactly 20 inches is accepted. At 2880 dpi that is already 57600 cells across, so the limit
    // bounds the memory the pages take.
    if (o.widthIn <= 0 || o.heightIn <= 0 || o.widthIn > 20 || o.heightIn > 20)
        throw UsageError("page size must be between 0 and 20 inches a side");
    // The results are dropped: the calls are made so that a bad mode name shows up before the
    // store is opened or a page drawn.
    for (const auto &m : o.modes) ModeOption(m);
    CheckOutputFolder(o.out, o.force, o.store);
    const fs::path &storeDir = o.store;
    const ResourceStore store = OpenCommandStore(storeDir);
    PrepareOutputFolder(o.out, "demo", o.origin.version);
    const TestPage page = MakeTestPage(o.widthIn, o.heightIn);
    {
        // A page 0.01 inches wide at 36 dpi comes to 0.36 pixels and rounds to 0; the std::max
        // below raises it to 1 so the picture is never empty.
        const uint32_t pw = static_cast<uint32_t>(std::lround(o.widthIn * o.previewDpi));
        const uint32_t ph = static_cast<uint32_t>(std::lround(o.heightIn * o.previewDpi));
        WritePngRgb(o.out / "page.png", Resample(RenderTestPage(page, 720, 720), std::max(pw, 1u), std::max(ph, 1u)));
    }

    // Colour negotiations, one per distinct set of host settings.
    struct ColourOutcome {
        // Null when the session could not be made. The runs that share this outcome are then
        // reported through FailedRun with its error and status, without screening.
        std::unique_ptr<ColourSession> session;
        std::string error;
        std::optional<TkStatus> status;
        Json record;  // the colour choices, as a run's record names them
    };
    // A std::map leaves its elements in place when others are inserted. The references colourFor
    // returns and the pointers kept in colourOf depend on that.
    std::map<std::string, ColourOutcome> colours;
    auto colourFor = [&](const ScreeningMode &mode, const Resolution &res) -> ColourOutcome & {
        const ColourSettings s = ResolveColour(store, ColourOptions{}, &mode, res);
        const std::string key = std::to_string(s.pixelLayout) + "/" + std::to_string(s.key8) + "/" + std::to_string(s.key4);
        auto it = colours.find(key);
        if (it != colours.end()) return it->second;
        // The entry goes into the map before the attempt, so a failed negotiation is remembered
        // too and later runs with the same key get its error without trying again.
        ColourOutcome &out = colours[key];
        try {
            out.session = std::make_unique<ColourSession>(store, s);
            out.record = ColourRecordJson(ResolveColourNames(store, ColourOptions{}, &mode, res), *out.session);
        } catch (const LibraryError &e) {
            out.error = std::string("colour negotiation: ") + e.what();
            out.status = e.Status();
        } catch (const StoreError &e) {
            out.error = std::string("colour negotiation: ") + e.what();
        }
        return out;
    };

    std::vector<const RunPlan *> chosen;
    for (const auto &run : kRuns)
        if (o.modes.empty() || std::any_of(o.modes.begin(), o.modes.end(), [&](const std::string &m) {
                // Compares addresses, so a mode matches by its table entry and not by spelling.
                // The outer loop goes over kRuns, so naming a mode twice does not run it twice.
                return &ModeOption(m) == FindMode(run.mode);
            }))
            chosen.push_back(&run);
    // Screen the runs grouped by resolution, so that each page is drawn once.
    std::vector<size_t> order(chosen.size());
    // Holds indices into chosen, which itself stays in table order. With all eleven runs the
    // sorted order is 3, 0, 2, 4, 6, 8, 1, 5, 7, 9, 10: the 360 dpi run first and the 2880 dpi run
    // last.
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::pair(chosen[a]->x, chosen[a]->y) < std::pair(chosen[b]->x, chosen[b]->y);
    });
    // Sized before the threads start, so workers assign to separate elements and the vector never
    // grows under them.
    std::vector<RunReport> reports(chosen.size());
    // Each resolution's page drawn once, each negotiation done once; then the
    // runs in parallel, each on a thread of its own.
    std::map<std::pair<uint32_t, uint32_t>, RgbImage> rendered;
    std::vector<ColourOutcome *> colourOf(chosen.size());
    for (size_t i : order) {
        const auto at = std::pair(chosen[i]->x, chosen[i]->y);
        if (!rendered.count(at)) rendered[at] = RenderTestPage(page, at.first, at.second);
        colourOf[i] = &colourFor(*FindMode(chosen[i]->mode), Resolution{chosen[i]->x, chosen[i]->y});
    }
    // Starts after the pages are drawn and the colours negotiated, so the total covers the
    // screening runs alone.
    const auto demoStart = std::chrono::steady_clock::now();
    JobProgress progress("demo", chosen.size(), "runs", !o.quiet);
    // k is a place in the sorted order and i the run's place in chosen and reports. Results must
    // be stored under i, or the rows would no longer match the table. A job count of 0 means
    // DefaultJobs().
    RunOnFreshThreads(order.size(), o.jobs ? o.jobs : DefaultJobs(), [&](size_t k) {
        const size_t i = order[k];
        const RunPlan &run = *chosen[i];
        const ScreeningMode &mode = *FindMode(run.mode);
        // at() looks up without inserting, as operator[] could, so the threads can read the map
        // together.
        const RgbImage &image = rendered.at(std::pair(run.x, run.y));
        const uint64_t pixels = uint64_t{image.width} * image.height;
        const std::string runName = "mode" + mode.name + "-" + std::to_string(run.x) + "x" + std::to_string(run.y);
        const ColourOutcome &colour = *colourOf[i];
        if (!colour.session) {
            reports[i] = FailedRun(mode, run.x, run.y, pixels, colour.error, colour.status);
        } else {
            // Exceptions are turned into reports here, inside the worker, so one bad run does not
            // end the rest. LibraryError has its own handler because its status decides between
            // "not available" and "failed".
            try {
                reports[i] = ScreenRun(store, mode, *colour.session, colour.record, image, run.x, run.y,
                                       o.out / runName,
                                       o.previewDpi, o.planes, &page.patches);
                // run.json is already written by now, so the folder name appears in summary.json
                // alone.
                reports[i].json["folder"] = runName;
            } catch (const LibraryError &e) {
                reports[i] = FailedRun(mode, run.x, run.y, pixels, e.what(), e.Status());
            } catch (const std::exception &e) {
                reports[i] = FailedRun(mode, run.x, run.y, pixels, e.what(), std::nullopt);
            }
        }
        progress.Report(k, 1.0);
    });
    progress.Finish();
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - demoStart).count();

    if (!o.quiet) {
        std::cout << "Tintkern demo: test page " << Fixed(o.widthIn, 2) << " x " << Fixed(o.heightIn, 2)
                  << " in, store " << storeDir.string() << ", output " << o.out.string() << "\n\n";
        PrintSummary(std::cout, store, reports);
    }
    Json summary;
    summary["tool"] = ToolJson(o.origin);
    summary["commandLine"] = o.origin.commandLine;
    summary["page"] = {{"widthIn", o.widthIn}, {"heightIn", o.heightIn}, {"image", "page.png"}};
    summary["store"] = storeDir.string();
    summary["previewDpi"] = o.previewDpi;
    summary["seconds"] = total;
    Json runs = Json::array();
    for (const auto &r : reports) runs.push_back(r.json);
    summary["runs"] = runs;
    WriteText(o.out / "summary.json", Pretty(summary));
    std::ostringstream text;
    PrintSummary(text, store, reports);
    WriteText(o.out / "summary.txt", text.str());

    int notBuilt = 0, failed = 0;
    for (const auto &r : reports) {
        if (r.ok) continue;
        if (r.notBuilt) ++notBuilt;
        else ++failed;
    }
    if (!o.quiet) {
        if (notBuilt)
            std::cout << "\n" << notBuilt << " run(s) not available: the library answered TK_ERR_UNSUPPORTED (512), "
                      << "so those parts are not built yet or refuse these settings.\n";
        std::cout << "\nSimulated prints, overviews and dot planes are in " << o.out.string()
                  << "/mode*/ (preview.png, overview.png); summary in " << (o.out / "summary.json").string() << " ("
                  << Fixed(total, 1) << " s).\n";
    }
    // Failures go to the error stream even when quiet is set, while runs that are merely not
    // available are left out.
    if (failed) {
        for (const auto &r : reports)
            if (!r.ok && !r.notBuilt) std::cerr << "tintkern: mode " << r.title << ": " << r.error << "\n";
        return 1;
    }
    return (o.strict && notBuilt) ? 1 : 0;
}

}  // namespace tktool
