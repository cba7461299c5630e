// The reference chart: flat patches of known colour on which a print's
// fidelity is judged — a neutral ramp even in lightness, colours of low
// chroma across lightness and hue, skin tones, pastels, and the six primaries
// and secondaries.  The chart is laid out in rows, a group to a row or more,
// and drawn at any print resolution from one description in inches.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "colour.h"
#include "rgb_image.h"
#include "resources.h"
#include "separation.h"

namespace tktool {

enum class ChartGroup { Neutral, LowChroma, Skin, Pastel, Primary };
const char *ChartGroupName(ChartGroup g);

struct ChartPatch {
    std::string name;
    ChartGroup group;
    std::array<uint8_t, 3> rgb;
    uint32_t column = 0, row = 0;  // place on the chart
};

struct Chart {
    std::vector<ChartPatch> patches;
    uint32_t columns = 0, rows = 0;
    double patchIn = 0;  // side of a patch in inches
    double WidthIn() const { return columns * patchIn; }
    double HeightIn() const { return rows * patchIn; }
};

// The chart: neutrals from L* 100 to 0 in steps of 5 (the last is black),
// low-chroma colours (C* 15 and 30 at eight hues, L* 25 to 92, those sRGB
// holds), skin tones, pastels, and red, green, blue, cyan, magenta, yellow.
Chart ReferenceChart();

RgbImage RenderChart(const Chart &chart, uint32_t xdpi, uint32_t ydpi);

// The print cells a patch is measured over: its middle, a sixth of its side
// left out all round so that its edges and the error carried across them do
// not count.
struct CellRect {
    uint32_t x0, y0, x1, y1;
};
CellRect ChartPatchCells(const Chart &chart, size_t patch, uint32_t xdpi, uint32_t ydpi);

// What one patch printed as, and its difference from what it asked for
// (against its CIE lightness alone in a monochrome print).
struct ChartReading {
    Lab asked, printed;
    double deltaE;
};

// The solid inks a colour print makes its primaries and secondaries from
// (sRGB of each ink alone at full coverage).
struct SolidInks {
    std::array<uint8_t, 3> cyan, magenta, yellow;
};

// The low-chroma, skin and pastel patches are the candidates for the group
// judged by colour difference; those the printer can print make the group.
bool IsGamutCandidate(ChartGroup g);

// A patch is inside the printer's gamut unless the nearest colour the
// printer's model prints within its ink limit is farther from it (CIEDE2000)
// than this.  The model's own error against the measured print is 1.3 on
// average and 3.9 at the 95th percentile, so a patch leaves the group only
// when the model is sure the inks cannot reach it: a patch the printer might
// print is never excluded on the model's word, and one in the group that the
// inks only nearly reach still counts its whole difference.
constexpr double kGamutTolerance = 4.0;

// The chart against a printer's gamut: for each candidate patch the
// distance from its colour to the nearest colour the model prints (0 for
// other patches).  It depends on the model alone, never on a print.
struct ChartGamut {
    std::vector<double> distance;  // by patch
    std::vector<Lab> nearest;      // by patch: the nearest colour the model prints
};
ChartGamut ClassifyChart(const Chart &chart, const Separation &model);
// The same from a store's manifest; none when it records no printer model
// (a store not made by this tool's builder).
std::optional<ChartGamut> ClassifyChart(const Chart &chart, const Json &manifest);

// The chart's figures: the in-gamut colours (the candidates the printer can
// print) by CIEDE2000, and all candidates; the neutral ramp by lightness and
// chroma; the chroma of the primaries and secondaries as a share of that of
// the solid inks or ink pairs (overprinted, the inks' light multiplying)
// that make them.
struct ChartFigures {
    struct Spread {
        size_t count = 0;
        double mean = 0, p95 = 0, max = 0;
    };
    // How the in-gamut group was chosen: by the printer's model; every
    // candidate, the model being unknown; every candidate, a monochrome print
    // being judged by lightness alone.
    enum class Basis { Model, UnknownModel, Monochrome };
    Basis basis = Basis::Model;
    Spread inGamut, lowChroma, skin, pastel;  // the in-gamut group, and by kind
    Spread candidates, candidateLowChroma, candidateSkin, candidatePastel;
    struct OutOfGamut {
        std::string name;
        double distance, deltaE;  // to the printer's gamut; printed
        Lab asked, nearest;       // the nearest colour the model prints
    };
    std::vector<OutOfGamut> outOfGamut;  // farthest first
    // Their printed difference less their distance to the gamut: what the
    // print misses beyond what the inks cannot reach.
    Spread beyondGamut;
    std::vector<std::pair<std::string, double>> worst;  // in-gamut patches, largest difference first
    bool neutralFalls = true;   // printed L* falls at every step
    double neutralMeanAbsDeltaL = 0, neutralMaxChroma = 0, darkestL = 0;
    struct Primary {
        std::string name;
        double chroma, solidChroma, share, deltaHue;
    };
    std::vector<Primary> primaries;  // empty for a monochrome print
    bool mono = false;
    Json ToJson() const;
    std::string Text() const;
};

// `gamut` none: the printer's model is unknown.  A monochrome print ignores it.
ChartFigures AnalyseChart(const Chart &chart, const std::vector<ChartReading> &readings,
                          const std::optional<SolidInks> &solids, bool mono,
                          const std::optional<ChartGamut> &gamut = std::nullopt);

}  // namespace tktool
