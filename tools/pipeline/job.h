// `tintkern screen`: a job of pictures, every page of each, screened in
// parallel, each page on a worker thread of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "input.h"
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
};

struct FolderResult {
    StreamedPage stream;
    // Wall time before the stream (output files opened, the preview set up)
    // and after it (files completed, the preview's last rows, the figures).
    double setUpSeconds = 0, finishSeconds = 0;
    std::vector<std::string> planeFiles;
    std::vector<std::pair<std::string, double>> coverage;  // ink symbol, share of paper; plane order
    std::optional<PrintFigures> figures;                   // with the preview only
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

struct ScreenOptions {
    std::vector<std::filesystem::path> images;
    std::filesystem::path out = "screen-out";
    std::filesystem::path store = "tintkern-store";
    std::string mode = "7";
    Resolution res;
    std::optional<double> widthIn, heightIn, dpi;
    double previewDpi = 180;
    bool preview = true;
    PlaneFormat planes = PlaneFormat::Png;
    ColourIntake intake;
    unsigned jobs = 0;  // 0: one per core
    bool quiet = false;
    ColourOptions colour;
};
int RunScreen(const ScreenOptions &o);

// The worker threads of a job: one per core.
unsigned DefaultJobs();

// Runs task(0) to task(count - 1), at most `jobs` at a time, each on a thread
// started for it alone: the band mode's generator lives per thread, so every
// task starts from the same generator state whatever ran before it or beside
// it.  `task` must not throw.
void RunOnFreshThreads(size_t count, unsigned jobs, const std::function<void(size_t)> &task);

}  // namespace tktool
