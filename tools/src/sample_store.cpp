// The sample store: a plausible seven-ink printer made entirely by this
// project's own code.  Every resource is derived from a few model functions
// (the ink separation, the dot-size split, void-and-cluster matrices), so the
// store is the same on every run.
#include <algorithm>
#include <cmath>

#include "blue_noise.h"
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
// Both offsets are added to a group's number: photo media get directory 1900 and curves 1950,
// plain paper 2900 and 2950. Other identifiers have to stay clear of these sums.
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

// ---- model helpers -------------------------------------------------------------

std::vector<uint8_t> EvenAxis(int n) {
    // n must be at least 2, as the step is 255 / (n - 1). For 17 the nodes are 0, 16, 32 and so on
    // up to 255, the middle one rounding from 127.5 to 128.
    std::vector<uint8_t> a(n);
    for (int i = 0; i < n; ++i) a[i] = static_cast<uint8_t>(std::lround(255.0 * i / (n - 1)));
    return a;
}

void Append(Bytes &b, const std::array<uint8_t, kTableChannels> &e) { b.insert(b.end(), e.begin(), e.end()); }

// The separation is held by reference and must outlive the recipe. The one-bit tables pass their
// dot weight, 250 or 350, as limitLight.
struct TableRecipe {
    std::string label;
    uint8_t tableType;
    const Separation &inks;
    int16_t limitLight = 100, limitDark = 105;
};

// Samples the separation at every node of an RGB grid, then adds what depends on the type: type 51
// gets grey values and a grey curve, type 50 the grey values alone, type 0 neither. All three get
// the grey line.
ColourTable MakeRgbTable(const TableRecipe &recipe) {
    ColourTable t;
    t.label = recipe.label;
    t.tableType = recipe.tableType;
    t.tableKind = 4;  // black in channel 5, black-only grey edit available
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
    const auto &ax = t.axes[0];
    // The last input varies fastest: node (1, 2, 3) is entry (1 x 17 + 2) x 17 + 3 = 326. Inputs
    // come from the rounded axis, not from i / 16, so each entry matches the axis value stored for
    // it.
    for (int i = 0; i < kRgbGrid; ++i)
        for (int j = 0; j < kRgbGrid; ++j)
            for (int k = 0; k < kRgbGrid; ++k)
                Append(t.data, ToEntry(recipe.inks.Rgb(ax[i] / 255.0, ax[j] / 255.0, ax[k] / 255.0)));
    for (int i = 0; i < kRgbGrid; ++i)
        t.greyLine.push_back(static_cast<uint8_t>(std::lround(255.0 * BlackOnly(ax[i] / 255.0))));
    if (t.tableType == 50 || t.tableType == 51)
        for (int i = 0; i < kRgbGrid; ++i) Append(t.greyValues, ToEntry(recipe.inks.Neutral(ax[i] / 255.0)));
    // The curve has 256 bytes, indexed by the component: 0 stays 0, 128 becomes 122 and 255
    // becomes 209. The share taken away grows with the square of x, yet the curve never falls.
    if (t.tableType == 51) {
        // Grey-component curve: takes away a little of the grey part of the
        // darker components.
        for (int x = 0; x < 256; ++x)
            t.greyCurve.push_back(static_cast<uint8_t>(std::lround(x * (1.0 - 0.18 * (x / 255.0) * (x / 255.0)))));
    }
    t.screenHeader = ScreeningHeader::MakeKind2(kHeaderVariant, kDotTableId, kDotSplitId);
    return t;
}

// The four-input counterpart of MakeRgbTable, without grey line, grey values or grey curve. The
// last input again varies fastest: node (1, 0, 2, 3) is entry ((1 x 9 + 0) x 9 + 2) x 9 + 3 = 750.
ColourTable MakeCmykTable(const Separation &inks) {
    ColourTable t;
    t.label = "TK7 CMYK";
    t.tableType = 128;
    t.tableKind = 4;
    t.limitLight = 100;
    t.limitDark = 110;
    t.auxB[0] = kInks;
    t.auxA[0] = 1;
    for (int a = 0; a < 4; ++a) {
        t.gridCount[a] = kCmykGrid;
        t.axes[a] = EvenAxis(kCmykGrid);
    }
    t.channels = kTableChannels;
    const auto &ax = t.axes[0];
    for (int c = 0; c < kCmykGrid; ++c)
        for (int m = 0; m < kCmykGrid; ++m)
            for (int y = 0; y < kCmykGrid; ++y)
                for (int k = 0; k < kCmykGrid; ++k)
                    Append(t.data, ToEntry(inks.Cmyk(ax[c] / 255.0, ax[m] / 255.0, ax[y] / 255.0, ax[k] / 255.0)));
    t.screenHeader = ScreeningHeader::MakeKind2(kHeaderVariant, kDotTableId, kDotSplitId);
    return t;
}

// Shares of positions that get a small, a medium and a large dot for an ink
// volume v (0 to 1, a large dot counting 1, a medium 1/2, a small 1/4): small
// dots first, medium dots from a tenth on, large dots from four tenths on.
DotTriples::Triple DotSplitAt(double v) {
    // Works from the largest dot down, each size drawing on the volume still left. At v = 0.25
    // there are no large dots, medium dots take 0.25 of the positions and small ones 0.5, and 0.25
    // / 2 + 0.5 / 4 gives the 0.25 back.
    v = std::clamp(v, 0.0, 1.0);
    // The power of 1.3 holds large dots back at first: at v = 0.7, halfway along their range, they
    // take about 0.41 of the positions and not 0.5.
    const double large = std::pow(std::clamp((v - 0.4) / 0.6, 0.0, 1.0), 1.3);
    const double rest = v - large;
    const double mediumStart = std::clamp((v - 0.1) / 0.3, 0.0, 1.0);
    // From v = 0.4 on, medium dots carry all the remaining volume until positions run out: at v =
    // 0.8 large dots take 0.59, medium ones would need 0.42 but get the 0.41 left, and the volume
    // ends slightly under v.
    const double medium = std::min(rest / 0.5 * mediumStart, 1.0 - large);
    const double small = std::clamp((rest - 0.5 * medium) / 0.25, 0.0, 1.0 - large - medium);
    int c = static_cast<int>(std::lround(255.0 * large));
    int b = static_cast<int>(std::lround(255.0 * medium));
    int a = static_cast<int>(std::lround(255.0 * small));
    // Each share is rounded on its own, so the sum could pass 255; the small dots give way, and
    // the outer max keeps the byte from wrapping below 0.
    a = std::max(0, std::min(a, 255 - b - c));
    return {static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c)};
}

// Entry i stands for the volume i / (count - 1), so count must be at least 2. The tables of 256
// and 512 sample the same split at slightly different points: entry 100 of the first is at 0.3922,
// entry 200 of the second at 0.3914.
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
        // Gamma runs from 0.6 for curve 0 to 1.4 for curve 20. Input 128 becomes 169 in the first
        // and 97 in the last, while 0 and 255 stay put in every curve.
        const double gamma = 1.0 + 0.04 * (x - 10);
        std::vector<uint8_t> curve(256);
        for (int v = 0; v < 256; ++v)
            curve[v] = static_cast<uint8_t>(std::lround(255.0 * std::pow(v / 255.0, gamma)));
        c.curves.push_back(std::move(curve));
    }
    return c;
}

// The media, quality and style arguments are positions in the lists above and are not checked. The
// entry stores the names found there, while ink count and flavour go in as numbers.
DirectoryEntry Entry(int32_t id, int32_t code, int media, int quality, int style, int32_t key8) {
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

// Holds what the colour and calibration directories share; the caller adds the entries. The three
// lists must be the ones Entry takes its names from, or an entry could name a key its directory
// does not list.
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
    // Reached for any group but photo. An empty result is how both directory makers know to leave
    // a row out.
    switch (key8) {
    case 0: return TableChoice{kTablePlainPaper, 311};
    case 8: return TableChoice{kTablePlainWeight, 211};
    default: return std::nullopt;
    }
}

int32_t GroupOf(int media) { return media == 1 ? kPlainGroup : kPhotoGroup; }

ColourDirectory MakeColourDirectory() {
    ColourDirectory d = DirectoryFrame("Tintkern sample printer TK7: colour tables\r\n", 310, kStyles[kMono]);
    // Starting at 1 gives Any no entries of its own; qualities 1 and 2 are Normal and Fine. Each
    // photo medium ends up with 20 entries and plain paper with 8, 88 in all.
    for (int media = 1; media < static_cast<int>(kMedia.size()); ++media)
        for (int quality : {1, 2})
            for (int style : {kStandard, kCorrected, kMono})
                for (const auto &f : kFlavours) {
                    // The mono style keeps only gcr (0) and weight (8), and weight is offered in
                    // no other style. Standard and Corrected entries share their tables and differ
                    // only in the key.
                    const bool mono = style == kMono;
                    if (mono && f.key8 != 0 && f.key8 != 8) continue;
                    if (!mono && f.key8 == 8) continue;
                    if (const auto t = TableFor(GroupOf(media), f.key8))
                        d.entries.push_back(Entry(t->id, t->code, media, quality, style, f.key8));
                }
    return d;
}

// The calibration directory of a group: the same keys, with column 7 always
// at index 0, since the calibration search runs with key 7 cleared.
ColourDirectory MakeCalibrationDirectory(int32_t group) {
    // All entries lead to the group's single set of curves, with table code 0; they exist so that
    // each key combination finds it. Photo media get 40 of them, plain paper 4.
    ColourDirectory d = DirectoryFrame("Tintkern sample printer TK7: calibration curves\r\n", 200, "CA");
    for (int media = 1; media < static_cast<int>(kMedia.size()); ++media) {
        if (GroupOf(media) != group) continue;
        for (int quality : {1, 2})
            for (const auto &f : kFlavours)
                if (TableFor(group, f.key8))
                    d.entries.push_back(Entry(group + kCurvesOffset, 0, media, quality, kStandard, f.key8));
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

// Bytes and JSON model are made from the same record, so a change to it reaches both. Encode and
// ToJson go by the record's type, which nothing here ties to kind, so the caller must pass a
// matching pair.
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

BuiltStore BuildSampleStore() {
    BuiltStore s;
    const Separation photo{SeparationStyle{}};
    const Separation plainPaper{SeparationStyle{1.8, 0.9, 0.9}};

    // The order of these calls becomes the order of the manifest's list. A record may name an
    // identifier whose resource is added later, since it holds only the number.
    Add(s, kDirectoryId, ResourceKind::ColourDirectory, "colour directory", MakeColourDirectory());
    Add(s, kTableGcr, ResourceKind::ColourTable, "photo media, grey-component replacement (type 51)",
        MakeRgbTable({"TK7 photo GCR", 51, photo}));
    Add(s, kTableGrey, ResourceKind::ColourTable, "photo media, neutral grey values (type 50)",
        MakeRgbTable({"TK7 photo grey", 50, photo}));
    Add(s, kTablePlain, ResourceKind::ColourTable, "photo media, plain table (type 0)",
        MakeRgbTable({"TK7 photo", 0, photo}));
    Add(s, kTableCmyk, ResourceKind::ColourTable, "photo media, four-input CMYK table (type 128)",
        MakeCmykTable(photo));
    Add(s, kTableWeight, ResourceKind::ColourTable, "photo media, one-bit black, dot weight 250",
        MakeRgbTable({"TK7 photo 1bit", 0, photo, 250, 100}));
    Add(s, kTablePlainPaper, ResourceKind::ColourTable, "plain paper, grey-component replacement (type 51)",
        MakeRgbTable({"TK7 plain GCR", 51, plainPaper, 100, 120}));
    Add(s, kTablePlainWeight, ResourceKind::ColourTable, "plain paper, one-bit black, dot weight 350",
        MakeRgbTable({"TK7 plain 1bit", 0, plainPaper, 350, 100}));

    Add(s, kSlotMapId, ResourceKind::SlotMap, "calibration slot map",
        SlotMap{{{1, {0, 1, 2, 3, 4, 5, 6}}, {2, {0, 1, 2, 3, 4, 5, 6}}}});
    Add(s, kReferenceCodesId, ResourceKind::ReferenceCodes, "calibration reference codes (code kind 1)",
        ReferenceCodes{false, 1, std::vector<uint8_t>(kInks, 50)});
    for (int32_t group : {kPhotoGroup, kPlainGroup}) {
        Add(s, group + kCalibrationDirectoryOffset, ResourceKind::ColourDirectory,
            "calibration directory of group " + std::to_string(group), MakeCalibrationDirectory(group));
        Add(s, group + kCurvesOffset, ResourceKind::CalibrationCurves,
            "calibration curves of group " + std::to_string(group), MakeCurves());
    }

    // Each list is the grid followed by four matrices, by identifier only, so the grid and
    // matrices added below must keep these numbers.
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
        DitherMatrix{256, 256, VoidAndCluster(256, 256, 0x544b37u)});
    Add(s, kMatrixSmall, ResourceKind::DitherMatrix, "blue-noise dither matrix 64 x 64",
        DitherMatrix{64, 64, VoidAndCluster(64, 64, 0x544b38u)});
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
    // One code per ink. Against the reference codes, 50 for every ink, only the fifth differs.
    m["inkCodes"] = {{"codeSet", 1}, {"codes", {50, 50, 50, 50, 56, 50, 50}}};
    Json media, quality, styles, flavours;
    // The numbers are positions in kMedia and kQuality, which the directories carry too, so they
    // change if either list is reordered. Any, at 0, is left out.
    for (size_t i = 1; i < kMedia.size(); ++i) media[kMedia[i]] = i;
    for (size_t i = 0; i < kQuality.size(); ++i) quality[kQuality[i]] = i;
    // Styles map to the host's tableSelect; 2 asks for the corrections and key 7 = 4.
    styles = {{"Standard", 0}, {"Corrected", 2}, {"Mono", 3}};
    for (const auto &f : kFlavours) flavours[f.name] = f.key8;
    m["keys"] = {{"media", media},     {"quality", quality}, {"style", styles},
                 {"flavour", flavours}, {"inks", {{"count", kInks}}}};
    // Each name must be a key of the maps above. Photo, Normal, Corrected and gcr together lead to
    // table 1001; Mono with weight leads to 1005.
    m["defaults"] = {{"media", "Photo"}, {"quality", "Normal"}, {"style", "Corrected"}, {"flavour", "gcr"},
                     {"monoFlavour", "gcr"}, {"oneBitMonoFlavour", "weight"}};
    Json list = Json::array();
    // This has to follow the last Add, or later resources would be missing from the list. File
    // names come from the identifier alone, so no two resources may share one.
    for (const auto &r : s.resources)
        list.push_back({{"id", r.id}, {"file", ResourceFileName(r.id)}, {"kind", KindName(r.kind)},
                        {"description", r.description}});
    m["resources"] = list;
    return s;
}

}  // namespace tktool
