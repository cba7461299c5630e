// The ink model of the sample printer: how an RGB or CMYK request is split
// into its seven inks.  Used only to generate the sample colour tables.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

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

using InkAmounts = std::array<double, kInkChannels>;  // 0 to 1 each, the share of paper covered

struct SeparationStyle {
    double totalInkLimit = 2.4;   // sum of all amounts
    double greyToBlack = 0.75;    // how much of the grey component goes to the black inks
    double underColour = 0.9;     // share of the black inks taken away from cyan, magenta, yellow
};

// Relative luminance (linear, 1 for paper) of a cell printed with these
// amounts, inks multiplying.
double PrintedLuminance(const InkAmounts &inks);

class Separation {
public:
    explicit Separation(const SeparationStyle &style);

    // RGB request, 0 to 1 each (1 is white).  Each channel first passes a
    // shaper that makes the printed greys follow the request's lightness.
    InkAmounts Rgb(double r, double g, double b) const;
    // Neutral grey printed with composite inks and more black; 1 white.
    InkAmounts Neutral(double level) const;
    // CMYK request, 0 to 1 each (0 no ink).
    InkAmounts Cmyk(double c, double m, double y, double k) const;

private:
    InkAmounts Raw(double r, double g, double b) const;
    InkAmounts Balanced(double c, double m, double y, double k) const;
    double Shape(double v) const;

    SeparationStyle style_;
    double magentaBalance_ = 1.0, yellowBalance_ = 1.0;  // against cyan, for neutral greys
    std::vector<double> shaper_;  // input level -> level fed to the raw separation
};

// Black ink alone for a neutral level, 0 to 1 (1 white), so that the print's
// lightness follows the level between paper and solid black.
double BlackOnly(double level);

std::array<uint8_t, kTableChannels> ToEntry(const InkAmounts &inks);

}  // namespace tktool
