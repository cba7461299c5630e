/*
 * Builds a fixed chart of colour patches, draws it at the print resolution and judges how well a
 * print of it came out. ReferenceChart sets the order of the patches, and that order ties
 * everything together: gamut distances and readings are matched to patches by index alone.
 * ClassifyChart finds how far each candidate colour lies from what the printer model can print,
 * and AnalyseChart uses those distances to keep unreachable colours out of the in-gamut figures.
 * ToJson and Text then report the same ChartFigures for programs and for readers.
 */
#include "chart.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include "measure.h"
#include "preview.h"

namespace tktool {

namespace {

// Wide enough for the neutral ramp, L 100 down to 0 in steps of 5, to fill exactly one row.
constexpr uint32_t kColumns = 21;
// Side of a square patch in inches; the pixel size follows from the resolution in each direction.
constexpr double kPatchIn = 0.18;

const std::array<uint8_t, 3> kSkin[] = {{255, 224, 196}, {241, 194, 160}, {234, 192, 134}, {224, 172, 130},
                                        {229, 184, 143}, {198, 134, 99},  {194, 150, 130}, {165, 114, 87},
                                        {141, 85, 60},   {120, 75, 50},   {92, 56, 40},    {78, 48, 36}};
struct Named {
    const char *name;
    std::array<uint8_t, 3> rgb;
};
const Named kPastels[] = {{"pastel red", {255, 200, 200}},   {"pastel orange", {255, 220, 180}},
                          {"pastel yellow", {255, 248, 200}}, {"pastel green", {200, 240, 200}},
                          {"pastel mint", {200, 255, 225}},   {"pastel cyan", {200, 245, 245}},
                          {"pastel sky", {185, 220, 255}},    {"pastel blue", {200, 212, 255}},
                          {"pastel lavender", {220, 200, 255}}, {"pastel magenta", {248, 205, 242}},
                          {"pastel pink", {255, 200, 230}},   {"pastel grey", {215, 215, 215}}};
// AnalyseChart finds the solid ink colour for these patches by comparing names, so a name changed
// here must change in its table too, or the patch drops out of the primaries.
const Named kPrimaries[] = {{"red", {255, 0, 0}},  {"green", {0, 255, 0}},   {"blue", {0, 0, 255}},
                            {"cyan", {0, 255, 255}}, {"magenta", {255, 0, 255}}, {"yellow", {255, 255, 0}}};

double Chroma(const Lab &lab) { return std::hypot(lab[1], lab[2]); }

// Hue angle in degrees. atan2 gives -180 to 180, and negative angles are moved up a full turn, so
// -90 becomes 270.
double Hue(const Lab &lab) {
    const double h = std::atan2(lab[2], lab[1]) * 180.0 / std::numbers::pi;
    return h < 0 ? h + 360.0 : h;
}

// The sRGB colour of a CIELAB colour, if sRGB holds it.
std::optional<std::array<uint8_t, 3>> SrgbOf(const Lab &lab) {
    const auto linear = LabToLinear(lab);
    std::array<uint8_t, 3> rgb{};
    for (int c = 0; c < 3; ++c) {
        // The small margin absorbs rounding in the conversion, so a colour on the edge of sRGB,
        // such as white, is not refused. What passes is clamped before it is encoded.
        if (linear[c] < -1e-4 || linear[c] > 1.0 + 1e-4) return std::nullopt;
        rgb[c] = LinearToSrgb(std::clamp(linear[c], 0.0, 1.0));
    }
    return rgb;
}

std::array<double, 3> Linear(const std::array<uint8_t, 3> &rgb) {
    return {SrgbToLinear(rgb[0]), SrgbToLinear(rgb[1]), SrgbToLinear(rgb[2])};
}

// With no values only the count is set and the other figures keep their defaults, since neither
// the percentile nor max_element has anything to work on.
ChartFigures::Spread SpreadOf(const std::vector<double> &values) {
    ChartFigures::Spread s;
    s.count = values.size();
    if (values.empty()) return s;
    std::tie(s.mean, s.p95) = MeanAndP95(values);
    s.max = *std::max_element(values.begin(), values.end());
    return s;
}

Json SpreadJson(const ChartFigures::Spread &s) {
    return {{"patches", s.count}, {"deltaE00Mean", s.mean}, {"deltaE00P95", s.p95}, {"deltaE00Max", s.max}};
}

std::string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

}  // namespace

const char *ChartGroupName(ChartGroup g) {
    switch (g) {
    case ChartGroup::Neutral: return "neutral";
    case ChartGroup::LowChroma: return "low chroma";
    case ChartGroup::Skin: return "skin";
    case ChartGroup::Pastel: return "pastel";
    case ChartGroup::Primary: return "primary";
    }
    return "";
}

Chart ReferenceChart() {
    Chart chart;
    chart.columns = kColumns;
    chart.patchIn = kPatchIn;
    uint32_t column = 0, row = 0;
    // Wraps just before placing a patch rather than just after, so a row that is exactly full does
    // not open an empty one behind it.
    auto add = [&](std::string name, ChartGroup group, const std::array<uint8_t, 3> &rgb) {
        if (column == kColumns) {
            column = 0;
            ++row;
        }
        chart.patches.push_back({std::move(name), group, rgb, column++, row});
    };
    // Starts each group on a fresh row. After the 21 neutrals the column stands at 21, not 0, so
    // this still moves down by one row.
    auto newRow = [&] {
        if (column == 0) return;
        column = 0;
        ++row;
    };
    for (int step = 0; step <= 20; ++step) {
        const double l = 100.0 - 5.0 * step;
        // Black is written directly instead of being converted. The other greys lie inside sRGB,
        // which is why the optional is read without a check.
        const auto rgb = step == 20 ? std::array<uint8_t, 3>{0, 0, 0} : *SrgbOf({l, 0, 0});
        std::string name = "neutral L";
        name += Fixed(l, 0);
        add(std::move(name), ChartGroup::Neutral, rgb);
    }
    newRow();
    // Eight lightnesses, two chromas and eight hues make 128 requests, but a colour sRGB cannot
    // hold is left out without a gap. Later patches move up, so positions must be taken from the
    // chart and not computed from the loops.
    for (double l : {25.0, 35.0, 45.0, 55.0, 65.0, 75.0, 85.0, 92.0})
        for (double c : {15.0, 30.0})
            for (int h = 0; h < 360; h += 45) {
                // Chroma and hue are polar coordinates in the a, b plane: chroma 30 at hue 90 is a
                // = 0, b = 30.
                const double rad = h * std::numbers::pi / 180.0;
                if (const auto rgb = SrgbOf({l, c * std::cos(rad), c * std::sin(rad)})) {
                    // Built by appending: GCC 12 at -O3 sees a false overlap in chained operator+.
                    std::string name = "L";
                    name += Fixed(l, 0);
                    name += " C";
                    name += Fixed(c, 0);
                    name += " h";
                    name += std::to_string(h);
                    add(std::move(name), ChartGroup::LowChroma, *rgb);
                }
            }
    newRow();
    int skin = 0;
    for (const auto &rgb : kSkin) add("skin " + std::to_string(++skin), ChartGroup::Skin, rgb);
    newRow();
    for (const auto &p : kPastels) add(p.name, ChartGroup::Pastel, p.rgb);
    newRow();
    for (const auto &p : kPrimaries) add(p.name, ChartGroup::Primary, p.rgb);
    // The row counter is the index of the last row in use, hence one more for the count.
    chart.rows = row + 1;
    return chart;
}

RgbImage RenderChart(const Chart &chart, uint32_t xdpi, uint32_t ydpi) {
    RgbImage img;
    img.width = static_cast<uint32_t>(std::lround(chart.WidthIn() * xdpi));
    img.height = static_cast<uint32_t>(std::lround(chart.HeightIn() * ydpi));
    img.pixels.assign(size_t{img.width} * img.height * 3, 255);
    // Both edges are rounded from the patch's position, not from a rounded patch size, so
    // neighbours share an edge and errors do not add up. At 360 dpi a patch is 64.8 pixels wide
    // and the edges fall at 0, 65, 130 and 194.
    for (const auto &p : chart.patches) {
        const uint32_t x0 = static_cast<uint32_t>(std::lround(p.column * chart.patchIn * xdpi));
        const uint32_t x1 = std::min(img.width, static_cast<uint32_t>(std::lround((p.column + 1) * chart.patchIn * xdpi)));
        const uint32_t y0 = static_cast<uint32_t>(std::lround(p.row * chart.patchIn * ydpi));
        const uint32_t y1 = std::min(img.height, static_cast<uint32_t>(std::lround((p.row + 1) * chart.patchIn * ydpi)));
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) std::copy(p.rgb.begin(), p.rgb.end(), img.Row(y) + 3 * x);
    }
    return img;
}

CellRect ChartPatchCells(const Chart &chart, size_t patch, uint32_t xdpi, uint32_t ydpi) {
    const ChartPatch &p = chart.patches.at(patch);
    // A sixth of the patch is left out on each side, so that a reading covers the middle two
    // thirds and stays clear of neighbouring colours.
    const double margin = chart.patchIn / 6.0;
    const double x0 = p.column * chart.patchIn + margin, x1 = (p.column + 1) * chart.patchIn - margin;
    const double y0 = p.row * chart.patchIn + margin, y1 = (p.row + 1) * chart.patchIn - margin;
    // Starts round up and ends round down, so the rectangle never grows into the margin. In column
    // 1 at 360 dpi, 75.6 becomes 76 and 118.8 becomes 118.
    return {static_cast<uint32_t>(std::ceil(x0 * xdpi)), static_cast<uint32_t>(std::ceil(y0 * ydpi)),
            static_cast<uint32_t>(std::floor(x1 * xdpi)), static_cast<uint32_t>(std::floor(y1 * ydpi))};
}

// Neutrals and primaries are not candidates: AnalyseChart judges them by figures of their own, the
// lightness ramp and the share of the solid inks' chroma.
bool IsGamutCandidate(ChartGroup g) {
    return g == ChartGroup::LowChroma || g == ChartGroup::Skin || g == ChartGroup::Pastel;
}

ChartGamut ClassifyChart(const Chart &chart, const Separation &model) {
    const PrinterGamut gamut(model);
    ChartGamut g;
    for (const ChartPatch &p : chart.patches) {
        const Lab asked = SrgbToLab(p.rgb);
        // Patches that are not candidates still get an entry, with distance 0 and their own colour
        // as the nearest, so that both lists stay in step with the chart's patch indices.
        const auto nearest = IsGamutCandidate(p.group) ? gamut.NearestTo(asked) : PrinterGamut::Nearest{0.0, asked, {}};
        g.distance.push_back(nearest.deltaE);
        g.nearest.push_back(nearest.lab);
    }
    return g;
}

// Gives nothing when the manifest has no printer model or its record cannot be turned into one.
// AnalyseChart then falls back to counting every candidate as in gamut.
std::optional<ChartGamut> ClassifyChart(const Chart &chart, const Json &manifest) {
    const auto record = manifest.find("printerModel");
    if (record == manifest.end()) return std::nullopt;
    const auto model = PrinterModelFromJson(*record);
    if (!model) return std::nullopt;
    return ClassifyChart(chart, *model);
}

ChartFigures AnalyseChart(const Chart &chart, const std::vector<ChartReading> &readings,
                          const std::optional<SolidInks> &solids, bool mono, const std::optional<ChartGamut> &gamut) {
    ChartFigures f;
    f.mono = mono;
    // Monochrome is tested first, so a gamut passed along with a monochrome print is ignored.
    f.basis = mono ? ChartFigures::Basis::Monochrome
                   : gamut ? ChartFigures::Basis::Model : ChartFigures::Basis::UnknownModel;
    const bool byModel = f.basis == ChartFigures::Basis::Model;
    std::vector<double> inGamut, low, skin, pastel, candidates, candidateLow, candidateSkin, candidatePastel;
    std::vector<std::pair<double, std::string>> ranked;
    std::vector<double> neutralDeltaL;
    // Starts at infinity so that the first neutral patch cannot fail the test for falling
    // lightness.
    double lastL = HUGE_VAL;
    for (size_t i = 0; i < chart.patches.size(); ++i) {
        const ChartPatch &p = chart.patches[i];
        // Expects one reading per patch in chart order; with fewer, at() throws instead of pairing
        // patches with the wrong readings.
        const ChartReading &r = readings.at(i);
        if (p.group == ChartGroup::Neutral) {
            neutralDeltaL.push_back(std::abs(r.printed[0] - r.asked[0]));
            f.neutralMaxChroma = std::max(f.neutralMaxChroma, Chroma(r.printed));
            // Equal lightness counts as a failure too, so two steps that print alike clear the
            // flag. The test relies on the chart listing its neutrals from white to black.
            if (r.printed[0] >= lastL) f.neutralFalls = false;
            lastL = r.printed[0];
            // Ends up as the lightness of the last neutral patch, the black one, even if an
            // earlier patch printed darker.
            f.darkestL = r.printed[0];
        }
        if (!IsGamutCandidate(p.group)) continue;
        candidates.push_back(r.deltaE);
        (p.group == ChartGroup::LowChroma ? candidateLow : p.group == ChartGroup::Skin ? candidateSkin : candidatePastel)
            .push_back(r.deltaE);
        // Without a model the distance is 0, so no candidate is set aside as out of gamut and the
        // gamut pointer is not followed below.
        const double distance = byModel ? gamut->distance.at(i) : 0.0;
        if (distance > kGamutTolerance) {
            f.outOfGamut.push_back({p.name, distance, r.deltaE, r.asked, gamut->nearest.at(i)});
            continue;
        }
        inGamut.push_back(r.deltaE);
        (p.group == ChartGroup::LowChroma ? low : p.group == ChartGroup::Skin ? skin : pastel).push_back(r.deltaE);
        ranked.push_back({r.deltaE, p.name});
    }
    f.inGamut = SpreadOf(inGamut);
    f.lowChroma = SpreadOf(low);
    f.skin = SpreadOf(skin);
    f.pastel = SpreadOf(pastel);
    f.candidates = SpreadOf(candidates);
    f.candidateLowChroma = SpreadOf(candidateLow);
    f.candidateSkin = SpreadOf(candidateSkin);
    f.candidatePastel = SpreadOf(candidatePastel);
    // What the print adds to an error that could not be avoided: a patch 5 from the gamut that
    // prints with an error of 7 contributes 2. The value is negative when the print comes closer
    // than the model's nearest colour.
    std::vector<double> beyond;
    for (const auto &o : f.outOfGamut) beyond.push_back(o.deltaE - o.distance);
    f.beyondGamut = SpreadOf(beyond);
    std::sort(f.outOfGamut.begin(), f.outOfGamut.end(),
              [](const auto &a, const auto &b) { return a.distance > b.distance; });
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    // The list is sorted by falling error, so these are the five largest, or fewer if fewer
    // patches are in gamut.
    for (size_t i = 0; i < std::min<size_t>(5, ranked.size()); ++i) f.worst.push_back({ranked[i].second, ranked[i].first});
    double sum = 0;
    for (double d : neutralDeltaL) sum += d;
    f.neutralMeanAbsDeltaL = neutralDeltaL.empty() ? 0 : sum / neutralDeltaL.size();
    // The comparison needs measured solid inks, and chroma says nothing about a monochrome print;
    // in either case the primaries stay empty.
    if (solids && !mono) {
        const auto c = Linear(solids->cyan), m = Linear(solids->magenta), y = Linear(solids->yellow);
        // Two solid inks printed over each other pass the product of their light, channel by
        // channel. That holds for linear values only, which is why the solids go through Linear
        // first.
        auto times = [](const std::array<double, 3> &a, const std::array<double, 3> &b) {
            return std::array<double, 3>{a[0] * b[0], a[1] * b[1], a[2] * b[2]};
        };
        const std::pair<const char *, std::array<double, 3>> made[] = {
            {"red", times(m, y)}, {"green", times(c, y)}, {"blue", times(c, m)},
            {"cyan", c},          {"magenta", m},         {"yellow", y}};
        for (size_t i = 0; i < chart.patches.size(); ++i) {
            const ChartPatch &p = chart.patches[i];
            if (p.group != ChartGroup::Primary) continue;
            for (const auto &[name, light] : made)
                if (p.name == name) {
                    const Lab solid = LinearToLab(light);
                    const Lab &printed = readings[i].printed;
                    double dh = std::abs(Hue(printed) - Hue(solid));
                    // Takes the shorter way round the circle: hues of 350 and 10 differ by 340,
                    // which becomes 20.
                    if (dh > 180) dh = 360 - dh;
                    f.primaries.push_back({name, Chroma(printed), Chroma(solid), Chroma(printed) / Chroma(solid), dh});
                }
        }
    }
    return f;
}

Json ChartFigures::ToJson() const {
    Json j;
    j["against"] = mono ? "lightness" : "colour";
    j["inGamutBasis"] = basis == Basis::Model          ? "printer model"
                        : basis == Basis::UnknownModel ? "every candidate: the printer's model is unknown"
                                                       : "every candidate: a monochrome print is judged by lightness";
    j["gamutTolerance"] = kGamutTolerance;
    j["inGamut"] = SpreadJson(inGamut);
    j["lowChroma"] = SpreadJson(lowChroma);
    j["skin"] = SpreadJson(skin);
    j["pastel"] = SpreadJson(pastel);
    // The total has to be stored before the three groups are added inside it, because this
    // assignment replaces the whole object.
    j["candidates"] = SpreadJson(candidates);
    j["candidates"]["lowChroma"] = SpreadJson(candidateLowChroma);
    j["candidates"]["skin"] = SpreadJson(candidateSkin);
    j["candidates"]["pastel"] = SpreadJson(candidatePastel);
    // Created as an array explicitly, so that an empty list is written as [] and not as null.
    Json out = Json::array();
    for (const auto &o : outOfGamut)
        out.push_back({{"name", o.name}, {"distanceToGamut", o.distance}, {"deltaE00", o.deltaE}, {"lab", o.asked},
                       {"nearestPrintableLab", o.nearest}});
    j["outOfGamut"] = out;
    j["outOfGamutBeyondDistance"] = SpreadJson(beyondGamut);
    Json w = Json::array();
    for (const auto &[name, de] : worst) w.push_back({{"name", name}, {"deltaE00", de}});
    j["worst"] = w;
    j["neutral"] = {{"lightnessFallsAtEveryStep", neutralFalls},
                    {"meanAbsDeltaL", neutralMeanAbsDeltaL},
                    {"maxChroma", neutralMaxChroma},
                    {"darkestL", darkestL}};
    Json p = Json::array();
    for (const auto &q : primaries)
        p.push_back({{"name", q.name}, {"chroma", q.chroma}, {"solidChroma", q.solidChroma}, {"share", q.share},
                     {"hueDifference", q.deltaHue}});
    j["primaries"] = p;
    return j;
}

std::string ChartFigures::Text() const {
    std::ostringstream os;
    auto spread = [&](const std::string &name, const Spread &s) {
        os << "  " << name << " (" << s.count << "): dE00 mean " << Fixed(s.mean, 2) << ", 95th percentile "
           << Fixed(s.p95, 2) << ", max " << Fixed(s.max, 2) << "\n";
    };
    os << (mono ? "Judged against the chart's CIE lightness; every candidate counts as in gamut.\n" : "");
    if (basis == Basis::UnknownModel)
        os << "  The store records no printer model (a store not made by this tool's builder, or an older one): "
              "every candidate counts as in gamut.\n";
    // The counts show how many candidates the in-gamut figures rest on, since a small gamut would
    // otherwise make them look better than they are.
    if (basis == Basis::Model)
        os << "  in the printer's gamut: the candidates whose colour its model prints within "
           << Fixed(kGamutTolerance, 1) << " dE00, " << inGamut.count << " of " << candidates.count << "\n";
    spread("in gamut: low chroma, skin, pastels", inGamut);
    spread("  low chroma", lowChroma);
    spread("  skin tones", skin);
    spread("  pastels", pastel);
    os << "  worst in gamut:";
    for (const auto &[patch, de] : worst) os << " " << patch << " " << Fixed(de, 1) << ";";
    os << "\n";
    // On any other basis the in-gamut figures already cover every candidate, so this block would
    // only repeat them.
    if (basis == Basis::Model) {
        spread("all candidates, in gamut or not", candidates);
        spread("  low chroma", candidateLowChroma);
        spread("  skin tones", candidateSkin);
        spread("  pastels", candidatePastel);
        os << "  out of gamut (" << outOfGamut.size()
           << "): the nearest colour the inks print within the ink limit is farther; distance to the gamut / "
              "printed dE00:\n   ";
        for (const auto &o : outOfGamut) os << " " << o.name << " " << Fixed(o.distance, 1) << " / " << Fixed(o.deltaE, 1) << ";";
        os << "\n";
        if (!outOfGamut.empty())
            os << "    printed beyond the distance to the gamut: mean " << Fixed(beyondGamut.mean, 2) << ", max "
               << Fixed(beyondGamut.max, 2) << "\n";
    }
    os << "  neutral ramp: lightness falls at every step: " << (neutralFalls ? "yes" : "NO") << ", mean |dL*| "
       << Fixed(neutralMeanAbsDeltaL, 2) << ", max C* " << Fixed(neutralMaxChroma, 2) << ", darkest L* "
       << Fixed(darkestL, 1) << "\n";
    if (!primaries.empty()) {
        os << "  primaries and secondaries, chroma as a share of the solid inks':";
        // The share is stored as a fraction and shown as a percentage, 0.87 as 87 %. It can pass
        // 100 when a patch prints with more chroma than the solids predict.
        for (const auto &q : primaries) os << " " << q.name << " " << Fixed(100.0 * q.share, 0) << " %;";
        os << "\n";
    }
    return os.str();
}

}  // namespace tktool
