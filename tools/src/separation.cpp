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
// Dot gain of black ink on its own, compensated in the black-only ramp.
constexpr double kBlackGain = 1.12;

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double SmoothStep(double e0, double e1, double x) {
    const double t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}

// Splits the amount t of one colour between its dark and light ink so that
// dark + kLightStrength x light equals t.
void LightSplit(double t, bool lightInks, double &dark, double &light) {
    t = Clamp01(t);
    if (!lightInks) {
        dark = t;
        light = 0.0;
        return;
    }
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
    LightSplit(c, style.lightInks, inks[kCyan], inks[kLightCyan]);
    LightSplit(m, style.lightInks, inks[kMagenta], inks[kLightMagenta]);
    inks[kYellow] = Clamp01(y);
    LightSplit(k, style.lightInks, inks[kBlack], inks[kLightBlack]);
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

InkAmounts SeparateRgb(double r, double g, double b, const SeparationStyle &style) {
    double c = 1.0 - Clamp01(r), m = 1.0 - Clamp01(g), y = 1.0 - Clamp01(b);
    // Grey-component replacement: the common part of cyan, magenta and yellow
    // goes increasingly to the black inks as it darkens.
    const double grey = std::min({c, m, y});
    const double black = grey * ((1.0 - style.greyToBlack) + style.greyToBlack * SmoothStep(0.1, 0.9, grey));
    c = std::max(0.0, c - style.underColour * black);
    m = std::max(0.0, m - style.underColour * black);
    y = std::max(0.0, y - style.underColour * black);
    // Magenta reads stronger than cyan on paper; balance the neutrals.
    m *= 0.94;
    y *= 0.9;
    return Assemble(c, m, y, black, style);
}

InkAmounts SeparateNeutral(double level, const SeparationStyle &style) {
    InkAmounts inks = SeparateRgb(level, level, level, style);
    // Neutrals favour the black inks a little more than the table's greys.
    for (int ch : {kCyan, kLightCyan, kMagenta, kLightMagenta, kYellow}) inks[ch] *= 0.85;
    inks[kLightBlack] = Clamp01(inks[kLightBlack] * 1.15);
    return inks;
}

InkAmounts SeparateCmyk(double c, double m, double y, double k, const SeparationStyle &style) {
    return Assemble(c, m * 0.94, y * 0.9, k, style);
}

double BlackOnly(double level) { return Clamp01(std::pow(1.0 - Clamp01(level), kBlackGain)); }

std::array<uint8_t, kTableChannels> ToEntry(const InkAmounts &inks) {
    std::array<uint8_t, kTableChannels> e{};
    for (int i = 0; i < kInkChannels; ++i)
        e[i] = static_cast<uint8_t>(std::lround(255.0 * Clamp01(inks[i])));
    return e;
}

}  // namespace tktool
