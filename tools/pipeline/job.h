// A page screened into a folder (dot planes, preview, figures, written as the
// rows come), and the worker threads that screen the pages of a job in
// parallel, each page on a thread of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "input.h"
#include "json.h"
#include "measure.h"
#include "output.h"
#include "page_stream.h"

namespace tktool {

enum class PlaneFormat { None, Png, Tiff };

// What a streamed page writes into its folder besides its report.
struct FolderOutputs {
    PlaneFormat planes = PlaneFormat::Png;
    bool preview = true;
    double previewDpi = 180;
    bool overview = true;  // with the preview only
};

struct FolderResult {
    StreamedPage stream;
    // Wall time before the stream (output files opened, the preview set up)
    // and after it (files completed, the preview's last rows, the figures).
    double setUpSeconds = 0, finishSeconds = 0;
    std::vector<std::string> planeFiles;
    std::vector<std::pair<std::string, double>> coverage;  // ink symbol, share of paper; plane order
    std::optional<PrintFigures> figures;                   // with the preview only
    std::optional<std::string> overview;                   // its file name, when written
};

// Screens the page `source` gives through `session` (negotiated for `mode`
// at xdpi x ydpi) in bands, writing the dot planes and the preview into
// `dir` as the rows come, under pending names that the caller commits with
// its report, and measuring the print against the page on the way.  `extra`
// sees every row of dots as well, on the writing thread.
FolderResult ScreenIntoFolder(const ResourceStore &store, const ScreeningMode &mode, const HalftoneSession &session,
                              RowSource &source, uint32_t xdpi, uint32_t ydpi, const std::filesystem::path &dir,
                              const FolderOutputs &outputs, PendingFiles &pending, const RowProgress &progress = {},
                              const DotRowSink &extra = {});

// The figures of a simulated print as a page's report gives them.
Json FiguresToJson(const PrintFigures &figures);

double SecondsSince(std::chrono::steady_clock::time_point t);

// What a page screened into memory gives back: its dots, laid out as the
// library writes them (plane p of a row at p x planeStride), the ink
// coverage by ink symbol in plane order, and with the preview the simulated
// print (8-bit sRGB) and the print measured against the page.
struct MemoryOutputs {
    bool preview = true;
    double previewDpi = 180;
};
struct MemoryResult {
    StreamedPage stream;
    DotPlanes planes;
    std::vector<std::pair<std::string, double>> coverage;
    std::optional<PrintFigures> figures;
    RgbImage preview;
};

// ScreenIntoFolder with the dots and the preview kept in memory: the same
// stream, so the same dots and figures for the same page.
MemoryResult ScreenIntoMemory(const ResourceStore &store, const ScreeningMode &mode, const HalftoneSession &session,
                              RowSource &source, uint32_t xdpi, uint32_t ydpi, const MemoryOutputs &outputs,
                              const RowProgress &progress = {});

// The worker threads of a job: one per core.
unsigned DefaultJobs();

// Runs task(0) to task(count - 1), at most `jobs` at a time, each on a thread
// started for it alone: the band mode's generator lives per thread, so every
// task starts from the same generator state whatever ran before it or beside
// it.  `task` must not throw.
void RunOnFreshThreads(size_t count, unsigned jobs, const std::function<void(size_t)> &task);

}  // namespace tktool
