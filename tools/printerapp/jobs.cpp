// A job's pages: the raster callbacks hand each line to the page stream as
// it arrives; the PDF filter reads the document through the image path.
// Each page is screened on a thread of its own, so that every page starts
// from the same generator state, as a page of `tintkern screen` does.
#include <cups/raster.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "job.h"
#include "output.h"
#include "printer_app.h"
#include "pushed_rows.h"
#include "resources.h"
#include "sample_store.h"

namespace tkprinter {

namespace fs = std::filesystem;
using namespace tktool;

namespace {

// Checked against the 64-bit product of width and height, so large sides cannot wrap: a square
// page of 46340 dots a side passes, one of 46341 does not.
constexpr uint64_t kMaxDots = uint64_t{1} << 31;
constexpr double kPreviewDpi = 180;

// How a page of a job came and how large it prints.
struct PageOrigin {
    std::string format;  // "image/pwg-raster", "application/pdf", ...
    int page = 0;        // from 1
    // The size in dots at `res` that the page is screened at: the header's own for a raster,
    // worked out from the page's size for a document.
    uint32_t width = 0, height = 0;
    Resolution res;
    Json source;  // what the page was made from
};

struct PageOutcome {
    bool ok = false;
    bool stopped = false;  // the job was cancelled or its data ended early
    std::string error;
};

// Screens one page into `dir` and writes its figures; run on a thread of its
// own.
PageOutcome ScreenPage(const App &app, const JobSettings &s, RowSource &source, const PageOrigin &origin,
                       const fs::path &dir) {
    // Runs as the body of a thread, where an escaping exception would end the process, so standard
    // exceptions become the outcome's error text instead.
    PageOutcome out;
    try {
        const auto start = std::chrono::steady_clock::now();
        const ScreeningMode &mode = *s.mode;
        // Declared before the halftone session, which is handed a pointer to its table, so that it
        // is destroyed after it.
        const ColourSession colour(app.store, ResolveColour(app.store, s.colour, &mode, origin.res));
        // The band mode screens an odd last pixel with a white neighbour.
        HalftoneSession session(app.store, mode, origin.res.x, origin.res.y,
                                mode.bandPairs ? origin.width + 1 : origin.width, &colour.Lut());
        // Holds the page's files under pending names until Commit. An exception on the way
        // destroys it before the handlers below run, which leaves the folder empty for the removal
        // at the end.
        PendingFiles pending;
        const FolderResult r = ScreenIntoFolder(app.store, mode, session, source, origin.res.x, origin.res.y, dir,
                                                FolderOutputs{PlaneFormat::Tiff, true, kPreviewDpi}, pending);
        Json j;
        j["source"] = origin.source;
        j["job"] = {{"colourMode", s.colourMode}, {"quality", s.quality},       {"media", s.media},
                    {"mediaType", s.mediaType},   {"contentOptimize", s.content}, {"renderingIntent", s.intentName}};
        j["intent"] = IntentName(s.intent);
        j["mode"] = mode.title;
        j["resolution"] = {origin.res.x, origin.res.y};
        j["dots"] = {origin.width, origin.height};
        j["printInches"] = {static_cast<double>(origin.width) / origin.res.x,
                            static_cast<double>(origin.height) / origin.res.y};
        j["dotBits"] = mode.dotBits;
        j["halftoneSeconds"] = r.stream.halftoneSeconds;
        j["wallSeconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        j["halftoneCalls"] = r.stream.calls;
        Json cov;
        for (const auto &[sym, v] : r.coverage) cov[sym] = v;
        j["coverage"] = cov;
        if (r.figures) j["fidelity"] = FiguresToJson(*r.figures);
        j["preview"] = "preview.png";
        j["planes"] = r.planeFiles;
        j["halftoneNegotiation"] = StepsToJson(session.Steps());
        const std::string text = Pretty(j);
        // The record joins the same pending set as the planes and the preview, so that one Commit
        // covers them together.
        WriteFileBytes(pending.Add(dir / "run.json"), Bytes(text.begin(), text.end()));
        pending.Commit();
        out.ok = true;
    } catch (const PageStopped &e) {
        // Kept apart from other failures because ReportFailedPage gives a stopped page a different
        // job reason. Handlers are tried in order, so the specific ones stand before
        // std::exception.
        out.stopped = true;
        out.error = e.what();
    } catch (const std::bad_alloc &) {
        out.error = "out of memory";
    } catch (const std::exception &e) {
        out.error = e.what();
    }
    if (!out.ok) {
        // Nothing of the page stays: its files went with their pending names.
        std::error_code ec;
        // Removes the folder only if it is empty; the error code keeps a refusal from throwing.
        fs::remove(dir, ec);
    }
    return out;
}

fs::path PageDir(const JobSettings &s, int page) { return s.outDir / ("page-" + std::to_string(page)); }

// The message may hold percent signs, from a file name for instance, so it is passed as an
// argument to "%s" and never as the format itself.
void FailJob(pappl_job_t *job, pappl_jreason_t reason, const std::string &message) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
    papplJobSetMessage(job, "%s", message.c_str());
    papplJobSetReasons(job, reason, PAPPL_JREASON_NONE);
}

// An error about the spooled file, told without the spool's path.
std::string AboutDocument(std::string message, const fs::path &file) {
    const std::string path = file.string();
    // Replaces every occurrence. An empty path would be found at position 0 of any text, and
    // without the test for it the loop would not end.
    for (size_t at; !path.empty() && (at = message.find(path)) != std::string::npos;)
        message.replace(at, path.size(), "the document");
    return message;
}

// An empty text means that the job goes on; anything else is the reason to stop.
std::string CancelledReason(pappl_job_t *job) { return papplJobIsCanceled(job) ? "the job was cancelled" : ""; }

// What the device receives at the end of a job: where its pages are, or
// why there are none.
void WriteJobSummary(pappl_device_t *device, const JobSettings &s, int pages, const std::string &error = "") {
    Json j;
    j["folder"] = s.outDir.string();
    j["pages"] = pages;
    // The mode may be null, and its title is then written as empty. The "error" key appears only
    // for a job that failed, so its absence marks success.
    j["mode"] = s.mode ? s.mode->title : "";
    if (!error.empty()) j["error"] = error;
    const std::string text = Pretty(j) + "\n";
    papplDeviceWrite(device, text.data(), text.size());
}

// ---- raster jobs -------------------------------------------------------------------

// How a raster's line becomes sRGB bytes.
enum class LineKind { Rgb, Grey, Black, White1, Black1 };

// Settles both the meaning and the packing of a line, since ToRgb trusts the kind without looking
// at the header again. A combination not listed gives nullopt, which StartRasterPage turns into a
// refusal of the job.
std::optional<LineKind> LineKindOf(const cups_page_header2_t &h) {
    const auto space = h.cupsColorSpace;
    if ((space == CUPS_CSPACE_SRGB || space == CUPS_CSPACE_RGB) && h.cupsBitsPerPixel == 24) return LineKind::Rgb;
    if ((space == CUPS_CSPACE_SW || space == CUPS_CSPACE_W) && h.cupsBitsPerPixel == 8) return LineKind::Grey;
    if (space == CUPS_CSPACE_K && h.cupsBitsPerPixel == 8) return LineKind::Black;
    if ((space == CUPS_CSPACE_SW || space == CUPS_CSPACE_W) && h.cupsBitsPerPixel == 1) return LineKind::White1;
    if (space == CUPS_CSPACE_K && h.cupsBitsPerPixel == 1) return LineKind::Black1;
    return std::nullopt;
}

// Writes 3 * width bytes to `rgb`. The offsets are computed as size_t because 3 * x in 32 bits
// would wrap from x = 1431655766 on, and kMaxDots allows a single row wider than that.
void ToRgb(LineKind kind, const unsigned char *line, uint32_t width, uint8_t *rgb) {
    for (uint32_t x = 0; x < width; ++x) {
        uint8_t v = 0;
        switch (kind) {
        case LineKind::Rgb:
            std::copy(line + 3 * size_t{x}, line + 3 * size_t{x} + 3, rgb + 3 * size_t{x});
            // Goes to the next pixel directly; leaving the switch with break would overwrite the
            // copied colour with the grey value 0.
            continue;
        case LineKind::Grey: v = line[x]; break;
        // K counts ink where W counts light, so the value is turned round: 0 becomes 255 (paper),
        // 200 becomes 55.
        case LineKind::Black: v = static_cast<uint8_t>(255 - line[x]); break;
        // Pixels are packed from the high bit down: x = 10 is in byte 1, shifted right by 5. A set
        // bit is white here and black in the next case.
        case LineKind::White1: v = (line[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0; break;
        case LineKind::Black1: v = (line[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255; break;
        }
        rgb[3 * size_t{x}] = rgb[3 * size_t{x} + 1] = rgb[3 * size_t{x} + 2] = v;
    }
}

// A page on its way: the rows PAPPL hands over and the thread screening them.
struct RasterPage {
    LineKind kind = LineKind::Rgb;
    // The meeting point of two threads: the PAPPL callbacks push rows, the worker screens them.
    std::unique_ptr<PushedRows> rows;
    std::vector<uint8_t> rgb;
    // Written by the worker, so it may be read only after the join in FinishPage.
    PageOutcome outcome;
    std::thread worker;
};

struct RasterJob {
    const App *app = nullptr;
    JobSettings settings;
    std::unique_ptr<RasterPage> page;
    // Counts pages that came out; the page on its way is therefore pagesDone + 1.
    int pagesDone = 0;
    // Once set it stays set: no further page starts, and EndRasterJob reports failure.
    bool failed = false;

    // Ends the page on its way: `why` is the reason if it is short of rows.
    PageOutcome FinishPage(const std::string &why) {
        // The order matters: End tells the worker that no more rows come, since a join before it
        // could wait forever; the outcome is read after the join, and only then is the page
        // destroyed. With no page the result is a plain "not ok", so callers that use it check for
        // a page first.
        if (!page) return {};
        page->rows->End(why);
        if (page->worker.joinable()) page->worker.join();
        PageOutcome out = page->outcome;
        page.reset();
        return out;
    }
    ~RasterJob() {
        FinishPage("the job ended");
        // The job's folder goes when no page came out.
        std::error_code ec;
        // A folder that still holds pages is not empty, so this leaves it in place. The path is
        // empty when the settings were never made.
        if (!settings.outDir.empty()) fs::remove(settings.outDir, ec);
    }
};

// The driver data is a local copy, but `extension` points to the App itself, so the reference
// outlives this call. The cast relies on that pointer being an App.
const App &AppOf(pappl_job_t *job) {
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(papplJobGetPrinter(job), &data);
    return *static_cast<const App *>(data.extension);
}

RasterJob *RasterJobOf(pappl_job_t *job) { return static_cast<RasterJob *>(papplJobGetData(job)); }

bool StartRasterJob(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *) {
    auto state = std::make_unique<RasterJob>();
    state->app = &AppOf(job);
    try {
        const Resolution res{static_cast<uint32_t>(options->header.HWResolution[0]),
                             static_cast<uint32_t>(options->header.HWResolution[1])};
        // A header without a full resolution passes none, which leaves the choice to SettingsOf.
        state->settings = SettingsOf(*state->app, job, options, res.x && res.y ? std::optional(res) : std::nullopt);
    } catch (const std::exception &e) {
        FailJob(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, e.what());
        return false;
    }
    // From here the job's data pointer owns the state, until EndRasterJob takes it back. On the
    // failure path above nothing is set, and the later callbacks test for that null.
    papplJobSetData(job, state.release());
    return true;
}

bool StartRasterPage(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *, unsigned) {
    RasterJob *state = RasterJobOf(job);
    if (!state || state->failed) return false;
    const cups_page_header2_t &h = options->header;
    const auto kind = LineKindOf(h);
    std::string problem;
    if (!kind)
        problem = "raster of colour space " + std::to_string(h.cupsColorSpace) + " at " +
                  std::to_string(h.cupsBitsPerPixel) + " bits a pixel is not supported (sRGB or sGray, 8 bits)";
    else if (!h.cupsWidth || !h.cupsHeight || !h.HWResolution[0] || !h.HWResolution[1] ||
             uint64_t{h.cupsWidth} * h.cupsHeight > kMaxDots)
        problem = "raster page of " + std::to_string(h.cupsWidth) + " x " + std::to_string(h.cupsHeight) +
                  " pixels at " + std::to_string(h.HWResolution[0]) + " x " + std::to_string(h.HWResolution[1]) +
                  " dpi cannot be printed";
    // Both refusals come before the row buffers are allocated and the thread is started, so there
    // is nothing to undo.
    if (!problem.empty()) {
        state->failed = true;
        FailJob(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, problem);
        return false;
    }
    PageOrigin origin;
    origin.format = papplJobGetFormat(job) ? papplJobGetFormat(job) : "image/pwg-raster";
    origin.page = state->pagesDone + 1;
    origin.width = h.cupsWidth;
    origin.height = h.cupsHeight;
    origin.res = {h.HWResolution[0], h.HWResolution[1]};
    origin.source = {{"format", origin.format}, {"page", origin.page},           {"width", h.cupsWidth},
                     {"height", h.cupsHeight}, {"bitsPerPixel", h.cupsBitsPerPixel}, {"colourSpace", h.cupsColorSpace}};
    if (origin.res.x != state->settings.res.x || origin.res.y != state->settings.res.y)
        state->settings = SettingsOf(*state->app, job, options, origin.res);

    auto p = std::make_unique<RasterPage>();
    p->kind = *kind;
    p->rows = std::make_unique<PushedRows>(origin.width, origin.height);
    p->rgb.resize(size_t{origin.width} * 3);
    // The worker keeps this plain pointer. Moving the unique_ptr into the state below does not
    // move the page itself, so the address stays good until FinishPage has joined the thread.
    RasterPage *raw = p.get();
    const App &app = *state->app;
    // The worker gets a copy, because the state's settings may be replaced when a later page has
    // another resolution.
    const JobSettings settings = state->settings;
    p->worker = std::thread([raw, &app, settings, origin] {
        raw->outcome = ScreenPage(app, settings, *raw->rows, origin, PageDir(settings, origin.page));
        // Whatever happened, the producer is not kept waiting.
        raw->rows->Abandon();
    });
    state->page = std::move(p);
    return true;
}

bool WriteRasterLine(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *, unsigned,
                     const unsigned char *line) {
    RasterJob *state = RasterJobOf(job);
    if (!state || !state->page) return false;
    RasterPage &p = *state->page;
    // Ending the rows lets the worker finish; the page stays in the state, to be joined when the
    // page or the job ends.
    if (papplJobIsCanceled(job)) {
        p.rows->End("the job was cancelled");
        return false;
    }
    // The buffer was sized from the width in the page's header at its start, so the header must
    // still give that width here.
    ToRgb(p.kind, line, options->header.cupsWidth, p.rgb.data());
    return p.rows->Push(p.rgb.data());
}

// Reports a page that did not come out; false for PAPPL.
bool ReportFailedPage(pappl_job_t *job, RasterJob &state, const PageOutcome &o) {
    // Set before the test for cancelling, so that a cancelled job starts no further page either,
    // though it is not reported as an error.
    state.failed = true;
    if (papplJobIsCanceled(job)) return false;
    FailJob(job, o.stopped ? PAPPL_JREASON_DOCUMENT_FORMAT_ERROR : PAPPL_JREASON_ABORTED_BY_SYSTEM,
            "page " + std::to_string(state.pagesDone + 1) + ": " + o.error);
    return false;
}

bool EndRasterPage(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *, unsigned) {
    RasterJob *state = RasterJobOf(job);
    if (!state || !state->page) return false;
    // Read before FinishPage, which destroys the rows. The reason is made for each page but
    // matters only to one short of rows.
    const uint32_t pushed = state->page->rows->RowsPushed(), height = state->page->rows->Height();
    const std::string why = "the raster data ended after row " + std::to_string(pushed) + " of " +
                            std::to_string(height);
    const PageOutcome o = state->FinishPage(why);
    if (!o.ok) return ReportFailedPage(job, *state, o);
    ++state->pagesDone;
    return true;
}

bool EndRasterJob(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *device) {
    // Takes the state back from the job and clears the job's pointer, so nothing can reach it once
    // it is freed on return. Its destructor then removes the folder if that is empty.
    std::unique_ptr<RasterJob> state(RasterJobOf(job));
    papplJobSetData(job, nullptr);
    if (!state) return false;
    bool ok = !state->failed;
    // A page is still here when its end callback did not finish it; its worker must be joined
    // before the summary is written.
    if (state->page) {
        const PageOutcome o = state->FinishPage("the raster data ended before the page did");
        if (!o.ok) ok = ReportFailedPage(job, *state, o);
    }
    // Where a page failed this is usually the text FailJob set. Cancelling takes precedence over
    // it, and "failed" stands in when there is none.
    const char *message = papplJobGetMessage(job);
    WriteJobSummary(device, state->settings, state->pagesDone,
                    ok ? "" : papplJobIsCanceled(job) ? "cancelled" : message ? message : "failed");
    return ok;
}

}  // namespace

// ---- documents ----------------------------------------------------------------------

bool PrintDocument(pappl_job_t *job, pappl_device_t *device, void *) {
    // Pages are read and screened one after another, and the first that fails ends the job; pages
    // already done keep their folders.
    const App &app = AppOf(job);
    const fs::path file = papplJobGetFilename(job);
    std::vector<PageInfo> pages;
    try {
        // Listed before the print options are made, because those need the number of pages.
        pages = ListPages(file);
    } catch (const std::exception &e) {
        FailJob(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, AboutDocument(e.what(), file));
        return false;
    }
    pappl_pr_options_t *options = papplJobCreatePrintOptions(job, static_cast<unsigned>(pages.size()), true);
    JobSettings s;
    try {
        s = SettingsOf(app, job, options);
    } catch (const std::exception &e) {
        papplJobDeletePrintOptions(options);
        FailJob(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, e.what());
        return false;
    }
    // With 10 pages, a request for 3 to 99 prints 3 to 10, 8 impressions. A range starting at 12
    // leaves last below first: the loop does not run, and the test below keeps the unsigned
    // difference from wrapping. Both ends are copied out before the options are deleted.
    const unsigned first = std::max(1u, options->first_page);
    const unsigned last = std::min<unsigned>(static_cast<unsigned>(pages.size()), options->last_page);
    papplJobDeletePrintOptions(options);
    papplJobSetImpressions(job, static_cast<int>(last >= first ? last - first + 1 : 0));
    for (unsigned n = first; n <= last; ++n) {
        const PageInfo &info = pages[n - 1];
        PageOrigin origin;
        origin.format = papplJobGetFormat(job);
        origin.page = static_cast<int>(n);
        origin.res = s.res;
        // The page's own size, at the job's resolution.
        origin.width = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(info.width / *info.xdpi * s.res.x)));
        // A height of 842 at 72 to the inch becomes 7017 dots at 600 dpi. At least one dot is
        // kept, so a tiny page does not round to nothing.
        origin.height = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(info.height / *info.ydpi * s.res.y)));
        origin.source = {{"format", origin.format}, {"page", n}, {"pages", pages.size()},
                         {"pointsWide", info.width}, {"pointsHigh", info.height}};
        if (uint64_t{origin.width} * origin.height > kMaxDots) {
            FailJob(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR,
                    "page " + std::to_string(n) + " is too large at this resolution");
            return false;
        }
        PageOutcome o;
        // Joined in the same statement, so the captured references stay valid and `o` is complete
        // when it is read. The inner try is needed because the page source is built outside
        // ScreenPage's own handlers.
        std::thread([&] {
            try {
                PageSource read(info, ColourIntake{s.intent, std::nullopt}, origin.width, origin.height);
                StoppableRows source(read, [job] { return CancelledReason(job); });
                o = ScreenPage(app, s, source, origin, PageDir(s, origin.page));
            } catch (const std::exception &e) {
                o.error = e.what();
            }
        }).join();
        if (!o.ok) {
            std::error_code ec;
            fs::remove(s.outDir, ec);  // when no page came out
            // The pages done before this one: a job from page 3 that fails at page 5 reports 2.
            WriteJobSummary(device, s, static_cast<int>(n - first),
                            papplJobIsCanceled(job) ? "cancelled" : AboutDocument(o.error, file));
            if (papplJobIsCanceled(job)) return false;
            // An error that names the spooled file is taken as a fault of the document, any other
            // as one of the system. The test needs the raw text, as AboutDocument takes the path
            // out.
            FailJob(job, o.error.find(file.string()) != std::string::npos ? PAPPL_JREASON_DOCUMENT_FORMAT_ERROR
                                                                           : PAPPL_JREASON_ABORTED_BY_SYSTEM,
                    "page " + std::to_string(n) + ": " + AboutDocument(o.error, file));
            return false;
        }
        // PAPPL adds this number to the job's count, so each page passes 1 and not the running
        // total.
        papplJobSetImpressionsCompleted(job, 1);
    }
    WriteJobSummary(device, s, static_cast<int>(last >= first ? last - first + 1 : 0));
    return true;
}

// PAPPL calls these as start job, then start page, lines and end page for each page, then end job.
// They share one RasterJob through the job's data pointer, so they only work as a set.
void SetRasterCallbacks(pappl_pr_driver_data_t *data) {
    data->rstartjob_cb = StartRasterJob;
    data->rstartpage_cb = StartRasterPage;
    data->rwriteline_cb = WriteRasterLine;
    data->rendpage_cb = EndRasterPage;
    data->rendjob_cb = EndRasterJob;
}

}  // namespace tkprinter
