/*
 * Converts colours between 8-bit sRGB, linear-light sRGB and CIELAB, and computes colour
 * difference, lightness and luminance. The Lab conversions go through one pair of Little CMS
 * transforms, built on first use and shared from then on; 8-bit input is decoded to linear light
 * before it reaches them. Lightness and luminance are plain arithmetic and need no transform.
 */
#include "colour.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tktool {

namespace {

double SrgbDecode(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// Transforms between linear-light sRGB and CIELAB (D50, the white of paper
// adapted to it).  Built once; without a cache they serve every thread.
struct Transforms {
    cmsHTRANSFORM toLab = nullptr, fromLab = nullptr;
    Transforms() {
        cmsCIExyY d65;
        cmsWhitePointFromTemp(&d65, 6504);
        const cmsCIExyYTRIPLE primaries{{0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}};
        // The curves are the identity because values arrive in linear light already; an sRGB curve
        // here would decode them twice.
        cmsToneCurve *linear = cmsBuildGamma(nullptr, 1.0);
        cmsToneCurve *curves[3] = {linear, linear, linear};
        cmsHPROFILE rgb = cmsCreateRGBProfile(&d65, &primaries, curves);
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        toLab = cmsCreateTransform(rgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                   cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
        fromLab = cmsCreateTransform(lab, TYPE_Lab_DBL, rgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                     cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
        // The finished transforms no longer need the profiles or the curve. One curve stands for
        // all three channels, so it is freed once.
        cmsCloseProfile(rgb);
        cmsCloseProfile(lab);
        cmsFreeToneCurve(linear);
    }
};

const Transforms &Shared() {
    static const Transforms t;
    return t;
}

}  // namespace

Lab LinearToLab(const std::array<double, 3> &rgb) {
    cmsCIELab lab;
    cmsDoTransform(Shared().toLab, rgb.data(), &lab, 1);
    return {lab.L, lab.a, lab.b};
}

void LinearToLab(const float *rgb, size_t count, double *lab) {
    std::vector<double> in(rgb, rgb + 3 * count);
    cmsDoTransform(Shared().toLab, in.data(), lab, static_cast<cmsUInt32Number>(count));
}

Lab SrgbToLab(const std::array<uint8_t, 3> &rgb) {
    return LinearToLab({SrgbDecode(rgb[0] / 255.0), SrgbDecode(rgb[1] / 255.0), SrgbDecode(rgb[2] / 255.0)});
}

std::array<double, 3> LabToLinear(const Lab &lab) {
    const cmsCIELab in{lab[0], lab[1], lab[2]};
    std::array<double, 3> out;
    cmsDoTransform(Shared().fromLab, &in, out.data(), 1);
    return out;
}

double DeltaE00(const Lab &a, const Lab &b) {
    const cmsCIELab x{a[0], a[1], a[2]}, y{b[0], b[1], b[2]};
    return cmsCIE2000DeltaE(&x, &y, 1.0, 1.0, 1.0);
}

// CIE L* of a relative luminance, 1 for white. The cube root and the straight piece meet: at y =
// 216/24389 both give 8. Negative y counts as 0.
double Lightness(double y) {
    y = std::max(0.0, y);
    return y > 216.0 / 24389.0 ? 116.0 * std::cbrt(y) - 16.0 : y * 24389.0 / 27.0;
}

double LuminanceOfLinear(const std::array<double, 3> &rgb) {
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
}

uint8_t GreyOfSrgb(const uint8_t *rgb) {
    // The grey of the same luminance has the same lightness; luminance is
    // encoded back with the sRGB curve, as the grey byte is an sRGB level.
    static const auto table = [] {
        std::array<double, 256> t{};
        for (int v = 0; v < 256; ++v) t[v] = SrgbDecode(v / 255.0);
        return t;
    }();
    const double y = 0.2126 * table[rgb[0]] + 0.7152 * table[rgb[1]] + 0.0722 * table[rgb[2]];
    // The table rises throughout, so the nearest level is one of the two entries around y; a tie
    // takes the upper. Pure red has y = 0.2126 and gives 127. A y past the last entry, as rounding
    // may yield for white, gives 255.
    const auto it = std::lower_bound(table.begin(), table.end(), y);
    if (it == table.begin()) return 0;
    if (it == table.end()) return 255;
    const int hi = static_cast<int>(it - table.begin());
    return static_cast<uint8_t>(y - table[hi - 1] < table[hi] - y ? hi - 1 : hi);
}

}  // namespace tktool
