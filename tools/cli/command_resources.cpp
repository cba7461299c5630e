/*
 * Holds three commands on resources: one writes the sample store, one decodes a single resource
 * file to JSON, and one makes an ICC printer profile. The profile is made by screening a page of
 * colour patches, measuring the simulated print of each patch and handing the Lab values to
 * PrinterProfile.
 */
#include "commands.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>

#include "chart.h"
#include "colour_rules.h"
#include "command_support.h"
#include "gamut_map.h"
#include "preview.h"
#include "sample_store.h"
#include "screen.h"

namespace tktool {

namespace fs = std::filesystem;

int RunResourcesBuild(const fs::path &dir) {
    const BuiltStore built = BuildSampleStore();
    WriteStore(built, dir);
    size_t bytes = 0;
    for (const auto &r : built.resources) bytes += r.bytes.size();
    std::cout << "wrote " << built.resources.size() << " resources (" << bytes << " bytes) and " << kManifestName
              << " to " << dir.string() << "\n";
    return 0;
}

// Settles the kind from the first source that gives one: the option, the manifest beside the file,
// the fixed identifiers, then a guess from the bytes. If none does, it throws and asks for --kind.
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
    // At most nine digits, so the largest value, 999999999, fits the int that std::stoi returns.
    const bool numbered = !stem.empty() && stem.size() < 10 && std::all_of(stem.begin(), stem.end(), ::isdigit);
    if (!kind && numbered && ResourceStore::Exists(dir)) {
        try {
            // A StoreError here is not fatal: kind stays unset and the next source is tried.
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

int RunResourcesIcc(const IccOptions &o) {
    const ScreeningMode *mode = &ModeOption(o.mode);
    if (mode->colourMode == 0) throw UsageError("a profile is made of a colour mode (8-colour or 7)");
    CheckColourRanges(o.colour);
    const ResourceStore store = OpenCommandStore(o.store);
    ColourOptions options = o.colour;
    CheckColourOptions(store, options, mode);
    const ColourSettings settings = ResolveColour(store, options, mode, o.res);
    const ColourSession colour(store, settings);
    Warn(ColourWarnings(store, options, mode, o.res, colour));
    constexpr int kGrid = 9;
    Chart grid;
    grid.columns = 27;
    grid.patchIn = 0.1;
    // Red changes slowest and blue fastest. Patch 100 has levels 1, 2 and 1, which gives the
    // colour (32, 64, 32), and sits in column 19 of row 3. PrinterProfile receives the
    // measurements in this same order, so the order must not change on one side alone.
    for (int i = 0; i < kGrid * kGrid * kGrid; ++i) {
        auto level = [](int v) { return static_cast<uint8_t>(std::lround(255.0 * v / (kGrid - 1))); };
        grid.patches.push_back({std::to_string(i), ChartGroup::LowChroma,
                                {level(i / (kGrid * kGrid)), level(i / kGrid % kGrid), level(i % kGrid)},
                                static_cast<uint32_t>(i % grid.columns), static_cast<uint32_t>(i / grid.columns)});
    }
    // Rounds up so that a part-filled last row would count. The 729 patches fill exactly 27 rows
    // of 27.
    grid.rows = (kGrid * kGrid * kGrid + grid.columns - 1) / grid.columns;
    const RgbImage page = RenderChart(grid, o.res.x, o.res.y);
    HalftoneSession session(store, *mode, o.res.x, o.res.y, MaxPixelsFor(*mode, page.width), &colour.Lut());
    const ScreenResult result = ScreenPage(session, *mode, page);
    const auto inks = InksForMode(store, *mode);
    std::vector<Lab> printed;
    // Walks the patches by index, so printed[i] belongs to grid.patches[i].
    for (size_t i = 0; i < grid.patches.size(); ++i) {
        const CellRect c = ChartPatchCells(grid, i, o.res.x, o.res.y);
        printed.push_back(LinearToLab(MeanLight(result.planes, inks, o.res.x, o.res.y, c.x0, c.y0, c.x1, c.y1)));
    }
    const std::string description = store.Manifest().value("printer", std::string("Tintkern printer")) + ", mode " +
                                    mode->title + " at " + std::to_string(o.res.x) + " x " + std::to_string(o.res.y) +
                                    " dpi";
    if (o.version != 2 && o.version != 4) throw UsageError("--icc-version is 2 or 4");
    ProfileOptions profile;
    profile.version = o.version;
    std::optional<Separation> model;
    // The printer model is optional in the manifest. Without it no mapper is made and
    // profile.perceptual is left unset.
    if (const auto record = store.Manifest().find("printerModel"); record != store.Manifest().end())
        model = PrinterModelFromJson(*record);
    std::optional<GamutMapper> mapper;
    if (model) {
        mapper.emplace(*model);
        // The lambda refers to mapper by reference, so mapper must outlive the call to
        // PrinterProfile below.
        profile.perceptual = [&](const Lab &lab, double sourceBlackL) { return mapper->Map(lab, sourceBlackL); };
    }
    const auto bytes = PrinterProfile(kGrid, printed, description, profile);
    WriteFileBytes(o.out, Bytes(bytes.begin(), bytes.end()));
    std::cout << "wrote " << o.out.string() << " (" << bytes.size() << " bytes, ICC version " << o.version
              << "): " << description << "\n";
    return 0;
}

}  // namespace tktool
