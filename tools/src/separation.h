// The ink model of the sample printer: how an RGB or CMYK request is split
// into its seven inks.  Used only to generate the sample colour tables.
#pragma once

#include <array>
#include <cstdint>

namespace tktool {

// Table channels of the sample printer, in the order the screening expects
// them: dark and light cyan, dark and light magenta, yellow, black, light
// black, and one unused byte that pads an entry to eight.
enum InkChannel : int { kCyan, kLightCyan, kMagenta, kLightMagenta, kYellow, kBlack, kLightBlack, kInkChannels };
constexpr int kTableChannels = 8;

using InkAmounts = std::array<double, kInkChannels>;  // 0 to 1 each

struct SeparationStyle {
    double totalInkLimit = 2.4;   // sum of all amounts
    double greyToBlack = 0.75;    // how much of the grey component goes to the black inks
    double underColour = 0.9;     // share of the black inks taken away from cyan, magenta, yellow
    bool lightInks = true;
};

// RGB request, 0 to 1 each (1 is white).
InkAmounts SeparateRgb(double r, double g, double b, const SeparationStyle &style);
// Neutral grey printed with composite inks, balanced; level 0 to 1 (1 white).
InkAmounts SeparateNeutral(double level, const SeparationStyle &style);
// CMYK request, 0 to 1 each (0 no ink).
InkAmounts SeparateCmyk(double c, double m, double y, double k, const SeparationStyle &style);
// Black ink alone for a neutral level, 0 to 1 (1 white).
double BlackOnly(double level);

std::array<uint8_t, kTableChannels> ToEntry(const InkAmounts &inks);

}  // namespace tktool
