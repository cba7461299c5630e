#include "separation.h"

#include <algorithm>
#include <cmath>

namespace tktool {

namespace {

// One dot of a light ink darkens about a third as much as a dark one.
constexpr double kLightStrength = 0.33;
// Amount below which a colour is printed with its light ink alone.
constexpr double kLightOnlyUpTo = 0.27;
// Light ink left in the darkest tones.
constexpr double kLightAtFull = 0.2;
// Samples of the shaper curve.
constexpr int kShaperSteps = 1024;

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double SmoothStep(double e0, double e1, double x) {
    const double t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}

double Linear(double srgb) {
    return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
}

// Splits the amount t of one colour between its dark and light ink so that
// dark + kLightStrength x light equals t.
void LightSplit(double t, double &dark, double &light) {
    t = Clamp01(t);
    const double peak = kLightOnlyUpTo / kLightStrength;
    if (t <= kLightOnlyUpTo) {
        light = t / kLightStrength;
        dark = 0.0;
    } else {
        light = peak + (kLightAtFull - peak) * (t - kLightOnlyUpTo) / (1.0 - kLightOnlyUpTo);
        dark = t - kLightStrength * light;
    }
}

InkAmounts Assemble(double c, double m, double y, double k, const SeparationStyle &style) {
    InkAmounts inks{};
    LightSplit(c, inks[kCyan], inks[kLightCyan]);
    LightSplit(m, inks[kMagenta], inks[kLightMagenta]);
    inks[kYellow] = Clamp01(y);
    LightSplit(k, inks[kBlack], inks[kLightBlack]);
    // Ink limit: the chromatic inks give way, black keeps its amount.
    double total = 0.0;
    for (double v : inks) total += v;
    if (total > style.totalInkLimit) {
        const double black = inks[kBlack] + inks[kLightBlack];
        const double chroma = total - black;
        const double room = std::max(0.0, style.totalInkLimit - black);
        const double scale = chroma > 0.0 ? room / chroma : 0.0;
        for (int ch : {kCyan, kLightCyan, kMagenta, kLightMagenta, kYellow}) inks[ch] *= scale;
    }
    return inks;
}

}  // namespace

std::array<double, 3> PrintedRgb(const InkAmounts &inks) {
    std::array<double, 3> light{1.0, 1.0, 1.0};
    for (int i = 0; i < kInkChannels; ++i)
        for (int c = 0; c < 3; ++c) light[c] *= 1.0 - Clamp01(inks[i]) * (1.0 - Linear(kInkColours[i][c] / 255.0));
    return light;
}

double PrintedLuminance(const InkAmounts &inks) {
    const auto light = PrintedRgb(inks);
    return 0.2126 * light[0] + 0.7152 * light[1] + 0.0722 * light[2];
}

Separation::Separation(const SeparationStyle &style) : style_(style) {
    // Grey balance: the shares of magenta and yellow against cyan that print
    // the most neutral greys over the light and middle tones.
    double best = HUGE_VAL;
    double bestMagenta = 1.0, bestYellow = 1.0;
    for (int mi = 0; mi <= 50; ++mi)
        for (int yi = 0; yi <= 50; ++yi) {
            magentaBalance_ = 0.5 + 0.02 * mi;
            yellowBalance_ = 0.5 + 0.02 * yi;
            double cast = 0.0;
            for (double level : {0.85, 0.7, 0.55, 0.4}) {
                const auto rgb = PrintedRgb(Raw(level, level, level));
                const double mean = (rgb[0] + rgb[1] + rgb[2]) / 3.0;
                for (double v : rgb) cast += (v - mean) * (v - mean) / (mean * mean);
            }
            if (cast < best) {
                best = cast;
                bestMagenta = magentaBalance_;
                bestYellow = yellowBalance_;
            }
        }
    magentaBalance_ = bestMagenta;
    yellowBalance_ = bestYellow;

    // The shaper: for every level the input of the raw separation whose grey
    // prints with the level's lightness, scaled between paper and the
    // darkest grey the inks reach.  The raw greys darken steadily with
    // falling input, so a bisection finds it.
    const double darkest = PrintedLuminance(Raw(0, 0, 0));
    shaper_.resize(kShaperSteps + 1);
    for (int i = 0; i <= kShaperSteps; ++i) {
        const double v = static_cast<double>(i) / kShaperSteps;
        const double target = darkest + (1.0 - darkest) * Linear(v);
        double lo = 0.0, hi = 1.0;
        for (int k = 0; k < 40; ++k) {
            const double mid = 0.5 * (lo + hi);
            if (PrintedLuminance(Raw(mid, mid, mid)) < target) lo = mid;
            else hi = mid;
        }
        shaper_[i] = 0.5 * (lo + hi);
    }
    shaper_.front() = 0.0;
    shaper_.back() = 1.0;
}

double Separation::Shape(double v) const {
    const double x = Clamp01(v) * kShaperSteps;
    const int i = std::min(kShaperSteps - 1, static_cast<int>(x));
    return shaper_[i] + (shaper_[i + 1] - shaper_[i]) * (x - i);
}

InkAmounts Separation::Raw(double r, double g, double b) const {
    double c = 1.0 - Clamp01(r), m = 1.0 - Clamp01(g), y = 1.0 - Clamp01(b);
    // Grey-component replacement: the common part of cyan, magenta and yellow
    // goes increasingly to the black inks as it darkens.
    const double grey = std::min({c, m, y});
    const double black = grey * ((1.0 - style_.greyToBlack) + style_.greyToBlack * SmoothStep(0.1, 0.9, grey));
    c = std::max(0.0, c - style_.underColour * black);
    m = std::max(0.0, m - style_.underColour * black);
    y = std::max(0.0, y - style_.underColour * black);
    return Balanced(c, m, y, black);
}

// Grey balance acts on the part common to cyan, magenta and yellow only, so
// that the primaries and secondaries keep their full strength.
InkAmounts Separation::Balanced(double c, double m, double y, double k) const {
    const double common = std::min({c, m, y});
    m += common * (magentaBalance_ - 1.0);
    y += common * (yellowBalance_ - 1.0);
    return Assemble(c, m, y, k, style_);
}

InkAmounts Separation::Rgb(double r, double g, double b) const { return Raw(Shape(r), Shape(g), Shape(b)); }

InkAmounts Separation::Neutral(double level) const {
    InkAmounts inks = Rgb(level, level, level);
    // Neutrals favour the black inks a little more than the table's greys.
    for (int ch : {kCyan, kLightCyan, kMagenta, kLightMagenta, kYellow}) inks[ch] *= 0.85;
    inks[kLightBlack] = Clamp01(inks[kLightBlack] * 1.15);
    return inks;
}

InkAmounts Separation::Cmyk(double c, double m, double y, double k) const {
    return Balanced(c, m, y, k);
}

// Black covering 1 - L of the paper leaves the luminance L x (paper) + (1 - L)
// x (black); the level's own linear lightness L keeps the steps even.
double BlackOnly(double level) { return Clamp01(1.0 - Linear(Clamp01(level))); }

std::array<uint8_t, kTableChannels> ToEntry(const InkAmounts &inks) {
    std::array<uint8_t, kTableChannels> e{};
    for (int i = 0; i < kInkChannels; ++i)
        e[i] = static_cast<uint8_t>(std::lround(255.0 * Clamp01(inks[i])));
    return e;
}

}  // namespace tktool
