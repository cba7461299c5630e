// The ink model of the sample printer, built from measurements of its own
// prints, and the separation that inverts it: how an RGB or CMYK request is
// split into the seven inks.  Used only to generate the sample colour tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "colour.h"
#include "resources.h"

namespace tktool {

// Table channels of the sample printer, in the order the screening expects
// them: dark and light cyan, dark and light magenta, yellow, black, light
// black, and one unused byte that pads an entry to eight.
enum InkChannel : int { kCyan, kLightCyan, kMagenta, kLightMagenta, kYellow, kBlack, kLightBlack, kInkChannels };
constexpr int kTableChannels = 8;

// The colour of each ink on paper at full coverage (sRGB), by table channel.
constexpr std::array<std::array<uint8_t, 3>, kInkChannels> kInkColours{{
    {0, 160, 228},    // cyan
    {148, 214, 245},  // light cyan
    {228, 0, 124},    // magenta
    {246, 160, 205},  // light magenta
    {255, 226, 0},    // yellow
    {28, 28, 30},     // black
    {150, 150, 152},  // light black
}};

using Entry = std::array<uint8_t, kTableChannels>;
using Light = std::array<double, 3>;  // linear light, 1 for paper

// The light one ink lets through alone, measured at some table values.
struct InkRamp {
    std::vector<double> values;  // table values, rising from 0
    std::vector<Light> light;
    Light At(double value) const;
};

struct SeparationStyle {
    double totalInkLimit = 3.0;  // sum of all inks' table values, in full amounts (255)
};

// What the separation reaches and how it was made, for reports.
struct SeparationFacts {
    double darkestL = 0;  // the darkest neutral the inks print
    int outOfGamut = 0;   // grid points whose chroma was reduced
    int moved = 0;        // grid points not printed as asked
};

// The tones of a colour: cyan, magenta, yellow and black, each 0 (none) to 1
// (its darkest), spaced evenly in colour difference from paper.
using Tones = std::array<double, 4>;

class PrinterGamut;

// The tone target: every combination of these levels, black slowest.
constexpr int kToneLevels = 5;       // cyan, magenta, yellow
constexpr int kBlackToneLevels = 5;  // black
constexpr int kToneTargetSize = kToneLevels * kToneLevels * kToneLevels * kBlackToneLevels;
Tones ToneTargetPoint(int index);

class Separation {
public:
    // Splits each colour's tone between its dark and light ink from the
    // measured single-ink ramps (by table channel).
    Separation(const std::array<InkRamp, kInkChannels> &ramps, const SeparationStyle &style);

    // Table values of a colour's tones.
    std::array<double, kInkChannels> Values(const Tones &tones) const;

    // The model of the printer: each ink covers a share of the paper, read
    // from its own measured ramp, and the inks' dots are partly laid on one
    // another (the screening places the dots of all inks alike) and partly
    // at random.  `printed` and `measured` are the entries of the tone target
    // and their measured prints, from which the share laid on one another is
    // fitted.
    void SetToneTarget(const std::vector<Entry> &printed, const std::vector<Light> &measured);
    Light Print(const Tones &tones) const;
    Light PrintValues(const std::array<double, kInkChannels> &values) const;
    // The same with a given share of the dots laid on one another.
    Light PrintValues(const std::array<double, kInkChannels> &values, double overlap) const;
    double Overlap() const { return overlap_; }
    // Sets the share of the dots laid on one another (a model recorded
    // earlier, whose tone target is not printed again).
    void SetOverlap(double overlap) { overlap_ = overlap; }
    const std::array<InkRamp, kInkChannels> &Ramps() const { return ramps_; }
    const SeparationStyle &Style() const { return style_; }
    Lab LabOf(const Tones &tones) const;
    // All inks' table values of the tones together, in full amounts (255).
    double TotalInk(const Tones &tones) const;

    // RGB request, 0 to 255 (255 white): the request's colour, its lightness
    // scaled between the printer's black and paper, printed as asked where
    // the inks reach it, else moved toward what they reach (see Rgb); its
    // tones.
    Tones Rgb(uint8_t r, uint8_t g, uint8_t b);
    // Colours of modest chroma out of reach are printed at the nearest
    // colour the model prints within the ink limit, from this search (null:
    // by reducing their chroma at constant hue).
    void SetGamut(const PrinterGamut *gamut) { gamut_ = gamut; }
    // The table entry of a colour's tones.
    Entry EntryOf(const Tones &tones) const;
    const SeparationFacts &Facts() const { return facts_; }

private:
    struct Split {
        std::vector<double> dark, light;  // by tone, kSplitSteps + 1 samples
    };
    Split MakeSplit(int darkInk, int lightInk) const;
    // The black tone of a grey of this lightness; of a colour.
    double GreyBlack(double lightness) const;
    double BlackFor(const Lab &target) const;
    // Chromatic tones printing `target` with black `k`; false when out of reach.
    bool Solve(const Lab &target, double k, std::array<double, 3> &cmy) const;
    // The chromatic tones of the sampled colour nearest to `target` at about
    // black `k`: a start for a solve.
    std::array<double, 3> NearestStart(const Lab &target, double k) const;
    static constexpr int kStartSteps = 7, kStartBlacks = 5;
    std::array<std::vector<std::pair<Lab, std::array<double, 3>>>, kStartBlacks> starts_;
    Tones Grey(uint8_t level);
    // The colour the request is printed as, before the last clip.
    Lab Compress(const Lab &asked) const;
    // The hue a request of this hue is printed at, `reach` its chroma as a
    // share of the most chromatic request of its hue.
    double PrinterHue(double hue, double reach) const;
    std::vector<std::array<double, 2>> cornerHues_;  // RGB corner hue, turn to its inks' hue
    void FindCusps();

    // Most chromatic colour at each hue (bins of kHueStep degrees): the
    // printer's, and the RGB requests' with their lightness scaled as
    // printed.  L*, C* each.
    static constexpr int kHueBins = 72;
    std::array<std::array<double, 2>, kHueBins> printerCusp_{}, requestCusp_{};

    std::array<InkRamp, kInkChannels> ramps_;
    SeparationStyle style_;
    std::array<Split, 4> splits_;
    double overlap_ = 0.7;  // share of the dots laid on one another
    std::array<Light, kInkChannels> solid_{};
    std::array<double, kInkChannels> solidDepth_{};  // summed absorption of the solid
    // Each ink's light and coverage at every whole table value.
    std::array<std::array<std::array<double, 4>, 256>, kInkChannels> byValue_{};
    SeparationFacts facts_;
    std::vector<double> blackL_;  // L* of black alone at tones 0, 0.01, ... 1
    std::array<double, 3> previousGrey_{0, 0, 0};
    std::array<double, 3> previous_{0, 0, 0};
    const PrinterGamut *gamut_ = nullptr;
};

// The colours the model prints within the ink limit, and the one of them
// nearest to any colour in CIEDE2000.
class PrinterGamut {
public:
    explicit PrinterGamut(const Separation &separation);
    struct Nearest {
        double deltaE;  // 0 (within the search's precision) inside the gamut
        Lab lab;
        Tones tones;
    };
    // `starts`: how many of the nearest samples the search starts from (at
    // most two at each black tone sampled).
    Nearest NearestTo(const Lab &target, size_t starts = SIZE_MAX) const;

private:
    static constexpr int kSampleSteps = 9;  // tones sampled along each of c, m, y, k
    const Separation &separation_;
    std::vector<std::pair<Lab, Tones>> samples_;
};

// The model as a store records it (its single-ink ramps, the share of dots
// laid on one another, the ink limit), and the model rebuilt from that
// record; none when the record is missing or malformed.
Json PrinterModelJson(const Separation &separation);
std::optional<Separation> PrinterModelFromJson(const Json &record);

// For every table value 0 to 255 of an ink whose print is `from`, the value
// at which its print `to` (the same ink at another resolution) is as strong
// (as far in colour from paper); 255 where `to` never gets that strong.
std::vector<double> MatchStrength(const InkRamp &from, const InkRamp &to);

// The lightness a request is printed at: as asked above a knee, compressed
// below it onto the printer's darkest, smoothly (value and slope continuous
// at the knee), so that only the shadows give way.
double PrintedLightness(double lightness, double darkest);

// The black-only grey line: the table value whose print (`measuredL`, L* by
// value 0 to 255) has the lightness the grey `level` is printed at.
uint8_t BlackForLevel(const std::vector<double> &measuredL, uint8_t level);

}  // namespace tktool
