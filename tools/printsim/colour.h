// Colour science of the tool: sRGB and linear light to CIELAB and the
// CIEDE2000 colour difference, through LittleCMS.  CIELAB is relative to the
// paper: bare paper (linear 1, 1, 1) is L* 100, a* = b* = 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tktool {

using Lab = std::array<double, 3>;

// Linear-light sRGB (0 to 1, D65) to CIELAB.
Lab LinearToLab(const std::array<double, 3> &rgb);
// The same, computed here from the matrix LittleCMS uses (for inner loops:
// no per-call cost; equal to it within 1e-4).
Lab LinearToLabQuick(const std::array<double, 3> &rgb);
// Many colours at once: three values a colour in, three out.
void LinearToLab(const float *rgb, size_t count, double *lab);
Lab SrgbToLab(const std::array<uint8_t, 3> &rgb);
// CIELAB back to linear-light sRGB, unclamped.
std::array<double, 3> LabToLinear(const Lab &lab);

double DeltaE00(const Lab &a, const Lab &b);

// CIE lightness of a relative luminance (1 for paper).
double Lightness(double luminance);
double LuminanceOfLinear(const std::array<double, 3> &rgb);

// The grey byte a monochrome mode receives for an sRGB colour: the grey whose
// lightness is the colour's CIE lightness.
uint8_t GreyOfSrgb(const uint8_t *rgb);

// The lightness of the perceptual reference medium's black, on which a
// version 4 profile's perceptual tables put the printer's black.
constexpr double kPerceptualBlackL = 3.1373;

struct ProfileOptions {
    int version = 4;  // 2 or 4
    // The colour the printer is to print for a colour of the perceptual
    // connection space (paper white; its black at `sourceBlackL`); none: the
    // colour scaled back between the blacks, as near as the printer gets.
    std::function<Lab(const Lab &colour, double sourceBlackL)> perceptual;
};

// An ICC output profile (version 4, or 2 for the programs that read only
// those) of a printer seen as an RGB device: `printed` is the measured print
// (CIELAB, paper white) of every point of an n x n x n grid of device RGB,
// evenly spaced from 0 to 255, blue fastest.  Device to PCS is that grid,
// as measured for the colorimetric intents and with the printer's black on
// the perceptual reference medium's for the perceptual and saturation
// intents; PCS to device takes each CIELAB grid point to the device RGB
// whose print is nearest to it (perceptual: to the colour `perceptual`
// maps it to).
std::vector<uint8_t> PrinterProfile(int n, const std::vector<Lab> &printed, const std::string &description,
                                    const ProfileOptions &options = {});

}  // namespace tktool
