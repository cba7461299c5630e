// The sample printer's gamut mapping: every colour asked for is moved, by one
// continuous map, to a colour the printer reaches.  Lightness is scaled from
// the source's range onto the printer's (black onto the printer's black);
// chroma is compressed toward a focus on the grey axis with a soft knee, so
// that colours inside the knee of the printer's gamut stay as asked and the
// source's boundary (sRGB's) lands on the printer's.  As far as a colour lies
// beyond the printer's reach, its hue turns toward that of the inks that
// print the nearest corner of the RGB cube, its lightness toward the
// printer's most chromatic at its hue, and its focus toward that lightness;
// the cube's corners land on the solid inks and ink pairs.  The map carries
// no state and has no threshold where one treatment hands over to another.
#pragma once

#include <array>
#include <vector>

#include "colour.h"

namespace tktool {

class Separation;

// A gamut's boundary as the most chroma it holds at each hue and lightness,
// each hue's slice made convex, read bilinearly between hues and lightnesses
// (so continuous in both).
class GamutBoundary {
public:
    static constexpr int kHues = 360, kLightnesses = 101;  // 1 degree, 1 L*
    GamutBoundary();
    // A colour of the gamut; the boundary is the most chromatic of them.
    void Add(const Lab &lab);
    // Makes each hue's slice convex, from no chroma at `blackL` and at
    // white; this also bridges what no colour fell into.
    void Finish(double blackL);
    double MaxChroma(double lightness, double hue) const;
    // The lightness (the colours near it weighted by their chroma) and the
    // chroma of the most chromatic colour at a hue.
    std::array<double, 2> Cusp(double hue) const;

private:
    std::vector<double> chroma_;  // kHues x kLightnesses, hue slowest
    double &At(int hue, int l) { return chroma_[static_cast<size_t>(hue) * kLightnesses + l]; }
    double At(int hue, int l) const { return chroma_[static_cast<size_t>(hue) * kLightnesses + l]; }
};

class GamutMapper {
public:
    // The printer's gamut from its model (within the ink limit), the
    // source's from the sRGB cube.
    explicit GamutMapper(const Separation &printer);
    // `asked` is relative to paper white; `sourceBlackL` the lightness of the
    // source's black (0 for sRGB, about 3.1 for a perceptual colour
    // system's reference medium).
    Lab Map(const Lab &asked, double sourceBlackL = 0.0) const;
    double PrinterBlackL() const { return printerBlackL_; }
    const GamutBoundary &Printer() const { return printer_; }
    const GamutBoundary &Source() const { return source_; }

private:
    // The hue the inks print a corner of the RGB cube at, by the corner's own
    // hue: the turn at each corner, in the order of the corners' hues.
    double TurnAt(double hue) const;
    std::vector<std::array<double, 2>> cornerTurns_;  // corner hue, turn to its inks' hue
    // The map before the corners are drawn onto the solid inks.
    Lab Compress(const Lab &asked, double sourceBlackL) const;
    // Each corner of the RGB cube (scaled onto the printer's lightness), and
    // how far its compressed image lies from the solid inks that print it.
    std::vector<std::pair<Lab, Lab>> cornerPulls_;
    GamutBoundary printer_, source_;
    double printerBlackL_ = 0;
};

}  // namespace tktool
