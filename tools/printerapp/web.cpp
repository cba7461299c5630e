// The web interface's page of printed jobs: each finished job's pages with
// their simulated print and figures, beside the job's name and state.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "printer_app.h"
#include "resources.h"

namespace tkprinter {

namespace fs = std::filesystem;
using namespace tktool;

namespace {

constexpr const char *kJobsPath = "/tintkern/jobs";
constexpr const char *kPreviewPath = "/tintkern/preview";
// The cap holds for each printer and is applied after sorting, so the oldest folders are the ones
// left off the page.
constexpr int kJobsShown = 25;

// Splits the options at each ampersand and each pair at its first equals sign. A pair without one
// is dropped, and a repeated key keeps its last value. Percent escapes stay as they came, which is
// enough for PreviewImage because it reads only numbers: "printer=1&job=12" gives printer "1" and
// job "12".
std::map<std::string, std::string> QueryOf(pappl_client_t *client) {
    std::map<std::string, std::string> q;
    // The options may be null, from which no std::string can be built; they then read as empty
    // text and the map stays empty.
    std::istringstream in(papplClientGetOptions(client) ? papplClientGetOptions(client) : "");
    std::string pair;
    while (std::getline(in, pair, '&'))
        if (const auto eq = pair.find('='); eq != std::string::npos) q[pair.substr(0, eq)] = pair.substr(eq + 1);
    return q;
}

// A positive number, or 0.
int NumberOf(const std::string &text) {
    // Nine digits at most keep std::stoi within a 32-bit int: 999999999 fits, ten digits may not.
    // A sign, space or letter gives 0, which callers take as "no number".
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), ::isdigit)) return 0;
    return std::stoi(text);
}

// Job folders of a printer, newest first: job id and folder.
std::vector<std::pair<int, fs::path>> JobFolders(pappl_printer_t *printer) {
    std::vector<std::pair<int, fs::path>> jobs;
    std::error_code ec;
    fs::path dir;
    try {
        dir = OutputFolderOf(printer);
    } catch (const std::exception &) {
        // Without an output folder the list is empty, and ShowPrinter then says that there is no
        // printed job.
        return jobs;
    }
    // The error_code overloads end the loop on a missing or unreadable folder, where the plain
    // ones would throw out of the page callback.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // "job-12" gives 12; "job-0", "job-12a" and plain files are passed over.
        if (name.rfind("job-", 0) == 0 && it->is_directory(ec))
            if (const int id = NumberOf(name.substr(4))) jobs.emplace_back(id, it->path());
    }
    // Ordered by number, since as text job-9 would come before job-10. This must precede the
    // resize, which keeps the front of the list.
    std::sort(jobs.begin(), jobs.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    if (jobs.size() > kJobsShown) jobs.resize(kJobsShown);
    return jobs;
}

// Pages of one job in ascending order, as number and folder. A folder without run.json is left
// out, since ShowPage takes its figures from that file.
std::vector<std::pair<int, fs::path>> PageFolders(const fs::path &job) {
    std::vector<std::pair<int, fs::path>> pages;
    std::error_code ec;
    for (fs::directory_iterator it(job, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("page-", 0) == 0 && fs::exists(it->path() / "run.json", ec))
            if (const int n = NumberOf(name.substr(5))) pages.emplace_back(n, it->path());
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

std::string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Length 0 makes PAPPL read up to the terminating NUL. Names, messages, paths and text from
// run.json go through here, so that a "<" or "&" in them shows as a character and does not become
// markup.
void Escaped(pappl_client_t *client, const std::string &text) { papplClientHTMLEscape(client, text.c_str(), 0); }

void ShowPage(pappl_client_t *client, int printerId, int jobId, int page, const fs::path &dir) {
    Json run;
    try {
        // Read and parsed before any HTML goes out, so a page whose run.json fails here is skipped
        // whole and leaves no open div behind.
        const Bytes bytes = ReadFileBytes(dir / "run.json");
        run = Json::parse(bytes.begin(), bytes.end());
    } catch (const std::exception &) {
        return;
    }
    // Link and image use the same address, which PreviewImage answers; the image is only scaled
    // down by its style. The three numbers are the keys that handler looks up.
    papplClientHTMLPrintf(client,
                          "<div style=\"display:inline-block;vertical-align:top;margin:0 1em 1em 0\">"
                          "<a href=\"%s?printer=%d&amp;job=%d&amp;page=%d\"><img src=\"%s?printer=%d&amp;job=%d&amp;"
                          "page=%d\" style=\"max-width:280px;max-height:280px;border:1px solid #ccc\" alt=\"page %d\"></a>"
                          "<br>Page %d: mode ",
                          kPreviewPath, printerId, jobId, page, kPreviewPath, printerId, jobId, page, page, page);
    Escaped(client, run.value("mode", std::string("?")));
    if (run.contains("resolution") && run["resolution"].size() == 2)
        papplClientHTMLPrintf(client, " at %dx%d dpi", run["resolution"][0].get<int>(), run["resolution"][1].get<int>());
    papplClientHTMLPuts(client, "<br>Coverage:");
    const Json coverage = run.contains("coverage") ? run["coverage"] : Json::object();
    // Shares are fractions of one: 0.123 is shown as 12.3%.
    for (const auto &[ink, share] : coverage.items()) {
        papplClientHTMLPuts(client, " ");
        Escaped(client, ink);
        papplClientHTMLPrintf(client, " %s%%", Fixed(100 * share.get<double>(), 1).c_str());
    }
    if (run.contains("fidelity")) {
        const Json &f = run["fidelity"];
        papplClientHTMLPrintf(client, "<br>&Delta;E00 mean %s, 95th percentile %s",
                              Fixed(f.value("deltaE00Mean", 0.0), 2).c_str(), Fixed(f.value("deltaE00P95", 0.0), 2).c_str());
    }
    papplClientHTMLPrintf(client, "<br>Halftone %s s</div>\n", Fixed(run.value("halftoneSeconds", 0.0), 2).c_str());
}

// Carries the client through the untyped data pointer of PAPPL's printer iteration.
struct ShowContext {
    pappl_client_t *client;
};

void ShowPrinter(pappl_printer_t *printer, void *data) {
    pappl_client_t *client = static_cast<ShowContext *>(data)->client;
    const int printerId = papplPrinterGetID(printer);
    papplClientHTMLPuts(client, "<h2>");
    Escaped(client, papplPrinterGetName(printer));
    papplClientHTMLPuts(client, "</h2>\n");
    const auto jobs = JobFolders(printer);
    if (jobs.empty()) papplClientHTMLPuts(client, "<p>No printed job yet.</p>\n");
    for (const auto &[id, dir] : jobs) {
        papplClientHTMLPrintf(client, "<h3>Job %d", id);
        // The list comes from the folders on disk, so PAPPL may no longer know a job. The heading
        // is then just its number, without name, state or message.
        if (pappl_job_t *job = papplPrinterFindJob(printer, id)) {
            papplClientHTMLPuts(client, ": ");
            Escaped(client, papplJobGetName(job) ? papplJobGetName(job) : "");
            papplClientHTMLPrintf(client, " (%s)", ippEnumString("job-state", static_cast<int>(papplJobGetState(job))));
            if (const char *message = papplJobGetMessage(job); message && *message) {
                papplClientHTMLPuts(client, " &mdash; ");
                Escaped(client, message);
            }
        }
        papplClientHTMLPuts(client, "</h3>\n<p>Folder ");
        Escaped(client, dir.string());
        papplClientHTMLPuts(client, "</p>\n");
        for (const auto &[n, pageDir] : PageFolders(dir)) ShowPage(client, printerId, id, n, pageDir);
    }
}

bool JobsPage(pappl_client_t *client, void *) {
    // The response header must go out before any HTML. Length 0 stands for a length not known in
    // advance, as the page is written piece by piece.
    if (!papplClientRespond(client, HTTP_STATUS_OK, nullptr, "text/html", 0, 0)) return false;
    papplClientHTMLHeader(client, "Printed jobs", 0);
    papplClientHTMLPuts(client, "<div class=\"content\"><div class=\"row\"><div class=\"col-12\">\n"
                                "<h1 class=\"title\">Printed jobs</h1>\n"
                                "<p>The simulated print and the figures of each page, newest job first; the "
                                "separations, the preview and run.json are in the job's folder.</p>\n");
    // May live on the stack, because the iteration calls ShowPrinter for the printers before it
    // returns.
    ShowContext context{client};
    papplSystemIteratePrinters(papplClientGetSystem(client), ShowPrinter, &context);
    papplClientHTMLPuts(client, "</div></div></div>\n");
    papplClientHTMLFooter(client);
    return true;
}

bool PreviewImage(pappl_client_t *client, void *) {
    auto q = QueryOf(client);
    // A missing key yields an empty string and so 0, which ends in the not-found answer below.
    const int printerId = NumberOf(q["printer"]), jobId = NumberOf(q["job"]), page = NumberOf(q["page"]);
    pappl_printer_t *printer =
        printerId ? papplSystemFindPrinter(papplClientGetSystem(client), nullptr, printerId, nullptr) : nullptr;
    Bytes png;
    if (printer && jobId && page) {
        try {
            // The path is put together from the parsed integers, not from the query text: job 12,
            // page 3 gives job-12/page-3/preview.png. The names must match what JobFolders and
            // PageFolders look for.
            png = ReadFileBytes(OutputFolderOf(printer) / ("job-" + std::to_string(jobId)) /
                                ("page-" + std::to_string(page)) / "preview.png");
        } catch (const std::exception &) {
            png.clear();
        }
    }
    // Covers an unknown printer, a bad number, an unreadable file and an empty one. An empty image
    // must not go on, since length 0 would announce an unknown length.
    if (png.empty()) return papplClientRespond(client, HTTP_STATUS_NOT_FOUND, nullptr, nullptr, 0, 0);
    if (!papplClientRespond(client, HTTP_STATUS_OK, nullptr, "image/png", 0, png.size())) return false;
    // A short write counts as failure, because the header has already promised the full size.
    return httpWrite2(papplClientGetHTTP(client), reinterpret_cast<const char *>(png.data()), png.size()) ==
           static_cast<ssize_t>(png.size());
}

}  // namespace

// Registers both handlers and the link to the job page. ShowPage builds its image addresses from
// kPreviewPath, so handler and page have to keep sharing that constant.
void AddJobPages(pappl_system_t *system, App &app) {
    papplSystemAddResourceCallback(system, kJobsPath, "text/html", JobsPage, &app);
    papplSystemAddResourceCallback(system, kPreviewPath, "image/png", PreviewImage, &app);
    papplSystemAddLink(system, "Printed jobs", kJobsPath, PAPPL_LOPTIONS_NAVIGATION | PAPPL_LOPTIONS_STATUS);
}

}  // namespace tkprinter
