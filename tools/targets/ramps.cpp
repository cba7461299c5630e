/*
 * Lays out a chart of colour ramps and a hue ring, then measures how evenly a print of it steps
 * from patch to patch. The two halves are joined by order alone: RampChart writes one row per
 * colour and the ring last, and AnalyseRamps relies on that layout and on readings listed in patch
 * order. Each row is reduced to one line of figures, which the JSON and text outputs report.
 */
#include "ramps.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

namespace tktool {

namespace {

// With 65 columns and 7 rows the chart comes to 7.8 by 0.84 inches.
constexpr double kRampPatchIn = 0.12;

struct Primary {
    const char *name;
    std::array<uint8_t, 3> rgb;
};
// The order here is the row order, and AnalyseRamps looks up a ramp's name by its row number.
constexpr Primary kRampColours[] = {{"red", {255, 0, 0}},  {"yellow", {255, 255, 0}}, {"green", {0, 255, 0}},
                                    {"cyan", {0, 255, 255}}, {"blue", {0, 0, 255}},     {"magenta", {255, 0, 255}}};

// t is not clamped, so callers must keep it within 0 to 1 for the result to fit a byte.
uint8_t Mix(double from, double to, double t) { return static_cast<uint8_t>(std::lround(from + t * (to - from))); }

double Hue(const Lab &lab) {
    const double h = std::atan2(lab[2], lab[1]) * 180.0 / std::numbers::pi;
    return h < 0 ? h + 360.0 : h;
}

// The turn from one hue to the next, -180 to 180.
double Turn(double from, double to) {
    // Takes the short way round: from 350 to 10 the raw difference of -340 becomes +20.
    double d = to - from;
    while (d > 180) d -= 360;
    while (d < -180) d += 360;
    return d;
}

std::string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

}  // namespace

Chart RampChart() {
    Chart chart;
    chart.columns = 2 * kRampSteps + 1;
    chart.patchIn = kRampPatchIn;
    uint32_t row = 0;
    for (const Primary &p : kRampColours) {
        // Step 0 is white, 32 the pure colour and 64 black, the colour appearing just once. Red at
        // step 16 is (255, 128, 128), at step 48 (128, 0, 0).
        for (int s = 0; s <= 2 * kRampSteps; ++s) {
            std::array<uint8_t, 3> rgb{};
            for (int c = 0; c < 3; ++c)
                rgb[c] = s <= kRampSteps ? Mix(255, p.rgb[c], double(s) / kRampSteps)
                                         : Mix(p.rgb[c], 0, double(s - kRampSteps) / kRampSteps);
            chart.patches.push_back({std::string(p.name) + " " + std::to_string(s), ChartGroup::Primary, rgb,
                                     static_cast<uint32_t>(s), row});
        }
        ++row;
    }
    // The ring walks the cube's edges: one channel rises or falls at a time.
    constexpr int kPerEdge = kRingHues / 6;
    // kRingHues must be a multiple of 6; otherwise the last patches would get edge 6, past the end
    // of the table below.
    for (int i = 0; i < kRingHues; ++i) {
        const int edge = i / kPerEdge;
        // t stops at 7/8, so each corner appears once, as the start of the next edge. Patch 12 is
        // halfway along edge 1: (128, 255, 0).
        const double t = double(i % kPerEdge) / kPerEdge;
        const uint8_t up = Mix(0, 255, t), down = Mix(255, 0, t);
        const std::array<std::array<uint8_t, 3>, 6> at{{{255, up, 0}, {down, 255, 0}, {0, 255, up},
                                                        {0, down, 255}, {up, 0, 255}, {255, 0, down}}};
        chart.patches.push_back({"ring " + std::to_string(i), ChartGroup::Primary, at[edge],
                                 static_cast<uint32_t>(i), row});
    }
    chart.rows = row + 1;
    return chart;
}

RampFigures AnalyseRamps(const Chart &chart, const std::vector<ChartReading> &readings) {
    RampFigures f;
    std::vector<std::vector<size_t>> rows(chart.rows);
    // Patches keep their chart order within a row, so list neighbours are also neighbours in
    // colour.
    for (size_t i = 0; i < chart.patches.size(); ++i) rows.at(chart.patches[i].row).push_back(i);
    for (uint32_t row = 0; row < chart.rows; ++row) {
        const auto &patches = rows[row];
        const bool ring = row + 1 == chart.rows;
        RampFigures::Line line;
        line.name = ring ? "ring" : kRampColours[row].name;
        line.patches = patches.size();
        std::vector<double> steps;
        // The ring closes on itself.
        const size_t count = ring ? patches.size() : patches.size() - 1;
        for (size_t s = 0; s < count; ++s) {
            // The wrap matters only for the ring, whose last step runs from patch 47 back to patch
            // 0.
            const ChartReading &a = readings.at(patches[s]), &b = readings.at(patches[(s + 1) % patches.size()]);
            const double asked = DeltaE00(a.asked, b.asked);
            // A ratio of 1 means the print kept the size of the step. Two patches asked to be the
            // same colour count as 0, avoiding a division by zero.
            steps.push_back(asked > 1e-9 ? DeltaE00(a.printed, b.printed) / asked : 0.0);
            if (b.asked[0] < a.asked[0]) line.lightnessRise = std::max(line.lightnessRise, b.printed[0] - a.printed[0]);
            if (ring) {
                // Opposite signs mean the printed hue went against the asked direction; the size
                // of that turn is what is kept.
                const double way = Turn(Hue(a.asked), Hue(b.asked));
                const double turn = Turn(Hue(a.printed), Hue(b.printed));
                if (way * turn < 0) line.hueTurnBack = std::max(line.hueTurnBack, std::abs(turn));
            }
        }
        // Sorts a copy, since the position in steps is needed to locate the worst one.
        std::vector<double> sorted = steps;
        std::sort(sorted.begin(), sorted.end());
        // With an even count this is the upper of the two middle values: for 64 steps, the 33rd
        // smallest.
        line.medianStep = sorted.empty() ? 0 : sorted[sorted.size() / 2];
        const auto worst = std::max_element(steps.begin(), steps.end());
        if (worst != steps.end()) {
            line.worstStep = *worst;
            // Step s ends at patch s + 1, and the ring's closing step ends at patch 0. Among equal
            // steps the first is reported.
            line.worstAt = static_cast<size_t>(worst - steps.begin() + 1) % patches.size();
        }
        line.worstOverMedian = line.medianStep > 0 ? line.worstStep / line.medianStep : 0;
        f.lines.push_back(line);
    }
    return f;
}

Json RampFigures::ToJson() const {
    Json j = Json::array();
    for (const Line &l : lines)
        j.push_back({{"name", l.name}, {"patches", l.patches}, {"medianStep", l.medianStep}, {"worstStep", l.worstStep},
                     {"worstOverMedian", l.worstOverMedian}, {"worstAt", l.worstAt},
                     {"lightnessRise", l.lightnessRise}, {"hueTurnBack", l.hueTurnBack}});
    return j;
}

std::string RampFigures::Text() const {
    std::ostringstream os;
    os << "  step = printed dE00 / asked dE00 between neighbours\n";
    for (const Line &l : lines)
        os << "  " << l.name << ": worst step " << Fixed(l.worstOverMedian, 2) << " x median (at patch " << l.worstAt
           << "), L* rise " << Fixed(l.lightnessRise, 2) << (l.name == "ring" ? ", hue back " + Fixed(l.hueTurnBack, 1) : "")
           << "\n";
    return os.str();
}

}  // namespace tktool
