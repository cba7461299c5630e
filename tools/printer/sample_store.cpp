// The sample store: a plausible seven-ink printer made entirely by this
// project's own code.  The screening resources come from a few model functions
// (the dot-size split, void-and-cluster matrices); the colour tables are
// profiled as a real printer's are: a target of ink patches is printed through
// the library with the store's own screening resources, measured with the
// simulated print, and the measurements inverted.  Everything is deterministic,
// so the store is the same on every run.
#include "sample_store.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <thread>

#include "blue_noise.h"
#include "colour_choice.h"
#include "preview.h"
#include "screen.h"
#include "separation.h"
#include "store.h"

namespace tktool {

namespace {

// ---- identifiers -------------------------------------------------------------

constexpr int32_t kDirectoryId = 100;
constexpr int32_t kSlotMapId = 980;
constexpr int32_t kReferenceCodesId = 990;
constexpr int32_t kPhotoGroup = 1000;
constexpr int32_t kPlainGroup = 2000;
constexpr int32_t kCalibrationDirectoryOffset = 900;
constexpr int32_t kCurvesOffset = 950;

constexpr int32_t kTableGcr = 1001;      // type 51
constexpr int32_t kTableGrey = 1002;     // type 50
constexpr int32_t kTablePlain = 1003;    // type 0
constexpr int32_t kTableCmyk = 1004;     // type 128
constexpr int32_t kTableWeight = 1005;   // one-bit black with dot weight
constexpr int32_t kTablePlainPaper = 2001;
constexpr int32_t kTablePlainWeight = 2005;

constexpr int32_t kIdListRows2 = 3000;   // modes 3 and 6
constexpr int32_t kIdListMono1 = 3100;   // mode 8, monochrome
constexpr int32_t kIdListColour1 = 3200; // mode 8, colour
constexpr int32_t kIdListBand = 3300;    // mode 7
constexpr int32_t kGridId = 4000;
constexpr int32_t kMatrixLarge = 5001;   // 256 x 256
constexpr int32_t kMatrixSmall = 5002;   // 64 x 64
constexpr int32_t kDotSplitId = 6001;    // 256 triples, modes 3 and 6
constexpr int32_t kDotTableId = 6002;    // 512 triples, mode 7

// Variant 2 of the screening header sends the two-bit monochrome modes to the
// identifier at offset 18; the band mode always reads offset 16.
constexpr int16_t kHeaderVariant = 2;

constexpr int kRgbGrid = 17;
constexpr int kCmykGrid = 9;
constexpr int kResampleGrid = 32;
constexpr int kCurveCount = 21;  // curves of code kind 1
constexpr int kInks = 7;

// Directory keys.  List 3 index 0 is never matched: a host's key3 of 0 means
// "defaults" (index 3).
const std::vector<std::string> kMedia = {"Any", "Plain", "Matte", "Photo", "Glossy", "Film"};
const std::vector<std::string> kQuality = {"Draft", "Normal", "Fine", "Super"};
const std::vector<std::string> kStyles = {"Standard", "Graphics", "Text", "Mono", "Corrected"};
constexpr int kStandard = 0, kMono = 3, kCorrected = 4;

struct Flavour {
    const char *name;
    int32_t key8;
};
constexpr Flavour kFlavours[] = {{"gcr", 0}, {"grey", 1}, {"plain", 2}, {"cmyk", 128}, {"weight", 8}};

// A class of print resolutions that lay about the same ink on a square inch
// (a dot's size follows the larger cell pitch, not the table value): its
// quality and the resolution pair its tables are profiled at.
struct ResolutionClass {
    int quality;  // index into kQuality
    uint32_t x, y;
    int32_t offset;  // added to the normal class's table identifiers
    bool oneBit;     // the one-bit monochrome mode screens there
};
// The first is the class the colour model is profiled at.  The others'
// colour tables are its tables, each ink's amount mapped to the amount that
// prints as strongly there; their grey lines are their own.
constexpr ResolutionClass kClasses[] = {{1, 720, 720, 0, true}, {2, 1440, 720, 100, true}, {3, 2880, 720, 200, false}};
constexpr const ResolutionClass &kNormalClass = kClasses[0];

// ---- model helpers -------------------------------------------------------------

std::vector<uint8_t> EvenAxis(int n) {
    std::vector<uint8_t> a(n);
    for (int i = 0; i < n; ++i) a[i] = static_cast<uint8_t>(std::lround(255.0 * i / (n - 1)));
    return a;
}

// What the profiling found for one paper: an entry for every point of the
// RGB grid, the black of the grey line for the two-bit and the one-bit
// monochrome modes, and an entry for every point of the CMYK grid.
struct InkTables {
    std::vector<Entry> rgb;        // kRgbGrid^3, blue fastest
    std::vector<uint8_t> greyLine, greyLineOneBit;  // kRgbGrid each
    std::vector<Entry> cmyk;       // kCmykGrid^4, black fastest
};

struct TableRecipe {
    std::string label;
    uint8_t tableType;
    const InkTables &inks;
    bool oneBit = false;
    int16_t limitLight = 100, limitDark = 100;
};

void Append(Bytes &b, const Entry &e) { b.insert(b.end(), e.begin(), e.end()); }

ColourTable MakeRgbTable(const TableRecipe &recipe) {
    ColourTable t;
    t.label = recipe.label;
    t.tableType = recipe.tableType;
    t.tableKind = 4;  // black in channel 5, black-only grey edit available
    // The corrections of the "Corrected" style: cleaner primaries, hues
    // turned a little, more saturation, and (type 51) less grey under dark
    // colours.
    t.primaryCut[0] = 6;
    t.primaryCut[1] = 4;
    t.hueShift[1] = 4;
    t.hueShift[2] = -3;
    t.saturationBoost = recipe.tableType == 51 ? 4 : 0;
    t.secondaryCut[0] = 3;
    t.secondaryCut[2] = 2;
    t.limitLight = recipe.limitLight;
    t.limitDark = recipe.limitDark;
    t.auxB[0] = kInks;
    t.auxA[0] = 1;  // table revision
    for (int a = 0; a < 3; ++a) {
        t.gridCount[a] = kRgbGrid;
        t.axes[a] = EvenAxis(kRgbGrid);
    }
    t.gridCount[3] = 1;
    t.channels = kTableChannels;
    for (const Entry &e : recipe.inks.rgb) Append(t.data, e);
    const auto &line = recipe.oneBit ? recipe.inks.greyLineOneBit : recipe.inks.greyLine;
    t.greyLine.assign(line.begin(), line.end());
    if (t.tableType == 50 || t.tableType == 51)
        for (int i = 0; i < kRgbGrid; ++i) Append(t.greyValues, recipe.inks.rgb[(static_cast<size_t>(i) * kRgbGrid + i) * kRgbGrid + i]);
    if (t.tableType == 51) {
        // Grey-component curve: takes away a little of the grey part of the
        // darker components.
        for (int x = 0; x < 256; ++x)
            t.greyCurve.push_back(static_cast<uint8_t>(std::lround(x * (1.0 - 0.18 * (x / 255.0) * (x / 255.0)))));
    }
    t.screenHeader = ScreeningHeader::MakeKind2(kHeaderVariant, kDotTableId, kDotSplitId);
    return t;
}

ColourTable MakeCmykTable(const InkTables &inks, std::string label) {
    ColourTable t;
    t.label = std::move(label);
    t.tableType = 128;
    t.tableKind = 4;
    t.limitLight = 100;
    t.limitDark = 100;
    t.auxB[0] = kInks;
    t.auxA[0] = 1;
    for (int a = 0; a < 4; ++a) {
        t.gridCount[a] = kCmykGrid;
        t.axes[a] = EvenAxis(kCmykGrid);
    }
    t.channels = kTableChannels;
    for (const Entry &e : inks.cmyk) Append(t.data, e);
    t.screenHeader = ScreeningHeader::MakeKind2(kHeaderVariant, kDotTableId, kDotSplitId);
    return t;
}

// Shares of positions that get a small, a medium and a large dot for an ink
// volume v (0 to 1, a large dot counting 1, a medium 1/2, a small 1/4): small
// dots first, medium dots from a tenth on, large dots from four tenths on.
DotTriples::Triple DotSplitAt(double v) {
    v = std::clamp(v, 0.0, 1.0);
    const double large = std::pow(std::clamp((v - 0.4) / 0.6, 0.0, 1.0), 1.3);
    const double rest = v - large;
    const double mediumStart = std::clamp((v - 0.1) / 0.3, 0.0, 1.0);
    const double medium = std::min(rest / 0.5 * mediumStart, 1.0 - large);
    const double small = std::clamp((rest - 0.5 * medium) / 0.25, 0.0, 1.0 - large - medium);
    int c = static_cast<int>(std::lround(255.0 * large));
    int b = static_cast<int>(std::lround(255.0 * medium));
    int a = static_cast<int>(std::lround(255.0 * small));
    a = std::max(0, std::min(a, 255 - b - c));
    return {static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c)};
}

DotTriples MakeDotTriples(int count) {
    DotTriples d;
    for (int i = 0; i < count; ++i) d.triples.push_back(DotSplitAt(static_cast<double>(i) / (count - 1)));
    return d;
}

CalibrationCurves MakeCurves() {
    // Curve 10 leaves the ink as it is; each step away lightens (above 10) or
    // darkens (below) the mid tones by a gamma of 4 percent.
    CalibrationCurves c;
    for (int x = 0; x < kCurveCount; ++x) {
        const double gamma = 1.0 + 0.04 * (x - 10);
        std::vector<uint8_t> curve(256);
        for (int v = 0; v < 256; ++v)
            curve[v] = static_cast<uint8_t>(std::lround(255.0 * std::pow(v / 255.0, gamma)));
        c.curves.push_back(std::move(curve));
    }
    return c;
}

DirectoryEntry DirectoryRow(int32_t id, int32_t code, int media, int quality, int style, int32_t key8) {
    DirectoryEntry e;
    e.resourceId = id;
    e.tableCode = code;
    e.name3 = kMedia[media];
    e.name4 = kQuality[quality];
    e.value5 = kInks;
    e.value6 = 0;
    e.name7 = kStyles[style];
    e.value8 = key8;
    e.value9 = 0;
    return e;
}

ColourDirectory DirectoryFrame(std::string preamble, int32_t version, std::string selection) {
    ColourDirectory d;
    d.preamble = std::move(preamble);
    d.version = version;
    d.heading = "; resource  code  media  quality  inks  spare  style  flavour  revision";
    d.list3 = kMedia;
    d.base4 = 0;
    d.list4 = kQuality;
    d.list7 = kStyles;
    d.selection = std::move(selection);
    return d;
}

struct TableChoice {
    int32_t id;
    int32_t code;
};

// The table a media group offers for a flavour, if any.
std::optional<TableChoice> TableFor(int32_t group, int32_t key8) {
    if (group == kPhotoGroup) {
        switch (key8) {
        case 0: return TableChoice{kTableGcr, 301};
        case 1: return TableChoice{kTableGrey, 302};
        case 2: return TableChoice{kTablePlain, 303};
        case 128: return TableChoice{kTableCmyk, 304};
        case 8: return TableChoice{kTableWeight, 201};
        default: return std::nullopt;
        }
    }
    switch (key8) {
    case 0: return TableChoice{kTablePlainPaper, 311};
    case 8: return TableChoice{kTablePlainWeight, 211};
    default: return std::nullopt;
    }
}

int32_t GroupOf(int media) { return media == 1 ? kPlainGroup : kPhotoGroup; }

// Each quality names a class of print resolutions (see ResolutionClass) and
// has tables of its own; `offset` gives their identifiers.
ColourDirectory MakeColourDirectory(const std::vector<std::pair<int, int32_t>> &qualities) {
    ColourDirectory d = DirectoryFrame("Tintkern sample printer TK7: colour tables\r\n", 310, kStyles[kMono]);
    for (int media = 1; media < static_cast<int>(kMedia.size()); ++media)
        for (const auto &[quality, offset] : qualities)
            for (int style : {kStandard, kCorrected, kMono})
                for (const auto &f : kFlavours) {
                    const bool mono = style == kMono;
                    if (mono && f.key8 != 0 && f.key8 != 8) continue;
                    if (!mono && f.key8 == 8) continue;
                    if (const auto t = TableFor(GroupOf(media), f.key8))
                        d.entries.push_back(DirectoryRow(t->id + offset, t->code, media, quality, style, f.key8));
                }
    return d;
}

// The calibration directory of a group: the same keys, with column 7 always
// at index 0, since the calibration search runs with key 7 cleared.
ColourDirectory MakeCalibrationDirectory(int32_t group, const std::vector<std::pair<int, int32_t>> &qualities) {
    ColourDirectory d = DirectoryFrame("Tintkern sample printer TK7: calibration curves\r\n", 200, "CA");
    for (int media = 1; media < static_cast<int>(kMedia.size()); ++media) {
        if (GroupOf(media) != group) continue;
        for (const auto &[quality, offset] : qualities)
            for (const auto &f : kFlavours)
                if (TableFor(group, f.key8))
                    d.entries.push_back(DirectoryRow(group + kCurvesOffset, 0, media, quality, kStandard, f.key8));
    }
    return d;
}

Json InkJson(const char *name, const char *symbol, InkChannel channel, int plane) {
    Json j;
    j["name"] = name;
    j["symbol"] = symbol;
    j["tableChannel"] = static_cast<int>(channel);
    j["plane"] = plane;
    j["rgb"] = kInkColours[channel];
    return j;
}

template <class Record>
void Add(BuiltStore &s, int32_t id, ResourceKind kind, std::string description, const Record &r) {
    BuiltResource br;
    br.id = id;
    br.kind = kind;
    br.description = std::move(description);
    br.bytes = Encode(r);
    Json model;
    model["kind"] = KindName(kind);
    const Json content = ToJson(r);
    for (auto it = content.begin(); it != content.end(); ++it) model[it.key()] = it.value();
    br.model = std::move(model);
    s.resources.push_back(std::move(br));
}

}  // namespace

namespace {

// The dither matrices, the slowest resources to make: made once for the
// targets and the store.
struct Matrices {
    std::vector<uint16_t> large = VoidAndCluster(256, 256, 0x544b37u);
    std::vector<uint16_t> small = VoidAndCluster(64, 64, 0x544b38u);
};

const Matrices &SharedMatrices() {
    static const Matrices m;
    return m;
}

// The ink tables of one quality (a class of print resolutions).
struct QualityInks {
    int quality;
    int32_t offset;  // added to the table identifiers
    InkTables inks;
};

// The store around sets of ink tables (the profiled ones, or a target's).
BuiltStore AssembleStore(const std::vector<QualityInks> &qualities) {
    const Matrices &matrices = SharedMatrices();
    BuiltStore s;
    std::vector<std::pair<int, int32_t>> keys;
    for (const auto &q : qualities) keys.push_back({q.quality, q.offset});
    Add(s, kDirectoryId, ResourceKind::ColourDirectory, "colour directory", MakeColourDirectory(keys));
    for (const auto &[quality, offset, inks] : qualities) {
        // The normal quality's labels and descriptions as they always were;
        // the others' name their quality (labels hold 15 bytes: by initial).
        const std::string tk7 = offset == 0 ? "TK7" : "TK7" + kQuality[quality].substr(0, 1);
        const std::string of = offset == 0 ? "" : ", " + kQuality[quality];
        Add(s, kTableGcr + offset, ResourceKind::ColourTable, "photo media, grey-component replacement (type 51)" + of,
            MakeRgbTable({tk7 + " photo GCR", 51, inks}));
        Add(s, kTableGrey + offset, ResourceKind::ColourTable, "photo media, neutral grey values (type 50)" + of,
            MakeRgbTable({tk7 + " photo grey", 50, inks}));
        Add(s, kTablePlain + offset, ResourceKind::ColourTable, "photo media, plain table (type 0)" + of,
            MakeRgbTable({tk7 + " photo", 0, inks}));
        Add(s, kTableCmyk + offset, ResourceKind::ColourTable, "photo media, four-input CMYK table (type 128)" + of,
            MakeCmykTable(inks, tk7 + " CMYK"));
        Add(s, kTableWeight + offset, ResourceKind::ColourTable, "photo media, one-bit black, dot weight 250" + of,
            MakeRgbTable({tk7 + " photo 1bit", 0, inks, true, 250, 100}));
        Add(s, kTablePlainPaper + offset, ResourceKind::ColourTable,
            "plain paper, grey-component replacement (type 51)" + of, MakeRgbTable({tk7 + " plain GCR", 51, inks}));
        Add(s, kTablePlainWeight + offset, ResourceKind::ColourTable, "plain paper, one-bit black, dot weight 350" + of,
            MakeRgbTable({tk7 + " plain 1bit", 0, inks, true, 350, 100}));
    }

    Add(s, kSlotMapId, ResourceKind::SlotMap, "calibration slot map",
        SlotMap{{{1, {0, 1, 2, 3, 4, 5, 6}}, {2, {0, 1, 2, 3, 4, 5, 6}}}});
    Add(s, kReferenceCodesId, ResourceKind::ReferenceCodes, "calibration reference codes (code kind 1)",
        ReferenceCodes{false, 1, std::vector<uint8_t>(kInks, 50)});
    for (int32_t group : {kPhotoGroup, kPlainGroup}) {
        Add(s, group + kCalibrationDirectoryOffset, ResourceKind::ColourDirectory,
            "calibration directory of group " + std::to_string(group), MakeCalibrationDirectory(group, keys));
        Add(s, group + kCurvesOffset, ResourceKind::CalibrationCurves,
            "calibration curves of group " + std::to_string(group), MakeCurves());
    }

    Add(s, kIdListRows2, ResourceKind::IdentifierList, "identifier list, modes 3 and 6",
        IdentifierList{{kGridId, kMatrixLarge, kMatrixLarge, kMatrixSmall, kMatrixLarge}});
    Add(s, kIdListMono1, ResourceKind::IdentifierList, "identifier list, mode 8 monochrome",
        IdentifierList{{kGridId, kMatrixSmall, kMatrixSmall, kMatrixSmall, kMatrixSmall}});
    Add(s, kIdListColour1, ResourceKind::IdentifierList, "identifier list, mode 8 colour",
        IdentifierList{{kGridId, kMatrixLarge, kMatrixSmall, kMatrixSmall, kMatrixLarge}});
    Add(s, kIdListBand, ResourceKind::IdentifierList, "identifier list, mode 7",
        IdentifierList{{kGridId, kMatrixLarge, kMatrixLarge, kMatrixLarge, kMatrixLarge}});
    Add(s, kGridId, ResourceKind::Grid, "32-point resampling grid",
        GridResource{EvenAxis(kResampleGrid)});
    Add(s, kMatrixLarge, ResourceKind::DitherMatrix, "blue-noise dither matrix 256 x 256",
        DitherMatrix{256, 256, matrices.large});
    Add(s, kMatrixSmall, ResourceKind::DitherMatrix, "blue-noise dither matrix 64 x 64",
        DitherMatrix{64, 64, matrices.small});
    Add(s, kDotSplitId, ResourceKind::DotSplit, "dot split, 256 levels (modes 3 and 6)", MakeDotTriples(256));
    Add(s, kDotTableId, ResourceKind::DotTable, "dot table, 512 half levels (mode 7)", MakeDotTriples(512));

    Json &m = s.manifest;
    m["format"] = "tintkern-store";
    m["formatVersion"] = 1;
    m["printer"] = "Tintkern sample printer TK7 (seven inks, generated)";
    m["colourDirectory"] = kDirectoryId;
    m["identifierLists"] = {{"3", kIdListRows2}, {"6", kIdListRows2}, {"8-mono", kIdListMono1},
                            {"8-colour", kIdListColour1}, {"7", kIdListBand}};
    // Output planes of the colour modes: the dark inks, then the light ones.
    m["inks"] = Json::array({InkJson("cyan", "C", kCyan, 0), InkJson("magenta", "M", kMagenta, 1),
                             InkJson("yellow", "Y", kYellow, 2), InkJson("black", "K", kBlack, 3),
                             InkJson("light cyan", "c", kLightCyan, 4),
                             InkJson("light magenta", "m", kLightMagenta, 5),
                             InkJson("light black", "k", kLightBlack, 6)});
    m["inkCodes"] = {{"codeSet", 1}, {"codes", {50, 50, 50, 50, 56, 50, 50}}};
    Json media, quality, styles, flavours;
    for (size_t i = 1; i < kMedia.size(); ++i) media[kMedia[i]] = i;
    for (size_t i = 0; i < kQuality.size(); ++i) quality[kQuality[i]] = i;
    // Styles map to the host's tableSelect; 2 asks for the corrections and key 7 = 4.
    styles = {{"Standard", 0}, {"Corrected", 2}, {"Mono", 3}};
    for (const auto &f : kFlavours) flavours[f.name] = f.key8;
    m["keys"] = {{"media", media},     {"quality", quality}, {"style", styles},
                 {"flavour", flavours}, {"inks", {{"count", kInks}}}};
    // The host picks the quality whose resolution pair lays the nearest
    // amount of ink on a square inch to its own.
    Json byResolution = Json::array();
    for (const ResolutionClass &c : kClasses)
        if (std::any_of(qualities.begin(), qualities.end(), [&](const QualityInks &q) { return q.quality == c.quality; }))
            byResolution.push_back({{"quality", kQuality[c.quality]}, {"resolution", {c.x, c.y}}});
    m["qualityByResolution"] = byResolution;
    m["defaults"] = {{"media", "Photo"}, {"quality", "Normal"}, {"style", "Standard"}, {"flavour", "gcr"},
                     {"monoFlavour", "gcr"}, {"oneBitMonoFlavour", "weight"}};
    Json list = Json::array();
    for (const auto &r : s.resources)
        list.push_back({{"id", r.id}, {"file", ResourceFileName(r.id)}, {"kind", KindName(r.kind)},
                        {"description", r.description}});
    m["resources"] = list;
    return s;
}

// ---- profiling ---------------------------------------------------------------------

// Targets are printed in mode 7 (and the monochrome modes) at 720 x 720 dpi,
// on photo media in the standard style, as the tool prints by default.
constexpr uint32_t kTargetDpi = 720;
constexpr uint32_t kPatchCells = 48;  // a patch's side
constexpr uint32_t kPatchMargin = 10;  // left out of its measurement on each side
constexpr uint32_t kTargetColumns = 12;
// The grid points of a colour target: a patch's entry fills three grid points
// along each axis, so that the screening's own resampling of the table finds
// the same entry all around the patch's input.
constexpr int kPlateau = 3;
constexpr int kLevels = 5;  // patches along each axis of a target
constexpr int kPatchesPerTarget = kLevels * kLevels * kLevels;

// Prints patches of the given inputs through the library, a store around
// `inks` in the named mode at `res`, and measures each with the simulated
// print.  A patch is as large on paper at every resolution.
std::vector<Light> PrintTarget(const InkTables &inks, const std::string &modeName,
                               const std::vector<std::array<uint8_t, 3>> &inputs,
                               const ResolutionClass &res = kNormalClass) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() /
                         ("tintkern-target-" +
                          std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                          std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())));
    WriteStore(AssembleStore({{kNormalClass.quality, 0, inks}}), dir);
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{dir};
    const ResourceStore store = ResourceStore::Open(dir);
    const ScreeningMode &mode = *FindMode(modeName);
    ColourOptions options;
    options.style = "Standard";
    options.quality = kQuality[kNormalClass.quality];
    const ColourSession colour(store, ResolveColour(store, options, &mode));
    const uint32_t rows = static_cast<uint32_t>((inputs.size() + kTargetColumns - 1) / kTargetColumns);
    const uint32_t cellsX = kPatchCells * res.x / kTargetDpi, cellsY = kPatchCells * res.y / kTargetDpi;
    const uint32_t marginX = kPatchMargin * res.x / kTargetDpi, marginY = kPatchMargin * res.y / kTargetDpi;
    RgbImage page;
    page.width = kTargetColumns * cellsX;
    page.height = rows * cellsY;
    page.pixels.assign(size_t{page.width} * page.height * 3, 255);
    for (size_t p = 0; p < inputs.size(); ++p) {
        const uint32_t x0 = static_cast<uint32_t>(p % kTargetColumns) * cellsX;
        const uint32_t y0 = static_cast<uint32_t>(p / kTargetColumns) * cellsY;
        for (uint32_t y = y0; y < y0 + cellsY; ++y)
            for (uint32_t x = x0; x < x0 + cellsX; ++x) std::copy(inputs[p].begin(), inputs[p].end(), page.Row(y) + 3 * x);
    }
    const HalftoneSession session(store, mode, res.x, res.y, page.width + 1, &colour.Lut());
    const ScreenResult screened = ScreenPage(session, mode, page);
    std::vector<PreviewInk> printed;
    if (mode.planes == 1) printed.push_back({0, store.BlackInk().rgb});
    else
        for (const auto &ink : store.Inks()) printed.push_back({static_cast<uint32_t>(ink.plane), ink.rgb});
    std::vector<Light> out;
    for (size_t p = 0; p < inputs.size(); ++p) {
        const uint32_t x0 = static_cast<uint32_t>(p % kTargetColumns) * cellsX;
        const uint32_t y0 = static_cast<uint32_t>(p / kTargetColumns) * cellsY;
        out.push_back(MeanLight(screened.planes, printed, res.x, res.y, x0 + marginX, y0 + marginY,
                                x0 + cellsX - marginX, y0 + cellsY - marginY));
    }
    return out;
}

// Prints ink entries as colour patches (up to kPatchesPerTarget of them).
std::vector<Light> PrintEntries(const std::vector<Entry> &entries, const ResolutionClass &res) {
    const auto axis = EvenAxis(kRgbGrid);
    InkTables target;
    target.rgb.assign(size_t{kRgbGrid} * kRgbGrid * kRgbGrid, Entry{});
    auto level = [](int node) { return std::min(kLevels - 1, node / kPlateau); };
    for (int i = 0; i < kRgbGrid; ++i)
        for (int j = 0; j < kRgbGrid; ++j)
            for (int k = 0; k < kRgbGrid; ++k) {
                const size_t p = (static_cast<size_t>(level(i)) * kLevels + level(j)) * kLevels + level(k);
                if (p < entries.size()) target.rgb[(static_cast<size_t>(i) * kRgbGrid + j) * kRgbGrid + k] = entries[p];
            }
    target.greyLine.assign(kRgbGrid, 0);
    target.greyLineOneBit.assign(kRgbGrid, 0);
    target.cmyk.assign(size_t{kCmykGrid} * kCmykGrid * kCmykGrid * kCmykGrid, Entry{});
    std::vector<std::array<uint8_t, 3>> inputs;
    for (size_t p = 0; p < entries.size(); ++p) {
        const int a = static_cast<int>(p / (kLevels * kLevels)), b = static_cast<int>(p / kLevels % kLevels),
                  c = static_cast<int>(p % kLevels);
        const auto at = [&](int l) { return axis[l * kPlateau + 1]; };
        inputs.push_back({at(a), at(b), at(c)});
    }
    return PrintTarget(target, "7", inputs, res);
}

// L* of black alone in a monochrome mode, for every table value 0 to 255.
std::vector<double> MeasureBlack(const std::string &modeName, const ResolutionClass &res = kNormalClass) {
    const auto axis = EvenAxis(kRgbGrid);
    InkTables target;
    target.rgb.assign(size_t{kRgbGrid} * kRgbGrid * kRgbGrid, Entry{});
    target.cmyk.assign(size_t{kCmykGrid} * kCmykGrid * kCmykGrid * kCmykGrid, Entry{});
    for (int i = 0; i < kRgbGrid; ++i) target.greyLine.push_back(static_cast<uint8_t>(255 - axis[i]));
    target.greyLineOneBit = target.greyLine;
    std::vector<std::array<uint8_t, 3>> inputs;
    constexpr int kSteps = 52;
    std::vector<double> values;
    for (int s = 0; s < kSteps; ++s) {
        const uint8_t level = static_cast<uint8_t>(255 - s * 5);
        inputs.push_back({level, level, level});
        values.push_back(255.0 - level);
    }
    const auto light = PrintTarget(target, modeName, inputs, res);
    std::vector<double> byValue(256);
    for (int v = 0; v < 256; ++v) {
        const size_t i = std::min<size_t>(kSteps - 1, static_cast<size_t>(v / 5));
        const size_t j = std::min<size_t>(kSteps - 1, i + 1);
        const double t = i == j ? 0.0 : (v - values[i]) / (values[j] - values[i]);
        const double l0 = LinearToLab(light[i])[0], l1 = LinearToLab(light[j])[0];
        byValue[v] = l0 + t * (l1 - l0);
    }
    // A print never lightens with more ink; measurement noise aside.
    for (int v = 1; v < 256; ++v) byValue[v] = std::min(byValue[v], byValue[v - 1]);
    return byValue;
}

// Prints entries as colour patches, as many targets as they need.
std::vector<Light> PrintAllEntries(const std::vector<Entry> &entries, const ResolutionClass &res = kNormalClass) {
    std::vector<Light> light;
    for (size_t first = 0; first < entries.size(); first += kPatchesPerTarget) {
        const std::vector<Entry> part(entries.begin() + first,
                                      entries.begin() + std::min(entries.size(), first + kPatchesPerTarget));
        const auto measured = PrintEntries(part, res);
        light.insert(light.end(), measured.begin(), measured.end());
    }
    return light;
}

// Single-ink ramps of the seven inks: table values denser in the light end.
std::array<InkRamp, kInkChannels> MeasureRamps(const ResolutionClass &res = kNormalClass) {
    constexpr int kRampSteps = 17;
    std::vector<double> values;
    for (int s = 0; s < kRampSteps; ++s) values.push_back(std::round(255.0 * std::pow(s / (kRampSteps - 1.0), 1.5)));
    std::vector<Entry> entries;
    for (int ink = 0; ink < kInkChannels; ++ink)
        for (int s = 1; s < kRampSteps; ++s) {
            Entry e{};
            e[ink] = static_cast<uint8_t>(values[s]);
            entries.push_back(e);
        }
    const std::vector<Light> light = PrintAllEntries(entries, res);
    std::array<InkRamp, kInkChannels> ramps;
    for (int ink = 0; ink < kInkChannels; ++ink) {
        ramps[ink].values = values;
        ramps[ink].light.push_back({1, 1, 1});
        for (int s = 1; s < kRampSteps; ++s) ramps[ink].light.push_back(light[ink * (kRampSteps - 1) + s - 1]);
    }
    return ramps;
}


Entry ToEntry(const std::array<double, kInkChannels> &values) {
    Entry e{};
    for (int i = 0; i < kInkChannels; ++i) e[i] = static_cast<uint8_t>(std::lround(std::clamp(values[i], 0.0, 255.0)));
    return e;
}

// `model` receives the printer model the tables invert, for the manifest.
InkTables ProfileInks(const std::array<InkRamp, kInkChannels> &ramps, Json &model) {
    // First the inks alone, which split each colour between its dark and
    // light ink; then every combination of tones, which models the printer.
    Separation separation(ramps, SeparationStyle{});
    std::vector<Entry> toneTarget;
    for (int i = 0; i < kToneTargetSize; ++i) toneTarget.push_back(ToEntry(separation.Values(ToneTargetPoint(i))));
    separation.SetToneTarget(toneTarget, PrintAllEntries(toneTarget));
    model = PrinterModelJson(separation);
    const PrinterGamut gamut(separation);
    separation.SetGamut(&gamut);
    InkTables t;
    const auto axis = EvenAxis(kRgbGrid);
    // Neighbouring grid points in turn, so that each solve starts next to
    // the last one's answer.
    const size_t nodes = size_t{kRgbGrid} * kRgbGrid * kRgbGrid;
    auto at = [](int i, int j, int k) { return (static_cast<size_t>(i) * kRgbGrid + j) * kRgbGrid + k; };
    std::vector<Tones> tones(nodes);
    for (int i = 0; i < kRgbGrid; ++i)
        for (int j = 0; j < kRgbGrid; ++j)
            for (int k = 0; k < kRgbGrid; ++k) {
                const int kk = j % 2 ? kRgbGrid - 1 - k : k;
                tones[at(i, j, kk)] = separation.Rgb(axis[i], axis[j], axis[kk]);
            }
    // The corners of the RGB cube print the solid inks and ink pairs: the
    // most chromatic colours the printer has.
    const int e = kRgbGrid - 1;
    tones[at(0, e, e)] = {1, 0, 0, 0};
    tones[at(e, 0, e)] = {0, 1, 0, 0};
    tones[at(e, e, 0)] = {0, 0, 1, 0};
    tones[at(e, 0, 0)] = {0, 1, 1, 0};
    tones[at(0, e, 0)] = {1, 0, 1, 0};
    tones[at(0, 0, e)] = {1, 1, 0, 0};
    t.rgb.resize(nodes);
    for (size_t n = 0; n < nodes; ++n) t.rgb[n] = separation.EntryOf(tones[n]);
    const auto two = MeasureBlack("3"), one = MeasureBlack("8-mono");
    for (int i = 0; i < kRgbGrid; ++i) {
        t.greyLine.push_back(BlackForLevel(two, axis[i]));
        t.greyLineOneBit.push_back(BlackForLevel(one, axis[i]));
    }
    // CMYK requests go through the RGB table: the colour such a request
    // means on a press, c, m, y and k darkening paper independently.
    const auto cmykAxis = EvenAxis(kCmykGrid);
    auto rgbAt = [&](double r, double g, double b) {
        // Trilinear between the grid points of the RGB table.
        const double x[3] = {r * (kRgbGrid - 1) / 255.0, g * (kRgbGrid - 1) / 255.0, b * (kRgbGrid - 1) / 255.0};
        int i0[3];
        double f[3];
        for (int a = 0; a < 3; ++a) {
            i0[a] = std::min(kRgbGrid - 2, static_cast<int>(x[a]));
            f[a] = x[a] - i0[a];
        }
        double sum[kTableChannels] = {};
        for (int corner = 0; corner < 8; ++corner) {
            double w = 1;
            int idx[3];
            for (int a = 0; a < 3; ++a) {
                const int bit = (corner >> a) & 1;
                idx[a] = i0[a] + bit;
                w *= bit ? f[a] : 1 - f[a];
            }
            const Entry &e = t.rgb[(static_cast<size_t>(idx[0]) * kRgbGrid + idx[1]) * kRgbGrid + idx[2]];
            for (int c = 0; c < kTableChannels; ++c) sum[c] += w * e[c];
        }
        Entry e{};
        for (int c = 0; c < kTableChannels; ++c) e[c] = static_cast<uint8_t>(std::lround(sum[c]));
        return e;
    };
    for (int c = 0; c < kCmykGrid; ++c)
        for (int m = 0; m < kCmykGrid; ++m)
            for (int y = 0; y < kCmykGrid; ++y)
                for (int k = 0; k < kCmykGrid; ++k) {
                    const double white = 1.0 - cmykAxis[k] / 255.0;
                    t.cmyk.push_back(rgbAt(255.0 * (1.0 - cmykAxis[c] / 255.0) * white,
                                           255.0 * (1.0 - cmykAxis[m] / 255.0) * white,
                                           255.0 * (1.0 - cmykAxis[y] / 255.0) * white));
                }
    return t;
}

// The tables of another resolution class: the normal class's colour entries,
// each ink's amount mapped to the one that prints as strongly there (from
// single-ink ramps printed there), and grey lines of its own.
InkTables ClassTables(const InkTables &normal, const std::array<InkRamp, kInkChannels> &normalRamps,
                      const ResolutionClass &c) {
    InkTables t = normal;
    const auto axis = EvenAxis(kRgbGrid);
    const auto ramps = MeasureRamps(c);
    std::array<std::vector<double>, kInkChannels> curves;
    for (int ink = 0; ink < kInkChannels; ++ink) curves[ink] = MatchStrength(normalRamps[ink], ramps[ink]);
    auto map = [&](Entry &e) {
        for (int ink = 0; ink < kInkChannels; ++ink)
            e[ink] = static_cast<uint8_t>(std::lround(std::clamp(curves[ink][e[ink]], 0.0, 255.0)));
    };
    for (Entry &e : t.rgb) map(e);
    for (Entry &e : t.cmyk) map(e);
    const auto two = MeasureBlack("3", c);
    for (int i = 0; i < kRgbGrid; ++i) t.greyLine[i] = BlackForLevel(two, axis[i]);
    if (c.oneBit) {
        const auto one = MeasureBlack("8-mono", c);
        for (int i = 0; i < kRgbGrid; ++i) t.greyLineOneBit[i] = BlackForLevel(one, axis[i]);
    }
    return t;
}

}  // namespace

BuiltStore BuildSampleStore() {
    const auto ramps = MeasureRamps();
    Json model;
    std::vector<QualityInks> qualities{{kNormalClass.quality, kNormalClass.offset, ProfileInks(ramps, model)}};
    for (const ResolutionClass &c : kClasses)
        if (&c != &kNormalClass) qualities.push_back({c.quality, c.offset, ClassTables(qualities[0].inks, ramps, c)});
    BuiltStore store = AssembleStore(qualities);
    // The model the colour tables were made from, profiled in mode 7 at the
    // normal class's resolution pair: what the printer's gamut is judged by.
    model["profiledAt"] = {{"mode", "7"}, {"quality", kQuality[kNormalClass.quality]},
                           {"resolution", {kNormalClass.x, kNormalClass.y}}};
    store.manifest["printerModel"] = model;
    return store;
}

ResourceStore OpenStore(const std::filesystem::path &dir, bool buildIfMissing) {
    namespace fs = std::filesystem;
    if (!ResourceStore::Exists(dir)) {
        if (!buildIfMissing)
            throw StoreError((dir / kManifestName).string() + ": no resource store here (tintkern resources build " +
                             dir.string() + " writes one)");
        std::cerr << "tintkern: building the sample resource store in " << dir.string()
                  << " (once; a few seconds)\n";
        // Built beside its place and moved there whole, so that a command
        // started meanwhile finds either no store or all of it.
        fs::path temp = dir;
        temp += ".building-" + std::to_string(::getpid());
        WriteStore(BuildSampleStore(), temp);
        std::error_code ec;
        fs::rename(temp, dir, ec);
        if (ec) {
            fs::remove_all(temp, ec);
            if (!ResourceStore::Exists(dir))
                throw StoreError(dir.string() + ": cannot put the built store in place (is the folder empty?)");
        }
    }
    return ResourceStore::Open(dir);
}

}  // namespace tktool
