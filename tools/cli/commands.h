// The tool's commands, independent of the command-line parser.  Each returns
// the process exit status; errors are thrown with messages that name the file
// and the library status.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "colour_choice.h"
#include "default_store.h"
#include "input.h"
#include "job.h"
#include "run_record.h"

namespace tktool {

struct DemoOptions {
    std::filesystem::path out = "demo-out";
    std::filesystem::path store = DefaultStoreDir();
    bool force = false;  // write into a folder that is not the tool's
    RunOrigin origin;
    double widthIn = 3.2, heightIn = 2.4;
    double previewDpi = 180;
    std::vector<std::string> modes;  // empty: all
    bool planes = true;
    bool strict = false;
    bool quiet = false;
    unsigned jobs = 0;  // runs screened at once; 0: one per core
};
int RunDemo(const DemoOptions &o);

struct LutOptions {
    std::filesystem::path store = DefaultStoreDir();
    std::optional<std::filesystem::path> out;  // JSON file; standard output otherwise
    std::optional<std::filesystem::path> slices;
    bool table = true;
    bool mono = false;
    ColourOptions colour;
};
int RunLut(const LutOptions &o);

struct ChartOptions {
    std::filesystem::path out = "chart-out";
    std::filesystem::path store = DefaultStoreDir();
    bool force = false;
    RunOrigin origin;
    std::string mode = "7";
    Resolution res;
    double previewDpi = 180;
    bool quiet = false;
    ColourOptions colour;
};
// Prints the reference chart in one mode and resolution pair and measures
// each patch: the figures on standard output and in chart.json.
int RunChart(const ChartOptions &o);

struct IccOptions {
    std::filesystem::path out;
    std::filesystem::path store = DefaultStoreDir();
    std::string mode = "7";
    Resolution res;
    ColourOptions colour;
    int version = 4;  // of the ICC profile: 2 or 4
};
// Prints a grid of RGB patches in one mode and writes an ICC output profile
// of the printer as the tool drives it; its perceptual tables map colours
// by the sample printer's gamut mapping where the store records its model.
int RunResourcesIcc(const IccOptions &o);

int RunResourcesBuild(const std::filesystem::path &dir);

struct InspectOptions {
    std::filesystem::path file;
    std::optional<std::string> kind;
    bool brief = false;
};
int RunResourcesInspect(const InspectOptions &o);

// `tintkern screen`: a job of pictures, every page of each, screened in
// parallel, each page on a worker thread of its own.
struct ScreenOptions {
    std::vector<std::filesystem::path> images;
    std::string pages;  // "1,3-5": those pages of each file; empty: all
    std::filesystem::path out = "screen-out";
    std::filesystem::path store = DefaultStoreDir();
    bool force = false;    // write into a folder that is not the tool's
    bool stretch = false;  // --size exactly, not the picture's shape inside it
    RunOrigin origin;
    std::string mode = "7";
    Resolution res;
    std::optional<double> widthIn, heightIn, dpi;  // --width, --height, --dpi
    std::optional<std::pair<double, double>> box;    // --size: the page fits inside
    double previewDpi = 180;
    bool preview = true;
    PlaneFormat planes = PlaneFormat::Png;
    ColourIntake intake;
    unsigned jobs = 0;  // 0: one per core
    bool quiet = false;
    ColourOptions colour;
};
int RunScreen(const ScreenOptions &o);

}  // namespace tktool
