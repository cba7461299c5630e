// The tool's commands, independent of the command-line parser.  Each returns
// the process exit status; errors are thrown with messages that name the file
// and the library status.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host.h"

namespace tktool {

// A request the tool cannot carry out as asked (unknown name, bad size).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Colour choices by name (resolved through the store's manifest) plus the
// user's adjustments and raw key overrides.
struct ColourOptions {
    std::string media, quality, style, flavour;
    int32_t brightness = 0, contrast = 0, saturation = 0;
    int32_t redOffset = 0, greenOffset = 0, blueOffset = 0;
    int32_t gamma = 0;
    bool calibrate = false;
    std::optional<int64_t> key3, key4, key5, key6, key8, key9, tableSelect, mode, greyStyle, pixelLayout,
        limitSelect, greyLimit;
};

struct Resolution {
    uint32_t x = 720, y = 720;
};
Resolution ParseResolution(const std::string &text);  // "1440x720"

// Builds the ColourSettings a host passes for a screening mode: monochrome
// modes ask for the black-only grey line, the one-bit monochrome mode for a
// table with a dot weight.  Without a quality asked for, a store that names
// the resolution pair of each quality gets the quality nearest to `res`.
ColourSettings ResolveColour(const ResourceStore &store, const ColourOptions &o, const ScreeningMode *mode,
                             std::optional<Resolution> res = std::nullopt);

// The quality a store names for a print resolution pair: the one whose pair
// lays the nearest amount of ink on a square inch.
std::optional<std::string> QualityForResolution(const ResourceStore &store, const Resolution &res);

struct DemoOptions {
    std::filesystem::path out = "demo-out";
    std::optional<std::filesystem::path> store;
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
    std::filesystem::path store = "tintkern-store";
    std::optional<std::filesystem::path> out;  // JSON file; standard output otherwise
    std::optional<std::filesystem::path> slices;
    bool table = true;
    bool mono = false;
    ColourOptions colour;
};
int RunLut(const LutOptions &o);

struct ChartOptions {
    std::filesystem::path out = "chart-out";
    std::filesystem::path store = "tintkern-store";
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
    std::filesystem::path store = "tintkern-store";
    std::string mode = "7";
    Resolution res;
    ColourOptions colour;
};
// Prints a grid of RGB patches in one mode and writes an ICC output profile
// of the printer as the tool drives it.
int RunResourcesIcc(const IccOptions &o);

int RunResourcesBuild(const std::filesystem::path &dir);

struct InspectOptions {
    std::filesystem::path file;
    std::optional<std::string> kind;
    bool brief = false;
};
int RunResourcesInspect(const InspectOptions &o);

// Opens the store at `dir`, building the sample store there first when it is
// missing and `buildIfMissing` is set.
ResourceStore OpenStore(const std::filesystem::path &dir, bool buildIfMissing);

}  // namespace tktool
