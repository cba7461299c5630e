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

namespace tktool {

enum class PlaneFormat { None, Png, Tiff };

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
