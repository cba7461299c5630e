/*
 * Screens the pages of one or more pictures in one mode and resolution, and writes a folder of
 * results with a run.json for each. RunScreen lists the pages, works out their sizes and
 * negotiates colour once before it prepares the output folder. ScreenJobPage then handles one page
 * per call on worker threads; the workers share the JobContext, and each result goes into its own
 * slot of outcomes. A page that fails does not stop the others, but it makes the command return 1.
 * Results are printed in page order after the threads have finished.
 */
#include "commands.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <set>
#include <sstream>

#include "colour_rules.h"
#include "command_support.h"
#include "job.h"
#include "output_folder.h"
#include "print_size.h"
#include "progress.h"
#include "sample_store.h"

namespace tktool {

namespace fs = std::filesystem;

namespace {

std::string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Page numbers from 1 as "1,3-5".
std::set<int> ParsePageList(const std::string &text) {
    const auto bad = [&] { return UsageError("bad page list \"" + text + "\" (e.g. 1,3-5)"); };
    // Accepts the text only if std::stoi used every character, so "3x" is refused. An empty text
    // makes std::stoi throw, which ends in the same usage error.
    const auto number = [&](const std::string &t) {
        size_t used = 0;
        int n = 0;
        try {
            n = std::stoi(t, &used);
        } catch (const std::exception &) {
            used = 0;
        }
        if (used == 0 || used != t.size() || n < 1) throw bad();
        return n;
    };
    std::set<int> pages;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        // Splits at the first dash. "-3" leaves an empty first number and "3-5-7" leaves "5-7" as
        // the second, and number() refuses both.
        const auto dash = item.find('-');
        const int first = number(item.substr(0, dash));
        const int last = dash == std::string::npos ? first : number(item.substr(dash + 1));
        // Both ends are at least 1, so the subtraction cannot overflow. The limit keeps a mistyped
        // range from filling the set with a huge number of pages.
        if (last < first || last - first > 100000) throw bad();
        // The set drops repeats, so "1,1-2" gives pages 1 and 2 once each.
        for (int n = first; n <= last; ++n) pages.insert(n);
    }
    if (pages.empty()) throw bad();
    return pages;
}

// One page of the job and where its results go.
struct JobPage {
    PageInfo info;
    std::string name;  // "photo.jpg" or "scan.tif page 2 of 3"
    fs::path dir;
    PrintSize size;
    uint32_t width = 0, height = 0;  // print cells
};

// ok starts false and is set as the last step of ScreenJobPage, so an outcome whose page threw
// counts as failed.
struct PageOutcome {
    bool ok = false;
    std::string error;
    StreamedPage stream;
    double wallSeconds = 0;
    std::vector<std::pair<std::string, double>> coverage;  // ink symbol, share of paper
    std::optional<PrintFigures> figures;                   // with the preview only
    std::optional<std::string> overview;                   // its file name, when written
};

std::string DisplayName(const PageInfo &p) {
    std::string n = p.file.string();
    // Pages count from 0 in PageInfo and from 1 in what the user sees.
    if (p.pages > 1) n += " page " + std::to_string(p.page + 1) + " of " + std::to_string(p.pages);
    return n;
}

// Folder names for a job of several pages: the file's stem, the page number
// for a multi-page file, a count where two would clash.
std::vector<std::string> FolderNames(const std::vector<PageInfo> &pages) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const auto &p : pages) {
        std::string base = p.file.stem().string();
        // A stem that is empty or starts with a dot gets "page" in front, so ".scan" becomes
        // "page.scan" and the folder is not hidden on Unix.
        if (base.empty() || base[0] == '.') base = "page" + base;
        if (p.pages > 1) base += "-p" + std::to_string(p.page + 1);
        std::string n = base;
        // Three files with the stem "a" get "a", "a-2" and "a-3". The count goes on until the name
        // is free, so a file whose own stem is "a-2" cannot collide either.
        for (int k = 2; taken.count(n); ++k) n = base + "-" + std::to_string(k);
        taken.insert(n);
        names.push_back(n);
    }
    return names;
}

// Holds references and owns nothing, so what it refers to must live until the worker threads are
// done. Everything but progress is const, as the workers use it at the same time.
struct JobContext {
    const ScreenOptions &o;
    const ResourceStore &store;
    const ScreeningMode &mode;
    const ColourSession &colour;
    const Json &colourRecord;
    const std::vector<std::string> &warnings;
    JobProgress &progress;
};

// Makes its own session, source and pending files, so pages on different threads share nothing but
// the context. Failures leave as exceptions, which RunScreen catches and stores.
PageOutcome ScreenJobPage(const JobContext &c, const JobPage &page, size_t index) {
    const auto start = std::chrono::steady_clock::now();
    PageOutcome out;
    const ScreenOptions &o = c.o;
    const ScreeningMode &mode = c.mode;
    // The band mode screens an odd last pixel with a white neighbour, which
    // needs one column more.
    HalftoneSession session(c.store, mode, o.res.x, o.res.y, mode.bandPairs ? page.width + 1 : page.width,
                            &c.colour.Lut());
    PageSource source(page.info, o.intake, page.width, page.height);
    PendingFiles pending;
    // Reports the share of the page's rows done; RunScreen reports 1.0 itself afterwards, so a
    // page that failed also counts as finished.
    const auto rows = [&](uint32_t done) { c.progress.Report(index, static_cast<double>(done) / page.height); };
    FolderResult result;
    const double beforeFolder = SecondsSince(start);
    try {
        result = ScreenIntoFolder(c.store, mode, session, source, o.res.x, o.res.y, page.dir,
                                  FolderOutputs{o.planes, o.preview, o.previewDpi}, pending, rows);
    } catch (const LibraryError &e) {
        // rfind with position 0 tests for a prefix. An error from a Halftone call is thrown again
        // with the page's name in front, while others go on unchanged through the bare throw,
        // which keeps their type.
        if (e.Where().rfind("Halftone (", 0) != 0) throw;
        throw LibraryError(page.name + ": " + e.Where(), e.Status());
    }
    out.stream = result.stream;
    // Taken before the record is built, so writing run.json and the commit are not part of the
    // page's time.
    out.wallSeconds = SecondsSince(start);
    // The time before ScreenIntoFolder plus the set-up time it reports itself, so the two parts of
    // the preparation show as one figure.
    const double setUp = beforeFolder + result.setUpSeconds;
    out.coverage = result.coverage;
    out.figures = result.figures;
    out.overview = result.overview;

    Json j;
    j["tool"] = ToolJson(o.origin);
    j["commandLine"] = o.origin.commandLine;
    j["store"] = c.store.Dir().string();
    j["source"] = {{"file", page.info.file.string()}, {"page", page.info.page + 1}, {"pages", page.info.pages},
                   {"width", page.info.width}, {"height", page.info.height},
                   {"colourSpace", page.info.colourSpace}, {"bitsPerSample", page.info.bitsPerSample},
                   {"alpha", page.info.alpha}, {"profile", page.info.profile.empty() ? Json(nullptr) : Json(page.info.profile)}};
    j["intent"] = IntentName(o.intake.intent);
    if (o.intake.inputProfile) j["inputProfile"] = o.intake.inputProfile->string();
    j["mode"] = mode.title;
    j["resolution"] = {o.res.x, o.res.y};
    j["colour"] = c.colourRecord;
    j["warnings"] = c.warnings;
    j["dots"] = {page.width, page.height};
    j["printInches"] = {page.size.w, page.size.h};
    j["printSize"] = page.size.how;
    j["dotBits"] = mode.dotBits;
    j["halftoneSeconds"] = out.stream.halftoneSeconds;
    // The page's every step, from its library contexts to its figures; and
    // where the calls of Halftone begin and end within it.
    j["wallSeconds"] = out.wallSeconds;
    j["wallParts"] = {{"setUp", setUp}, {"stream", out.stream.wallSeconds}, {"finish", result.finishSeconds}};
    // The stream's times are shifted by the set-up time to put them on the page's clock. With a
    // set-up of 0.5 s, calls running from 0.1 to 2.0 s are recorded as 0.6 to 2.5 s.
    j["halftoneSpanSeconds"] = {setUp + out.stream.firstCallSeconds, setUp + out.stream.lastCallSeconds};
    j["cpuSeconds"] = {{"screening", out.stream.screenCpuSeconds},
                       {"reading", out.stream.readCpuSeconds},
                       {"writing", out.stream.sinkCpuSeconds.at(0)}};
    // The second sink's time is read only with a preview, because at() throws if there is no such
    // element.
    if (o.preview) j["cpuSeconds"]["preview"] = out.stream.sinkCpuSeconds.at(1);
    j["screeningWaitSeconds"] = {{"input", out.stream.waitInputSeconds}, {"output", out.stream.waitOutputSeconds}};
    j["halftoneCalls"] = out.stream.calls;
    Json cov;
    for (const auto &[sym, v] : out.coverage) cov[sym] = v;
    j["coverage"] = cov;
    if (out.figures) j["fidelity"] = FiguresToJson(*out.figures);
    j["preview"] = o.preview ? Json("preview.png") : Json(nullptr);
    if (o.preview) j["previewDpi"] = o.previewDpi;
    j["overview"] = result.overview ? Json(*result.overview) : Json(nullptr);
    j["planes"] = result.planeFiles;
    j["dotKey"] = DotKeyJson(static_cast<int>(mode.dotBits));
    j["halftoneNegotiation"] = StepsToJson(session.Steps());
    AddUnits(j);
    const fs::path runJson = pending.Add(page.dir / "run.json");
    const std::string text = Pretty(j);
    // Written to the path that Add returned, not to page.dir directly, and before Commit so that
    // the record is among the files committed.
    WriteFileBytes(runJson, Bytes(text.begin(), text.end()));
    pending.Commit();
    out.ok = true;
    return out;
}

}  // namespace

// Returns 0 when every page was screened and 1 when a page failed. Problems found before the
// threads start are thrown instead, so no page is screened at all.
int RunScreen(const ScreenOptions &o) {
    const ScreeningMode *mode = &ModeOption(o.mode);
    if (o.images.empty()) throw UsageError("no image to screen");
    CheckColourRanges(o.colour);
    CheckOutputFolder(o.out, o.force, o.store);
    if (o.intake.inputProfile) CheckProfile(*o.intake.inputProfile);

    // Every page of every picture first: a bad file stops the job before
    // anything is written.
    std::vector<PageInfo> infos;
    // An empty set stands for all pages, which is why ParsePageList refuses a list that comes out
    // empty.
    const std::set<int> chosen = o.pages.empty() ? std::set<int>{} : ParsePageList(o.pages);
    for (const auto &file : o.images) {
        const auto pages = ListPages(file);
        size_t kept = 0;
        for (const auto &p : pages)
            if (chosen.empty() || chosen.count(p.page + 1)) {
                infos.push_back(p);
                ++kept;
            }
        // A picture that has none of the wanted pages is an error, but a partial match is not:
        // "1,9" on a file of three pages takes page 1.
        if (!kept)
            throw UsageError(file.string() + ": none of pages " + o.pages + " (it has " +
                             std::to_string(pages.size()) + ")");
    }
    const std::vector<std::string> folders = FolderNames(infos);
    std::vector<JobPage> pages;
    for (size_t i = 0; i < infos.size(); ++i) {
        JobPage p;
        p.info = infos[i];
        p.name = DisplayName(infos[i]);
        // A job of one page writes straight into the output folder and a larger one gives each
        // page a folder inside it. The count is taken after the page list is applied, so one page
        // picked from a long file also goes straight in.
        p.dir = infos.size() == 1 ? o.out : o.out / folders[i];
        p.size = PrintSizeOf(p.info, SizeRequest{o.widthIn, o.heightIn, o.dpi, o.box, o.stretch}, o.res.x, o.res.y,
                             p.name);
        p.width = p.size.width;
        p.height = p.size.height;
        pages.push_back(std::move(p));
    }

    const ResourceStore store = OpenCommandStore(o.store);
    ColourOptions options = o.colour;
    CheckColourOptions(store, options, mode);
    const ColourNames names = ResolveColourNames(store, options, mode, o.res);
    // One session serves the whole job. It is const and lives in this function until the workers
    // are done.
    const ColourSession colour(store, ResolveColour(store, options, mode, o.res));
    const std::vector<std::string> warnings = ColourWarnings(store, options, mode, o.res, colour);
    Warn(warnings);
    const Json colourRecord = ColourRecordJson(names, colour);
    const std::string colourText = ColourRecordText(names, colour);
    // Comes after the checks, the page sizes and the colour negotiation, so an exception from any
    // of them is thrown before this call.
    PrepareOutputFolder(o.out, "screen", o.origin.version);
    const unsigned jobs = o.jobs ? o.jobs : DefaultJobs();
    JobProgress progress("screen mode " + mode->title, pages.size(), "pages", !o.quiet);
    // Sized in advance so that each worker assigns to its own element without a lock.
    std::vector<PageOutcome> outcomes(pages.size());
    const JobContext context{o, store, *mode, colour, colourRecord, warnings, progress};
    const auto start = std::chrono::steady_clock::now();
    RunOnFreshThreads(pages.size(), jobs, [&](size_t i) {
        try {
            // Nothing may leave the worker from here: each exception becomes the page's error text
            // and the remaining pages go on. Running out of memory is caught first because its own
            // message would not name the page.
            outcomes[i] = ScreenJobPage(context, pages[i], i);
        } catch (const std::bad_alloc &) {
            outcomes[i].error = pages[i].name + ": out of memory";
        } catch (const std::exception &e) {
            outcomes[i].error = e.what();
        }
        progress.Report(i, 1.0);
    });
    progress.Finish();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    int failed = 0;
    // Adds up the time in Halftone over pages that ran at the same time, so with several workers
    // it can be larger than the wall time.
    double inside = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        const JobPage &p = pages[i];
        const PageOutcome &r = outcomes[i];
        // Failed pages are named on the error stream even when quiet is set, so this test comes
        // before the quiet one.
        if (!r.ok) {
            ++failed;
            std::cerr << "tintkern: " << r.error << "\n";
            continue;
        }
        inside += r.stream.halftoneSeconds;
        if (o.quiet) continue;
        std::cout << p.name << " -> " << p.dir.string() << ": mode " << mode->title << " at " << o.res.x << "x"
                  << o.res.y << ", " << p.width << " x " << p.height << " dots (" << Fixed(p.size.w, 2) << " x "
                  << Fixed(p.size.h, 2) << " in, " << p.size.how << "), Halftone " << Fixed(r.stream.halftoneSeconds, 2)
                  << " s, wall " << Fixed(r.wallSeconds, 2) << " s\n  colour: " << colourText << "\n  coverage:";
        for (const auto &[sym, v] : r.coverage) std::cout << " " << sym << " " << Fixed(100 * v, 1) << "%";
        std::cout << "\n";
        if (const auto &f = r.figures)
            std::cout << "  fidelity: dE00 mean " << Fixed(f->meanDeltaE, 2) << ", 95th percentile "
                      << Fixed(f->p95DeltaE, 2) << (f->againstLightness ? " (against the image's L*)" : "")
                      << " over 0.15 mm; darkest neutral L* "
                      << (f->darkestNeutralL ? Fixed(*f->darkestNeutralL, 1) : std::string("-")) << "\n";
        if (o.preview)
            std::cout << "  simulated print: " << (p.dir / "preview.png").string()
                      << (r.overview ? ", overview: " + (p.dir / *r.overview).string() : std::string()) << "\n";
    }
    // Only the pages that succeeded count towards the rate: 8 out of 10 in 30 s give 16 pages a
    // minute. The lower bound on wall avoids a division by zero, and the worker count shown is
    // never more than the number of pages.
    if (!o.quiet && pages.size() > 1)
        std::cout << pages.size() - failed << " of " << pages.size() << " pages in " << Fixed(wall, 2) << " s on "
                  << std::min<size_t>(jobs, pages.size()) << " worker thread(s) ("
                  << Fixed(60.0 * (pages.size() - failed) / std::max(wall, 1e-9), 1) << " pages/min); Halftone "
                  << Fixed(inside, 2) << " s over all pages\n";
    return failed ? 1 : 0;
}

}  // namespace tktool
