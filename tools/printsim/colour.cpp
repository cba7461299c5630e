/*
 * Converts colours between sRGB, linear light and CIELAB with Little CMS, and builds an ICC output
 * profile from the CIELAB values of a printed device grid. The conversions share one pair of
 * transforms, made on first use; 8-bit input is decoded to linear light before it reaches them.
 * The quick conversion and the grey weights are derived once from the exact conversion, so they
 * follow the same white and primaries. The profile's forward tables hold the printed colours
 * themselves, and its backward tables come from searching a denser interpolated lattice for the
 * closest print.
 */
#include "colour.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tktool {

namespace {

// Takes a value from 0 to 1 to linear light by the sRGB curve, straight near black and a power
// above: 128/255 gives about 0.216.
double SrgbDecode(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// Transforms between linear-light sRGB and CIELAB (D50, the white of paper
// adapted to it).  Built once; without a cache they serve every thread.
struct Transforms {
    cmsHTRANSFORM toLab = nullptr, fromLab = nullptr;
    Transforms() {
        cmsCIExyY d65;
        cmsWhitePointFromTemp(&d65, 6504);
        const cmsCIExyYTRIPLE primaries{{0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}};
        // A gamma of 1 means the transform expects linear values, hence the SrgbDecode calls
        // before it. The one curve serves all three channels and is therefore freed once.
        cmsToneCurve *linear = cmsBuildGamma(nullptr, 1.0);
        cmsToneCurve *curves[3] = {linear, linear, linear};
        cmsHPROFILE rgb = cmsCreateRGBProfile(&d65, &primaries, curves);
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        // Relative colorimetric maps the RGB white to L* 100. Without the cache the transform
        // holds no state that changes between calls, and without optimisation Little CMS keeps the
        // pipeline as built instead of resampling it.
        toLab = cmsCreateTransform(rgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                   cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
        fromLab = cmsCreateTransform(lab, TYPE_Lab_DBL, rgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                     cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
        // The transforms keep what they need, so profiles and curve can go as soon as both are
        // created.
        cmsCloseProfile(rgb);
        cmsCloseProfile(lab);
        cmsFreeToneCurve(linear);
    }
};

const Transforms &Shared() {
    // C++ initialises a local static once, even when several threads arrive together.
    static const Transforms t;
    return t;
}

}  // namespace

Lab LinearToLab(const std::array<double, 3> &rgb) {
    cmsCIELab lab;
    cmsDoTransform(Shared().toLab, rgb.data(), &lab, 1);
    return {lab.L, lab.a, lab.b};
}

// Does the same conversion by a 3x3 matrix and the CIELAB formula, without a Little CMS call per
// colour. Linear RGB to XYZ is a linear map, so the images of the three unit colours define it
// fully.
Lab LinearToLabQuick(const std::array<double, 3> &rgb) {
    // Columns: the CIELAB of the three primaries taken back to XYZ (D50).
    static const auto matrix = [] {
        std::array<std::array<double, 3>, 3> m{};
        for (int c = 0; c < 3; ++c) {
            std::array<double, 3> unit{0, 0, 0};
            unit[c] = 1;
            const Lab lab = LinearToLab(unit);
            const cmsCIELab in{lab[0], lab[1], lab[2]};
            cmsCIEXYZ xyz;
            cmsLab2XYZ(cmsD50_XYZ(), &xyz, &in);
            m[0][c] = xyz.X;
            m[1][c] = xyz.Y;
            m[2][c] = xyz.Z;
        }
        return m;
    }();
    const cmsCIEXYZ *white = cmsD50_XYZ();
    const double w[3] = {white->X, white->Y, white->Z};
    double f[3];
    for (int r = 0; r < 3; ++r) {
        const double t = (matrix[r][0] * rgb[0] + matrix[r][1] * rgb[1] + matrix[r][2] * rgb[2]) / w[r];
        // Below 216/24389, about 0.0089, the cube root gives way to a straight line that meets it
        // there; this also takes negative values. White has t near 1 in each row, so f is 1 and
        // the result L* 100, a* 0, b* 0.
        f[r] = t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    }
    return {116.0 * f[1] - 16.0, 500.0 * (f[0] - f[1]), 200.0 * (f[1] - f[2])};
}

// Converts many pixels in one call. It reads 3 * count floats, widened to the doubles the
// transform takes, and the caller must provide room for 3 * count doubles in lab.
void LinearToLab(const float *rgb, size_t count, double *lab) {
    std::vector<double> in(rgb, rgb + 3 * count);
    cmsDoTransform(Shared().toLab, in.data(), lab, static_cast<cmsUInt32Number>(count));
}

Lab SrgbToLab(const std::array<uint8_t, 3> &rgb) {
    return LinearToLab({SrgbDecode(rgb[0] / 255.0), SrgbDecode(rgb[1] / 255.0), SrgbDecode(rgb[2] / 255.0)});
}

// Nothing is clamped here, so a caller must be ready for values outside 0 to 1 when the colour
// lies outside sRGB.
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

// L* of a relative luminance where white is 1: 0.18 gives about 49.5. Negative input counts as 0,
// while input above 1 gives more than 100.
double Lightness(double y) {
    y = std::max(0.0, y);
    return y > 216.0 / 24389.0 ? 116.0 * std::cbrt(y) - 16.0 : y * 24389.0 / 27.0;
}

double LuminanceOfLinear(const std::array<double, 3> &rgb) {
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
}

uint8_t GreyOfSrgb(const uint8_t *rgb) {
    // The grey of the same luminance (as CIELAB sees it, after adaptation to
    // its white) has the same lightness; greys have the luminance of their
    // linear level.
    static const auto table = [] {
        std::array<double, 256> t{};
        for (int v = 0; v < 256; ++v) t[v] = SrgbDecode(v / 255.0);
        return t;
    }();
    static const auto weight = [] {
        std::array<double, 3> w{};
        for (int c = 0; c < 3; ++c) {
            std::array<double, 3> unit{0, 0, 0};
            unit[c] = 1;
            const double l = LinearToLab(unit)[0];
            // Inverts the lightness formula to get each primary's luminance; L* 8 is where its two
            // branches meet.
            w[c] = l > 8.0 ? std::pow((l + 16.0) / 116.0, 3.0) : l * 27.0 / 24389.0;
        }
        // Scaled to a sum of 1, so that an equal red, green and blue comes back as the same grey
        // level.
        const double sum = w[0] + w[1] + w[2];
        for (double &v : w) v /= sum;
        return w;
    }();
    const double y = weight[0] * table[rgb[0]] + weight[1] * table[rgb[1]] + weight[2] * table[rgb[2]];
    // The table rises with the level, so a binary search finds the first level not darker than y.
    // The two early returns keep hi - 1 and hi inside the table, also when rounding puts y just
    // above the last entry.
    const auto it = std::lower_bound(table.begin(), table.end(), y);
    if (it == table.begin()) return 0;
    if (it == table.end()) return 255;
    const int hi = static_cast<int>(it - table.begin());
    return static_cast<uint8_t>(y - table[hi - 1] < table[hi] - y ? hi - 1 : hi);
}

namespace {

// Trilinear between the points of the device grid.
Lab PrintedAt(int n, const std::vector<Lab> &printed, double r, double g, double b) {
    // Expects r, g and b from 0 to 1 and at least two points per axis.
    const double x[3] = {r * (n - 1), g * (n - 1), b * (n - 1)};
    int i0[3];
    double f[3];
    for (int a = 0; a < 3; ++a) {
        // The cell stops at n - 2 so that its upper neighbour exists. With n = 5, 0.6 lies at 2.4,
        // in cell 2 with fraction 0.4; 1.0 lies at 4 and becomes cell 3 with fraction 1.
        i0[a] = std::min(n - 2, static_cast<int>(x[a]));
        f[a] = x[a] - i0[a];
    }
    Lab sum{0, 0, 0};
    // Bit a of the corner number picks the lower or upper neighbour on axis a: corner 5 is upper
    // in red and blue, lower in green. The eight weights add up to 1.
    for (int corner = 0; corner < 8; ++corner) {
        double w = 1;
        int idx[3];
        for (int a = 0; a < 3; ++a) {
            const int bit = (corner >> a) & 1;
            idx[a] = i0[a] + bit;
            w *= bit ? f[a] : 1 - f[a];
        }
        // Red varies slowest and blue fastest: with n = 5, point (2, 0, 4) is entry 54. The
        // profile's grid relies on the same order.
        const Lab &l = printed[(static_cast<size_t>(idx[0]) * n + idx[1]) * n + idx[2]];
        for (int c = 0; c < 3; ++c) sum[c] += w * l[c];
    }
    return sum;
}

}  // namespace

// Expects n * n * n prints in the order PrintedAt reads, and returns the finished profile as
// bytes. The version decides the CIELAB encoding and the black of the perceptual tables.
std::vector<uint8_t> PrinterProfile(int n, const std::vector<Lab> &printed, const std::string &description,
                                    const ProfileOptions &options) {
    const bool v2 = options.version == 2;
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    // Set before the tags are written, because Little CMS picks a tag's type by the profile
    // version.
    cmsSetProfileVersion(profile, v2 ? 2.1 : 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);
    // Version 2 encodes CIELAB in 16 bits with L* 100 at 0xFF00.
    auto encode = [v2](const Lab &l, cmsUInt16Number w[3]) {
        // Clamped to the range the encoding covers, since scaling to the medium may push a colour
        // beyond it.
        const cmsCIELab lab{std::clamp(l[0], 0.0, 100.0), std::clamp(l[1], -128.0, 127.0), std::clamp(l[2], -128.0, 127.0)};
        if (v2) cmsFloat2LabEncodedV2(w, &lab);
        else cmsFloat2LabEncoded(w, &lab);
    };
    auto decode = [v2](const cmsUInt16Number w[3]) {
        cmsCIELab lab;
        if (v2) cmsLabEncoded2FloatV2(&lab, w);
        else cmsLabEncoded2Float(&lab, w);
        return Lab{lab.L, lab.a, lab.b};
    };
    // The perceptual tables put the printer's black on the perceptual
    // reference medium's (version 4; version 2 defines none) and keep
    // paper white: lightness scaled between them, never below zero.
    double black = 100.0;
    for (const Lab &l : printed) black = std::min(black, l[0]);
    // The limit of 99 keeps the divisor 100 - black from reaching zero.
    black = std::clamp(black, 0.0, 99.0);
    const double mediumBlack = v2 ? black : kPerceptualBlackL;
    // For example, a printer black of 20 and a medium black of 4 give 96 / 80 = 1.2, so L* 60
    // becomes 4 + 40 * 1.2 = 52 and 100 stays 100. In version 2 both blacks are equal, the scale
    // is 1 and colours pass unchanged.
    const double scale = (100.0 - mediumBlack) / (100.0 - black);
    auto toMedium = [&](const Lab &l) {
        return Lab{mediumBlack + (l[0] - black) * scale, l[1] * scale, l[2] * scale};
    };
    // The inverse of toMedium, used for the backward table when no gamut mapping is given.
    auto fromMedium = [&](const Lab &l) {
        return Lab{black + (l[0] - mediumBlack) / scale, l[1] / scale, l[2] / scale};
    };
    std::vector<cmsUInt16Number> colorimetric, perceptual;
    for (const Lab &l : printed) {
        cmsUInt16Number w[3];
        encode(l, w);
        colorimetric.insert(colorimetric.end(), w, w + 3);
        encode(toMedium(l), w);
        perceptual.insert(perceptual.end(), w, w + 3);
    }
    // A table between identity curves: the layout the profile's lookup tags
    // take (curves, grid, curves).
    auto table = [](int points, const std::vector<cmsUInt16Number> &values) {
        cmsPipeline *p = cmsPipelineAlloc(nullptr, 3, 3);
        cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        // The stage copies the values. A grid of points per axis needs 3 * points cubed of them,
        // first channel slowest.
        cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocCLut16bit(nullptr, points, 3, 3, values.data()));
        cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        return p;
    };

    // The device colours whose prints the CIELAB grid points look up: a
    // denser lattice between the measured points.
    constexpr int kLattice = 25;
    std::vector<std::pair<Lab, std::array<double, 3>>> lattice;
    for (int i = 0; i < kLattice; ++i)
        for (int j = 0; j < kLattice; ++j)
            for (int k = 0; k < kLattice; ++k) {
                const std::array<double, 3> rgb{i / (kLattice - 1.0), j / (kLattice - 1.0), k / (kLattice - 1.0)};
                lattice.push_back({PrintedAt(n, printed, rgb[0], rgb[1], rgb[2]), rgb});
            }
    // Searches the whole lattice by squared CIELAB distance; the first of equally close entries
    // wins. A colour the printer cannot reach thus gets its closest print. Two searches for each
    // of 17 * 17 * 17 grid points over 25 * 25 * 25 entries make about 154 million comparisons, so
    // either size is costly to raise.
    auto nearest = [&](const Lab &want) {
        double best = HUGE_VAL;
        std::array<double, 3> rgb{1, 1, 1};
        for (const auto &[l, device] : lattice) {
            const double d = (l[0] - want[0]) * (l[0] - want[0]) + (l[1] - want[1]) * (l[1] - want[1]) +
                             (l[2] - want[2]) * (l[2] - want[2]);
            if (d < best) {
                best = d;
                rgb = device;
            }
        }
        return rgb;
    };
    constexpr int kLabGrid = 17;
    std::vector<cmsUInt16Number> backColorimetric, backPerceptual;
    for (int i = 0; i < kLabGrid; ++i)
        for (int j = 0; j < kLabGrid; ++j)
            for (int k = 0; k < kLabGrid; ++k) {
                // Spreads the grid evenly over the encoded range, then decodes each point to the
                // colour it stands for: i = 8 gives 32768, L* 50.0 in version 4 but 50.2 in
                // version 2.
                const cmsUInt16Number w[3] = {static_cast<cmsUInt16Number>(std::lround(65535.0 * i / (kLabGrid - 1))),
                                              static_cast<cmsUInt16Number>(std::lround(65535.0 * j / (kLabGrid - 1))),
                                              static_cast<cmsUInt16Number>(std::lround(65535.0 * k / (kLabGrid - 1)))};
                const Lab lab = decode(w);
                for (double v : nearest(lab)) backColorimetric.push_back(static_cast<cmsUInt16Number>(std::lround(65535.0 * v)));
                // Perceptual: the colour the printer is to print for it, by
                // the printer's gamut mapping where there is one.
                const Lab want = options.perceptual ? options.perceptual(lab, mediumBlack) : fromMedium(lab);
                for (double v : nearest(want)) backPerceptual.push_back(static_cast<cmsUInt16Number>(std::lround(65535.0 * v)));
            }
    cmsPipeline *a2b0 = table(n, perceptual), *a2b1 = table(n, colorimetric);
    cmsPipeline *b2a0 = table(kLabGrid, backPerceptual), *b2a1 = table(kLabGrid, backColorimetric);
    // Tag numbers follow the rendering intents: 0 perceptual, 1 colorimetric, 2 saturation.
    // Saturation reuses the perceptual tables in both directions.
    cmsWriteTag(profile, cmsSigAToB0Tag, a2b0);
    cmsWriteTag(profile, cmsSigAToB1Tag, a2b1);
    cmsWriteTag(profile, cmsSigAToB2Tag, a2b0);
    cmsWriteTag(profile, cmsSigBToA0Tag, b2a0);
    cmsWriteTag(profile, cmsSigBToA1Tag, b2a1);
    cmsWriteTag(profile, cmsSigBToA2Tag, b2a0);
    // With D50 as the media white, absolute colorimetric applies no paper tint and matches the
    // relative intent.
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsMLU *text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description.c_str());
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLU *copyright = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(copyright, "en", "US", "Generated by tintkern; no copyright");
    cmsWriteTag(profile, cmsSigCopyrightTag, copyright);
    cmsUInt32Number size = 0;
    // With a null buffer the first call only reports the size; the second fills the buffer.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsMLUfree(text);
    cmsMLUfree(copyright);
    for (cmsPipeline *p : {a2b0, a2b1, b2a0, b2a1}) cmsPipelineFree(p);
    cmsCloseProfile(profile);
    return bytes;
}

}  // namespace tktool
