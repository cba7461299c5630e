#include "commands.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>

#include "chart.h"
#include "job.h"
#include "measure.h"
#include "page.h"
#include "preview.h"
#include "screen.h"

namespace tktool {

namespace fs = std::filesystem;

namespace {

// ---- shared helpers ----------------------------------------------------------------

void MakeDir(const fs::path &dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw StoreError(dir.string() + ": cannot create the folder: " + ec.message());
}

void WriteText(const fs::path &path, const std::string &text) {
    WriteFileBytes(path, Bytes(text.begin(), text.end()));
}

int32_t NamedKey(const ResourceStore &store, const std::string &group, const std::string &name) {
    if (const auto v = store.Key(group, name)) return *v;
    std::string known;
    const auto keys = store.Manifest().find("keys");
    if (keys != store.Manifest().end() && keys->contains(group))
        for (auto it = (*keys)[group].begin(); it != (*keys)[group].end(); ++it)
            known += (known.empty() ? "" : ", ") + it.key();
    throw UsageError("unknown " + group + " \"" + name + "\"" + (known.empty() ? "" : " (the store knows: " + known + ")"));
}

std::string DefaultOf(const ResourceStore &store, const std::string &what, const std::string &fallback) {
    const auto d = store.Manifest().find("defaults");
    if (d != store.Manifest().end() && d->contains(what) && (*d)[what].is_string()) return (*d)[what].get<std::string>();
    return fallback;
}

std::vector<PreviewInk> InksForMode(const ResourceStore &store, const ScreeningMode &mode) {
    std::vector<PreviewInk> inks;
    if (mode.planes == 1) {
        inks.push_back({0, store.BlackInk().rgb});
        return inks;
    }
    for (const auto &ink : store.Inks()) inks.push_back({static_cast<uint32_t>(ink.plane), ink.rgb});
    return inks;
}

// Symbols of the inks printed on each plane of a mode, in plane order.
std::vector<std::pair<uint32_t, std::string>> PlaneSymbols(const ResourceStore &store, const ScreeningMode &mode) {
    std::vector<std::pair<uint32_t, std::string>> out;
    if (mode.planes == 1) {
        out.push_back({0, store.BlackInk().symbol});
        return out;
    }
    for (const auto &ink : store.Inks()) out.push_back({static_cast<uint32_t>(ink.plane), ink.symbol});
    std::sort(out.begin(), out.end());
    return out;
}

uint32_t MaxPixelsFor(const ScreeningMode &mode, uint32_t width) {
    // The band mode screens an odd last pixel with a white neighbour, which
    // needs one column more.
    return mode.bandPairs ? width + 1 : width;
}

// Relative luminance of an sRGB colour, 0 to 1.
double Luminance(const std::array<uint8_t, 3> &rgb) {
    return 0.2126 * SrgbToLinear(rgb[0]) + 0.7152 * SrgbToLinear(rgb[1]) + 0.0722 * SrgbToLinear(rgb[2]);
}

struct Rect {
    uint32_t x0, y0, x1, y1;
};

// The cells of a patch, leaving out a sixth of it on each side so that edges
// and the errors carried across them do not count.
Rect PatchCells(const Patch &p, uint32_t xdpi, uint32_t ydpi) {
    const double mx = (p.x1 - p.x0) / 6.0, my = (p.y1 - p.y0) / 6.0;
    return {static_cast<uint32_t>(std::ceil((p.x0 + mx) * xdpi)), static_cast<uint32_t>(std::ceil((p.y0 + my) * ydpi)),
            static_cast<uint32_t>(std::floor((p.x1 - mx) * xdpi)), static_cast<uint32_t>(std::floor((p.y1 - my) * ydpi))};
}

std::string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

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
                    const RgbImage &page, uint32_t xdpi, uint32_t ydpi, const fs::path &dir, double previewDpi,
                    bool writePlanes, const std::vector<Patch> *patches) {
    RunReport r;
    r.mode = mode.name;
    r.title = mode.title;
    r.x = xdpi;
    r.y = ydpi;
    r.pixels = uint64_t{page.width} * page.height;
    HalftoneSession session(store, mode, xdpi, ydpi, MaxPixelsFor(mode, page.width), &colour.Lut());
    DotPlanes dots;
    DotRowSink keep;
    uint32_t kept = 0;
    if (patches) {
        dots = DotPlanes(page.width, page.height, static_cast<int>(mode.dotBits), mode.planes);
        keep = [&](const uint8_t *row, size_t planeStride) {
            std::copy(row, row + planeStride * mode.planes, dots.Row(0, kept++));
        };
    }
    ImageRows source(page);
    PendingFiles pending;
    const FolderResult result =
        ScreenIntoFolder(store, mode, session, source, xdpi, ydpi, dir,
                         FolderOutputs{writePlanes ? PlaneFormat::Png : PlaneFormat::None, true, previewDpi}, pending,
                         {}, keep);
    r.seconds = result.stream.halftoneSeconds;
    r.ok = true;
    const auto inks = InksForMode(store, mode);
    const bool mono = mode.colourMode == 0;
    r.figures = *result.figures;
    r.coverage = result.coverage;
    Json &j = r.json;
    j["mode"] = mode.title;
    j["resolution"] = {xdpi, ydpi};
    j["pixels"] = r.pixels;
    j["dotBits"] = mode.dotBits;
    j["seconds"] = r.seconds;
    j["dotsPerSecond"] = r.seconds > 0 ? r.pixels / r.seconds : 0.0;
    j["halftoneCalls"] = result.stream.calls;
    j["status"] = "ok";
    Json cov;
    for (const auto &[sym, v] : r.coverage) cov[sym] = v;
    j["coverage"] = cov;
    j["preview"] = "preview.png";
    j["fidelity"] = r.figures.ToJson();
    j["planes"] = result.planeFiles;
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
            if (p.greyStep) darkestStep = f.printed[0];
            list.push_back(pj);
        }
        j["patches"] = list;
        if (darkestStep) {
            r.figures.darkestNeutralL = darkestStep;
            j["fidelity"]["darkestNeutralL"] = *darkestStep;
        }
    }
    WriteText(pending.Add(dir / "run.json"), Pretty(j));
    pending.Commit();
    return r;
}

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

void PrintSummary(std::ostream &os, const ResourceStore &store, const std::vector<RunReport> &runs) {
    std::vector<std::string> symbols;
    for (const auto &ink : store.Inks()) symbols.push_back(ink.symbol);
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

// ---- colour settings ---------------------------------------------------------------

std::optional<std::string> QualityForResolution(const ResourceStore &store, const Resolution &res) {
    const auto list = store.Manifest().find("qualityByResolution");
    if (list == store.Manifest().end() || !list->is_array()) return std::nullopt;
    // A dot's diameter follows the larger cell pitch, so the ink a pair lays
    // on a square inch goes with its dot positions times (1 / the smaller
    // resolution) squared: 360 x 720 lays as much as 1440 x 720.
    auto ink = [](double x, double y) { return x * y / (std::min(x, y) * std::min(x, y)); };
    std::optional<std::string> best;
    double nearest = HUGE_VAL;
    for (const auto &q : *list) {
        const auto &r = q.at("resolution");
        const double ratio = std::abs(std::log(ink(res.x, res.y) / ink(r.at(0).get<double>(), r.at(1).get<double>())));
        if (ratio < nearest) {
            nearest = ratio;
            best = q.at("quality").get<std::string>();
        }
    }
    return best;
}

ColourSettings ResolveColour(const ResourceStore &store, const ColourOptions &o, const ScreeningMode *mode,
                             std::optional<Resolution> res) {
    ColourSettings s;
    const bool mono = mode && mode->colourMode == 0;
    const bool oneBitMono = mono && mode->dotBits == 1;
    const std::string media = o.media.empty() ? DefaultOf(store, "media", "Photo") : o.media;
    std::optional<std::string> byResolution;
    if (o.quality.empty() && res) byResolution = QualityForResolution(store, *res);
    const std::string quality =
        !o.quality.empty() ? o.quality : byResolution ? *byResolution : DefaultOf(store, "quality", "Normal");
    const std::string style = o.style.empty() ? DefaultOf(store, "style", "Corrected") : o.style;
    std::string flavour = o.flavour;
    if (flavour.empty())
        flavour = oneBitMono ? DefaultOf(store, "oneBitMonoFlavour", "weight")
                  : mono     ? DefaultOf(store, "monoFlavour", "gcr")
                             : DefaultOf(store, "flavour", "gcr");
    s.key3 = static_cast<uint32_t>(NamedKey(store, "media", media));
    s.key4 = NamedKey(store, "quality", quality);
    s.tableSelect = static_cast<uint32_t>(NamedKey(store, "style", style));
    s.key8 = NamedKey(store, "flavour", flavour);
    if (const auto n = store.Key("inks", "count")) s.key5 = *n;
    // A monochrome host gives no pixel layout: the table's grey line is then
    // printed with black ink alone, and the directory's selection picks key 7.
    s.pixelLayout = mono ? 0 : 1;
    s.brightness = o.brightness;
    s.contrast = o.contrast;
    s.saturation = o.saturation;
    s.redOffset = o.redOffset;
    s.greenOffset = o.greenOffset;
    s.blueOffset = o.blueOffset;
    s.gamma = o.gamma;
    s.calibrate = o.calibrate;
    auto u32 = [](int64_t v) { return static_cast<uint32_t>(v); };
    auto i32 = [](int64_t v) { return static_cast<int32_t>(v); };
    if (o.key3) s.key3 = u32(*o.key3);
    if (o.key4) s.key4 = i32(*o.key4);
    if (o.key5) s.key5 = i32(*o.key5);
    if (o.key6) s.key6 = i32(*o.key6);
    if (o.key8) s.key8 = i32(*o.key8);
    if (o.key9) s.key9 = i32(*o.key9);
    if (o.tableSelect) s.tableSelect = u32(*o.tableSelect);
    if (o.mode) s.mode = u32(*o.mode);
    if (o.greyStyle) s.greyStyle = u32(*o.greyStyle);
    if (o.pixelLayout) s.pixelLayout = u32(*o.pixelLayout);
    if (o.limitSelect) s.limitSelect = i32(*o.limitSelect);
    if (o.greyLimit) s.greyLimit = u32(*o.greyLimit);
    return s;
}

Resolution ParseResolution(const std::string &text) {
    Resolution r;
    unsigned x = 0, y = 0;
    char sep = 0, extra = 0;
    const int n = std::sscanf(text.c_str(), "%u%c%u%c", &x, &sep, &y, &extra);
    if (n == 1) y = x;
    else if (n != 3 || (sep != 'x' && sep != 'X'))
        throw UsageError("resolution \"" + text + "\" is not of the form 1440x720");
    if (x < 1 || y < 1 || x > 11520 || y > 11520) throw UsageError("resolution \"" + text + "\" out of range");
    r.x = x;
    r.y = y;
    return r;
}

ResourceStore OpenStore(const fs::path &dir, bool buildIfMissing) {
    if (!ResourceStore::Exists(dir)) {
        if (!buildIfMissing) throw StoreError((dir / kManifestName).string() + ": no resource store here");
        std::cerr << "tintkern: building the sample resource store in " << dir.string() << "\n";
        WriteStore(BuildSampleStore(), dir);
    }
    return ResourceStore::Open(dir);
}

// ---- demo ---------------------------------------------------------------------------

int RunDemo(const DemoOptions &o) {
    struct RunPlan {
        const char *mode;
        uint32_t x, y;
    };
    static const RunPlan kRuns[] = {
        {"3", 720, 720},        {"3", 1440, 720},       {"6", 720, 720},  {"6", 360, 720},
        {"8-mono", 720, 720},   {"8-mono", 1440, 720},  {"8-colour", 720, 720},
        {"8-colour", 1440, 720}, {"7", 720, 720},       {"7", 1440, 720}, {"7", 2880, 720},
    };
    if (o.widthIn <= 0 || o.heightIn <= 0 || o.widthIn > 20 || o.heightIn > 20)
        throw UsageError("page size must be between 0 and 20 inches a side");
    for (const auto &m : o.modes)
        if (!FindMode(m)) throw UsageError("unknown mode \"" + m + "\" (modes: 3, 6, 8-mono, 8-colour, 7)");
    MakeDir(o.out);
    const fs::path storeDir = o.store ? *o.store : o.out / "store";
    const ResourceStore store = OpenStore(storeDir, true);
    const TestPage page = MakeTestPage(o.widthIn, o.heightIn);
    {
        const uint32_t pw = static_cast<uint32_t>(std::lround(o.widthIn * o.previewDpi));
        const uint32_t ph = static_cast<uint32_t>(std::lround(o.heightIn * o.previewDpi));
        WritePngRgb(o.out / "page.png", Resample(RenderTestPage(page, 720, 720), std::max(pw, 1u), std::max(ph, 1u)));
    }

    // Colour negotiations, one per distinct set of host settings.
    struct ColourOutcome {
        std::unique_ptr<ColourSession> session;
        std::string error;
        std::optional<TkStatus> status;
    };
    std::map<std::string, ColourOutcome> colours;
    auto colourFor = [&](const ScreeningMode &mode, const Resolution &res) -> ColourOutcome & {
        const ColourSettings s = ResolveColour(store, ColourOptions{}, &mode, res);
        const std::string key = std::to_string(s.pixelLayout) + "/" + std::to_string(s.key8) + "/" + std::to_string(s.key4);
        auto it = colours.find(key);
        if (it != colours.end()) return it->second;
        ColourOutcome &out = colours[key];
        try {
            out.session = std::make_unique<ColourSession>(store, s);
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
                return FindMode(m) == FindMode(run.mode);
            }))
            chosen.push_back(&run);
    // Screen the runs grouped by resolution, so that each page is drawn once.
    std::vector<size_t> order(chosen.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::pair(chosen[a]->x, chosen[a]->y) < std::pair(chosen[b]->x, chosen[b]->y);
    });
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
    const auto demoStart = std::chrono::steady_clock::now();
    JobProgress progress("demo", chosen.size(), "runs", !o.quiet);
    RunOnFreshThreads(order.size(), o.jobs ? o.jobs : DefaultJobs(), [&](size_t k) {
        const size_t i = order[k];
        const RunPlan &run = *chosen[i];
        const ScreeningMode &mode = *FindMode(run.mode);
        const RgbImage &image = rendered.at(std::pair(run.x, run.y));
        const uint64_t pixels = uint64_t{image.width} * image.height;
        const std::string runName = "mode" + mode.name + "-" + std::to_string(run.x) + "x" + std::to_string(run.y);
        const ColourOutcome &colour = *colourOf[i];
        if (!colour.session) {
            reports[i] = FailedRun(mode, run.x, run.y, pixels, colour.error, colour.status);
        } else {
            try {
                reports[i] = ScreenRun(store, mode, *colour.session, image, run.x, run.y, o.out / runName,
                                       o.previewDpi, o.planes, &page.patches);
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
        std::cout << "\nPreviews and dot planes are in " << o.out.string() << "/mode*/; summary in "
                  << (o.out / "summary.json").string() << " (" << Fixed(total, 1) << " s).\n";
    }
    if (failed) {
        for (const auto &r : reports)
            if (!r.ok && !r.notBuilt) std::cerr << "tintkern: mode " << r.title << ": " << r.error << "\n";
        return 1;
    }
    return (o.strict && notBuilt) ? 1 : 0;
}

// ---- chart ------------------------------------------------------------------------------

int RunChart(const ChartOptions &o) {
    const ScreeningMode *mode = FindMode(o.mode);
    if (!mode) throw UsageError("unknown mode \"" + o.mode + "\" (modes: 3, 6, 8-mono, 8-colour, 7)");
    const ResourceStore store = OpenStore(o.store, o.store == "tintkern-store");
    const ColourSession colour(store, ResolveColour(store, o.colour, mode, o.res));
    const Chart chart = ReferenceChart();
    const uint32_t xdpi = o.res.x, ydpi = o.res.y;
    const RgbImage page = RenderChart(chart, xdpi, ydpi);
    HalftoneSession session(store, *mode, xdpi, ydpi, MaxPixelsFor(*mode, page.width), &colour.Lut());
    const ScreenResult result = ScreenPage(session, *mode, page, nullptr);
    const auto inks = InksForMode(store, *mode);
    const bool mono = mode->colourMode == 0;

    // Which patches the printer can print is judged from the model the store
    // records, before and apart from the print.
    const std::optional<ChartGamut> gamut = mono ? std::nullopt : ClassifyChart(chart, store.Manifest());
    std::vector<ChartReading> readings;
    Json patches = Json::array();
    for (size_t i = 0; i < chart.patches.size(); ++i) {
        const ChartPatch &p = chart.patches[i];
        const CellRect c = ChartPatchCells(chart, i, xdpi, ydpi);
        const PatchFigures f = MeasurePatch(result.planes, inks, xdpi, ydpi, c.x0, c.y0, c.x1, c.y1, p.rgb, mono);
        readings.push_back({f.asked, f.printed, f.deltaE});
        patches.push_back({{"name", p.name}, {"group", ChartGroupName(p.group)}, {"rgb", p.rgb}, {"lab", f.asked},
                           {"printedLab", f.printed}, {"deltaE00", f.deltaE}});
        if (gamut && IsGamutCandidate(p.group)) patches.back()["distanceToGamut"] = gamut->distance[i];
    }
    std::optional<SolidInks> solids;
    {
        std::map<std::string, std::array<uint8_t, 3>> byName;
        for (const auto &ink : store.Inks()) byName[ink.name] = ink.rgb;
        if (byName.count("cyan") && byName.count("magenta") && byName.count("yellow"))
            solids = SolidInks{byName["cyan"], byName["magenta"], byName["yellow"]};
    }
    const ChartFigures figures = AnalyseChart(chart, readings, solids, mono, gamut);

    MakeDir(o.out);
    const uint32_t pw = std::max(1u, static_cast<uint32_t>(std::lround(chart.WidthIn() * o.previewDpi)));
    const uint32_t ph = std::max(1u, static_cast<uint32_t>(std::lround(chart.HeightIn() * o.previewDpi)));
    WritePngRgb(o.out / "chart.png", Resample(RenderChart(chart, 720, 720), pw, ph));
    const SimulatedPrint print = SimulateAndMeasure(page, result.planes, inks, xdpi, ydpi, o.previewDpi, mono);
    WritePngRgb(o.out / "preview.png", print.preview);
    Json j;
    j["mode"] = mode->title;
    j["resolution"] = {xdpi, ydpi};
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

// ---- ICC profile ----------------------------------------------------------------------

int RunResourcesIcc(const IccOptions &o) {
    const ScreeningMode *mode = FindMode(o.mode);
    if (!mode) throw UsageError("unknown mode \"" + o.mode + "\" (modes: 3, 6, 8-mono, 8-colour, 7)");
    if (mode->colourMode == 0) throw UsageError("a profile is made of a colour mode (8-colour or 7)");
    const ResourceStore store = OpenStore(o.store, o.store == "tintkern-store");
    const ColourSettings settings = ResolveColour(store, o.colour, mode, o.res);
    const ColourSession colour(store, settings);
    constexpr int kGrid = 9;
    Chart grid;
    grid.columns = 27;
    grid.patchIn = 0.1;
    for (int i = 0; i < kGrid * kGrid * kGrid; ++i) {
        auto level = [](int v) { return static_cast<uint8_t>(std::lround(255.0 * v / (kGrid - 1))); };
        grid.patches.push_back({std::to_string(i), ChartGroup::LowChroma,
                                {level(i / (kGrid * kGrid)), level(i / kGrid % kGrid), level(i % kGrid)},
                                static_cast<uint32_t>(i % grid.columns), static_cast<uint32_t>(i / grid.columns)});
    }
    grid.rows = (kGrid * kGrid * kGrid + grid.columns - 1) / grid.columns;
    const RgbImage page = RenderChart(grid, o.res.x, o.res.y);
    HalftoneSession session(store, *mode, o.res.x, o.res.y, MaxPixelsFor(*mode, page.width), &colour.Lut());
    const ScreenResult result = ScreenPage(session, *mode, page, nullptr);
    const auto inks = InksForMode(store, *mode);
    std::vector<Lab> printed;
    for (size_t i = 0; i < grid.patches.size(); ++i) {
        const CellRect c = ChartPatchCells(grid, i, o.res.x, o.res.y);
        printed.push_back(LinearToLab(MeanLight(result.planes, inks, o.res.x, o.res.y, c.x0, c.y0, c.x1, c.y1)));
    }
    const std::string description = store.Manifest().value("printer", std::string("Tintkern printer")) + ", mode " +
                                    mode->title + " at " + std::to_string(o.res.x) + " x " + std::to_string(o.res.y) +
                                    " dpi";
    const auto bytes = PrinterProfile(kGrid, printed, description);
    WriteFileBytes(o.out, Bytes(bytes.begin(), bytes.end()));
    std::cout << "wrote " << o.out.string() << " (" << bytes.size() << " bytes): " << description << "\n";
    return 0;
}

// ---- lut ----------------------------------------------------------------------------------

namespace {

void WriteSlices(const ResourceStore &store, const ColourSession &colour, const fs::path &dir) {
    const LutRecord &lut = colour.Lut();
    if (!lut.table || lut.channels == 0) throw StoreError("the colour table is empty; no slices to write");
    MakeDir(dir);
    constexpr uint32_t kCell = 16;
    const uint32_t n1 = lut.gridCount[0], n2 = lut.gridCount[1], n3 = lut.gridCount[2];
    const uint32_t n4 = lut.gridCount[3] ? lut.gridCount[3] : 1;
    std::vector<std::pair<int, std::array<double, 3>>> inks;  // table channel, linear ink colour
    for (const auto &ink : store.Inks())
        if (ink.tableChannel < static_cast<int>(lut.channels))
            inks.push_back({ink.tableChannel, {SrgbToLinear(ink.rgb[0]), SrgbToLinear(ink.rgb[1]), SrgbToLinear(ink.rgb[2])}});
    for (uint32_t i = 0; i < n1; ++i) {
        RgbImage img;
        img.width = n3 * kCell;
        img.height = n2 * kCell;
        img.pixels.resize(size_t{img.width} * img.height * 3);
        for (uint32_t j = 0; j < n2; ++j)
            for (uint32_t k = 0; k < n3; ++k) {
                // The black input level 0 of a four-input table.
                const uint8_t *e = lut.table + (((size_t{i} * n2 + j) * n3 + k) * n4) * lut.channels;
                double light[3] = {1, 1, 1};
                for (const auto &[ch, rgb] : inks)
                    for (int c = 0; c < 3; ++c) light[c] *= 1.0 - (e[ch] / 255.0) * (1.0 - rgb[c]);
                for (uint32_t y = 0; y < kCell; ++y)
                    for (uint32_t x = 0; x < kCell; ++x) {
                        uint8_t *p = img.Row(j * kCell + y) + 3 * (k * kCell + x);
                        for (int c = 0; c < 3; ++c) p[c] = LinearToSrgb(light[c]);
                    }
            }
        char name[64];
        std::snprintf(name, sizeof name, "slice-%02u-axis1-%03u.png", i, lut.axis1[i]);
        WritePngRgb(dir / name, img);
    }
}

}  // namespace

int RunLut(const LutOptions &o) {
    const ResourceStore store = OpenStore(o.store, o.store == "tintkern-store");
    const ScreeningMode *monoMode = o.mono ? FindMode("6") : nullptr;
    ColourSession colour(store, ResolveColour(store, o.colour, monoMode));
    Json j;
    j["negotiation"] = StepsToJson(colour.Steps());
    j["lut"] = LutToJson(colour, o.table);
    const std::string text = Pretty(j);
    if (o.out) WriteText(*o.out, text);
    else std::cout << text;
    if (o.slices) WriteSlices(store, colour, *o.slices);
    return 0;
}

// ---- resources ---------------------------------------------------------------------------

int RunResourcesBuild(const fs::path &dir) {
    const BuiltStore built = BuildSampleStore();
    WriteStore(built, dir);
    size_t bytes = 0;
    for (const auto &r : built.resources) bytes += r.bytes.size();
    std::cout << "wrote " << built.resources.size() << " resources (" << bytes << " bytes) and " << kManifestName
              << " to " << dir.string() << "\n";
    return 0;
}

int RunResourcesInspect(const InspectOptions &o) {
    const Bytes bytes = ReadFileBytes(o.file);
    std::optional<ResourceKind> kind;
    if (o.kind) {
        kind = KindFromName(*o.kind);
        if (!kind) {
            std::string names;
            for (auto n : KindNames()) names += (names.empty() ? "" : ", ") + std::string(n);
            throw UsageError("unknown resource kind \"" + *o.kind + "\" (kinds: " + names + ")");
        }
    }
    const fs::path dir = o.file.has_parent_path() ? o.file.parent_path() : fs::path(".");
    // A file named by its identifier: the store's manifest, or the identifiers
    // the negotiation fixes, tell the kind.
    const std::string stem = o.file.stem().string();
    const bool numbered = !stem.empty() && stem.size() < 10 && std::all_of(stem.begin(), stem.end(), ::isdigit);
    if (!kind && numbered && ResourceStore::Exists(dir)) {
        try {
            kind = ResourceStore::Open(dir).KindOf(std::stoi(stem));
        } catch (const StoreError &) {
        }
    }
    if (!kind && numbered) kind = KindOfFixedIdentifier(std::stoll(stem));
    if (!kind) kind = GuessKind(bytes);
    if (!kind) throw FormatError(o.file.string() + ": cannot tell the kind of this resource; pass --kind");
    Json j;
    try {
        j = DecodeToJson(*kind, bytes);
    } catch (const FormatError &e) {
        throw FormatError(o.file.string() + ": " + e.what());
    }
    std::cout << Pretty(o.brief ? Abbreviate(j) : j);
    return 0;
}

}  // namespace tktool
