// The ramp chart: white to each of red, yellow, green, cyan, blue and magenta
// and on to black, and a ring of the most saturated hues sRGB holds.  A print
// whose colour handling has a seam shows it here as a step far larger than
// its neighbours', a ramp that lightens where it should darken, or a ring
// whose hue turns back.
#pragma once

#include <string>
#include <vector>

#include "chart.h"

namespace tktool {

// Patches from white to a colour and from it to black, each way.
constexpr int kRampSteps = 32;
// Hues of the ring: sRGB's six corners and the edges between them.
constexpr int kRingHues = 48;

// Six ramps of 2 kRampSteps + 1 patches, a row each (red, yellow, green,
// cyan, blue, magenta), and the ring in the last row, from red through
// yellow, green, cyan, blue and magenta (kRingHues patches).
Chart RampChart();

// Along a ramp or the ring: each step between neighbouring patches as the
// printed colour difference over the asked one (CIEDE2000), the largest of
// them over their median, the most printed L* rises where the asked L*
// falls, and (the ring) the most the printed hue turns back against the
// asked one's way round.
struct RampFigures {
    struct Line {
        std::string name;
        size_t patches = 0;
        double medianStep = 0, worstStep = 0, worstOverMedian = 0;
        size_t worstAt = 0;  // the patch the worst step arrives at
        double lightnessRise = 0, hueTurnBack = 0;
    };
    std::vector<Line> lines;  // the six ramps, then the ring
    Json ToJson() const;
    std::string Text() const;
};
RampFigures AnalyseRamps(const Chart &chart, const std::vector<ChartReading> &readings);

}  // namespace tktool
