/*
 * Builds the parts of a run's JSON record that are common to its front ends, along with a one-line
 * text form of the colour choices. Most functions return a new value; AddUnits instead edits a
 * record already filled, picking from a fixed table, so it must come after the figures.
 */
#include "run_record.h"

#include "preview.h"

namespace tktool {

namespace {

std::string Pair(const Resolution &r) { return std::to_string(r.x) + "x" + std::to_string(r.y); }

// The unit of each figure a page's record may hold, by its key.
const Json &Units() {
    // Built on the first call and shared after that; C++ runs the initialisation of a local static
    // once even when several threads arrive together.
    static const Json units = [] {
        const std::string seconds = "s";
        const Json fidelity = {{"deltaE00Mean", "CIEDE2000"},
                               {"deltaE00P95", "CIEDE2000"},
                               {"deltaE00Max", "CIEDE2000"},
                               {"darkestNeutralL", "CIE L* (paper 100)"},
                               {"lowPassMm", "mm"}};
        Json u;
        u["source"] = {{"width", "pixels"}, {"height", "pixels"}, {"page", "counted from 1"},
                       {"pages", "pages"}, {"bitsPerSample", "bits"}};
        u["resolution"] = "dpi";
        u["dots"] = "dot positions";
        u["pixels"] = "dot positions";
        u["printInches"] = "in";
        u["dotBits"] = "bits a dot";
        u["seconds"] = seconds;
        u["dotsPerSecond"] = "dot positions a second";
        u["halftoneSeconds"] = seconds;
        u["wallSeconds"] = seconds;
        u["wallParts"] = seconds;
        u["halftoneSpanSeconds"] = "s from the page's start (first call, end of the last)";
        u["cpuSeconds"] = "s of processor time";
        u["screeningWaitSeconds"] = seconds;
        u["halftoneCalls"] = "calls";
        u["coverage"] = "share of paper, 0 to 1";
        u["previewDpi"] = "dpi";
        u["fidelity"] = fidelity;
        u["patches"] = {{"rgb", "sRGB, 0 to 255"},
                        {"coverage", "share of the patch, 0 to 1"},
                        {"totalCoverage", "share of the patch, 0 to 1, all inks"},
                        {"inkDarkness", "coverage times darkness (1 - luminance) of the ink, all inks"},
                        {"reflectance", "luminance of the print, paper 1"},
                        {"lab", "CIELAB (paper L* 100)"},
                        {"printedLab", "CIELAB (paper L* 100)"},
                        {"deltaE00", "CIEDE2000"}};
        return u;
    }();
    return units;
}

}  // namespace

Json ToolJson(const RunOrigin &origin) { return {{"name", "tintkern"}, {"version", origin.version}}; }

Json ColourRecordJson(const ColourNames &names, const ColourSession &session) {
    Json j;
    j["media"] = names.media;
    j["quality"] = names.quality;
    j["style"] = names.style;
    j["flavour"] = names.flavour;
    const LutRecord &lut = session.Lut();
    Json table = {{"resource", session.TableResourceId()}, {"code", lut.tableCode}};
    // The key is written either way, with null when names.madeFor is empty, so a missing
    // resolution pair shows in the record.
    table["madeFor"] = names.madeFor ? Json::array({names.madeFor->x, names.madeFor->y}) : Json(nullptr);
    j["table"] = table;
    j["negotiation"] = StepsToJson(session.Steps());
    return j;
}

// The part in brackets is left out when names.madeFor is empty, which also keeps the empty
// optional from being dereferenced for Pair.
std::string ColourRecordText(const ColourNames &names, const ColourSession &session) {
    return "media " + names.media + ", quality " + names.quality +
           (names.madeFor ? " (tables for " + Pair(*names.madeFor) + ")" : "") + ", style " + names.style +
           ", flavour " + names.flavour + ", table " + std::to_string(session.TableResourceId());
}

// bits must be 1 or 2, since kTwoBit names four codes. One bit gives codes 0 and 1, named none and
// large. The grey runs against the code: with two bits, code 0 has grey 3 and code 3 has grey 0.
Json DotKeyJson(int bits) {
    static const char *const kTwoBit[] = {"none", "small", "medium", "large"};
    const DotAreas areas;
    const int codes = 1 << bits;
    Json key = Json::array();
    for (int code = 0; code < codes; ++code)
        key.push_back({{"code", code},
                       {"dot", bits == 1 ? (code ? "large" : "none") : kTwoBit[code]},
                       {"planeGrey", codes - 1 - code},
                       {"area", areas.Of(bits, code)}});
    return key;
}

void AddUnits(Json &record) {
    Json units = Json::object();
    // Only top-level keys are matched, and a nested entry such as fidelity is copied whole, even
    // if the record holds just some of its figures. Keys the table lacks get no unit.
    for (const auto &[key, unit] : Units().items())
        if (record.contains(key)) units[key] = unit;
    record["units"] = units;
}

}  // namespace tktool
