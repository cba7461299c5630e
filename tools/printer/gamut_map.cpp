#include "gamut_map.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "preview.h"
#include "separation.h"

namespace tktool {

namespace {

// Share of the printer's reach, along a colour's line to the focus, below
// which a colour is printed as asked.
constexpr double kKnee = 0.8;
// How far the focus lies from the colour's own lightness toward that of the
// printer's most chromatic colour of its hue, for a colour within the
// printer's reach (it moves there fully as the colour nears the source's
// boundary).
constexpr double kFocusLeast = 0.3;
// A colour counts as out of the printer's reach only where the source
// reaches past the printer's knee by at least this share of the knee's
// chroma, fully.
constexpr double kOutSpan = 0.25;
// CIE76 distance from a corner of the RGB cube within which colours are
// drawn toward the solid inks that print it.
constexpr double kCornerReach = 35.0;
// Step (CIE76) of the search for where a line leaves a gamut.
constexpr double kReachStep = 0.25;

double Smooth(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return v * v * (3.0 - 2.0 * v);
}

double HueOf(double a, double b) {
    const double h = std::atan2(b, a) * 180.0 / std::numbers::pi;
    return h < 0 ? h + 360.0 : h;
}

double Wrap(double h) {
    h = std::fmod(h, 360.0);
    return h < 0 ? h + 360.0 : h;
}

constexpr double kHueStep = 360.0 / GamutBoundary::kHues;
constexpr int kHueSpread = 3;
// Colours within this share of a hue's most chroma count toward its
// lightness.
constexpr double kCuspShare = 0.85;
constexpr double kLightnessStep = 100.0 / (GamutBoundary::kLightnesses - 1);

}  // namespace

GamutBoundary::GamutBoundary() : chroma_(size_t{kHues} * kLightnesses, 0.0) {}

void GamutBoundary::Add(const Lab &lab) {
    // A colour holds, at the hues around its own, the chroma it has along
    // them: so that every hue finds colours however sparse they fall.
    const double c = std::hypot(lab[1], lab[2]), hue = HueOf(lab[1], lab[2]);
    const int h = static_cast<int>(std::lround(hue / kHueStep));
    const int l = std::clamp(static_cast<int>(std::lround(lab[0] / kLightnessStep)), 0, kLightnesses - 1);
    for (int d = -kHueSpread; d <= kHueSpread; ++d) {
        const double along = c * std::cos((h + d) * kHueStep * std::numbers::pi / 180.0 - hue * std::numbers::pi / 180.0);
        double &at = At(((h + d) % kHues + kHues) % kHues, l);
        at = std::max(at, along);
    }
}

void GamutBoundary::Finish(double blackL) {
    const int firstL = std::clamp(static_cast<int>(std::ceil(blackL / kLightnessStep)), 0, kLightnesses - 1);
    for (int h = 0; h < kHues; ++h) {
        // The upper hull of the column's colours, black and white on the
        // grey axis: each hue's slice of the gamut made convex, so that a
        // line from any grey inside it leaves it once, and gaps between
        // the samples are bridged.
        std::vector<std::pair<double, double>> hull{{blackL, 0.0}};
        auto push = [&](double l, double c) {
            while (hull.size() >= 2) {
                const auto &a = hull[hull.size() - 2], &b = hull.back();
                if ((b.first - a.first) * (c - a.second) - (b.second - a.second) * (l - a.first) >= 0) hull.pop_back();
                else break;
            }
            hull.push_back({l, c});
        };
        for (int l = firstL; l < kLightnesses - 1; ++l)
            if (At(h, l) > 0 && l * kLightnessStep > blackL) push(l * kLightnessStep, At(h, l));
        push(100.0, 0.0);
        for (int l = 0; l < kLightnesses; ++l) {
            const double at = l * kLightnessStep;
            if (at <= blackL || l == kLightnesses - 1) {
                At(h, l) = 0;
                continue;
            }
            const auto hi = std::upper_bound(hull.begin(), hull.end(), at,
                                             [](double v, const auto &k) { return v < k.first; });
            const auto lo = hi - 1;
            const double t = hi->first > lo->first ? (at - lo->first) / (hi->first - lo->first) : 0.0;
            At(h, l) = lo->second + t * (hi->second - lo->second);
        }
    }
}

double GamutBoundary::MaxChroma(double lightness, double hue) const {
    const double x = Wrap(hue) / kHueStep, y = std::clamp(lightness, 0.0, 100.0) / kLightnessStep;
    const int h0 = static_cast<int>(x) % kHues, h1 = (h0 + 1) % kHues;
    const int l0 = std::min(kLightnesses - 2, static_cast<int>(y));
    const double fx = x - std::floor(x), fy = y - l0;
    const double a = At(h0, l0) + fy * (At(h0, l0 + 1) - At(h0, l0));
    const double b = At(h1, l0) + fy * (At(h1, l0 + 1) - At(h1, l0));
    return a + fx * (b - a);
}

std::array<double, 2> GamutBoundary::Cusp(double hue) const {
    // The most chroma, and the lightness of the colours near it weighted
    // by how near: the lightness moves smoothly where a column has two
    // bulges of about the same chroma.
    auto column = [&](int h) {
        double most = 0;
        for (int l = 0; l < kLightnesses; ++l) most = std::max(most, At(h, l));
        double sum = 0, weight = 0;
        for (int l = 0; l < kLightnesses; ++l) {
            const double w = std::max(0.0, At(h, l) - kCuspShare * most);
            sum += w * l * kLightnessStep;
            weight += w;
        }
        return std::array<double, 2>{weight > 0 ? sum / weight : 50.0, most};
    };
    const double x = Wrap(hue) / kHueStep;
    const int h0 = static_cast<int>(x) % kHues;
    const double f = x - std::floor(x);
    const auto a = column(h0), b = column((h0 + 1) % kHues);
    return {a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1])};
}

GamutMapper::GamutMapper(const Separation &printer) {
    // The printer: the faces of the cube of the four tones, within the ink
    // limit (the colours inside reach no farther).
    constexpr int kSteps = 48;
    const double limit = printer.Style().totalInkLimit;
    std::vector<Lab> printed;
    double black = 100.0;
    for (int fixed = 0; fixed < 4; ++fixed)
        for (int end = 0; end < 2; ++end)
            for (int i = 0; i <= kSteps; ++i)
                for (int j = 0; j <= kSteps; ++j)
                    for (int k = 0; k <= kSteps; ++k) {
                        const double free[3] = {double(i) / kSteps, double(j) / kSteps, double(k) / kSteps};
                        Tones t{};
                        for (int c = 0, f = 0; c < 4; ++c) t[c] = c == fixed ? end : free[f++];
                        if (printer.TotalInk(t) > limit) continue;
                        const Lab lab = printer.LabOf(t);
                        printed.push_back(lab);
                        if (std::hypot(lab[1], lab[2]) < 2.0) black = std::min(black, lab[0]);
                    }
    printerBlackL_ = black;
    for (const Lab &lab : printed) printer_.Add(lab);
    printer_.Finish(printerBlackL_);
    // The source: the faces of the sRGB cube, lightness scaled onto the
    // printer's range.
    constexpr int kRgbSteps = 128;
    for (int channel = 0; channel < 3; ++channel)
        for (int end = 0; end < 2; ++end)
            for (int i = 0; i <= kRgbSteps; ++i)
                for (int j = 0; j <= kRgbSteps; ++j) {
                    const uint8_t free[2] = {static_cast<uint8_t>(std::lround(255.0 * i / kRgbSteps)),
                                             static_cast<uint8_t>(std::lround(255.0 * j / kRgbSteps))};
                    std::array<double, 3> linear{};
                    for (int c = 0, f = 0; c < 3; ++c) linear[c] = c == channel ? end : SrgbToLinear(free[f++]);
                    Lab lab = LinearToLabQuick(linear);
                    lab[0] = printerBlackL_ + lab[0] * (100.0 - printerBlackL_) / 100.0;
                    source_.Add(lab);
                }
    source_.Finish(printerBlackL_);
    // The corners of the RGB cube and the solid inks and ink pairs that
    // print them.
    const std::array<std::array<uint8_t, 3>, 6> corners{
        {{255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 0, 255}, {255, 0, 255}}};
    const std::array<Tones, 6> solids{{{0, 1, 1, 0}, {0, 0, 1, 0}, {1, 0, 1, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}}};
    for (int i = 0; i < 6; ++i) {
        const Lab from = SrgbToLab(corners[i]), to = printer.LabOf(solids[i]);
        double turn = HueOf(to[1], to[2]) - HueOf(from[1], from[2]);
        if (turn > 180) turn -= 360;
        if (turn < -180) turn += 360;
        cornerTurns_.push_back({HueOf(from[1], from[2]), turn});
    }
    std::sort(cornerTurns_.begin(), cornerTurns_.end());
    // The boundary read between its samples falls short of the sharp
    // corners of the printer's gamut the solid inks make.
    for (int i = 0; i < 6; ++i) {
        const Lab corner = SrgbToLab(corners[i]), solid = printer.LabOf(solids[i]), image = Compress(corner, 0.0);
        const Lab scaled{printerBlackL_ + corner[0] * (100.0 - printerBlackL_) / 100.0, corner[1], corner[2]};
        cornerPulls_.push_back({scaled, {solid[0] - image[0], solid[1] - image[1], solid[2] - image[2]}});
    }
}

double GamutMapper::TurnAt(double hue) const {
    const int n = static_cast<int>(cornerTurns_.size());
    for (int i = 0; i < n; ++i) {
        const auto &a = cornerTurns_[i], &b = cornerTurns_[(i + 1) % n];
        const double span = Wrap(b[0] - a[0]), at = Wrap(hue - a[0]);
        if (at <= span) return a[1] + (span > 0 ? at / span : 0.0) * (b[1] - a[1]);
    }
    return 0.0;
}

Lab GamutMapper::Compress(const Lab &asked, double sourceBlackL) const {
    const double black = printerBlackL_;
    const double l1 = std::clamp(black + (asked[0] - sourceBlackL) * (100.0 - black) / (100.0 - sourceBlackL), black, 100.0);
    const double chroma = std::hypot(asked[1], asked[2]);
    if (chroma < 1e-9) return {l1, 0.0, 0.0};
    const double hue = HueOf(asked[1], asked[2]);
    // How far the colour lies out of the printer's reach, from none (within
    // the knee of the printer's chroma at its lightness and hue) to all (on
    // the source's boundary): the hue turns toward the inks' and the
    // lightness toward the printer's most chromatic as far.
    const double knee = kKnee * printer_.MaxChroma(l1, hue), sourceChroma = source_.MaxChroma(l1, hue);
    double out = 0;
    if (sourceChroma > knee && chroma > knee)
        out = Smooth((chroma - knee) / (sourceChroma - knee)) *
              Smooth((sourceChroma - knee) / (kOutSpan * std::max(knee, 1.0)));
    const auto sourceCusp = source_.Cusp(hue);
    const double printerHue = Wrap(hue + out * TurnAt(hue));
    const auto printerCusp = printer_.Cusp(printerHue);
    auto cuspToCusp = [&](double l) {
        const double from = std::clamp(sourceCusp[0], black + 1.0, 99.0), to = std::clamp(printerCusp[0], black + 1.0, 99.0);
        return l <= from ? black + (l - black) * (to - black) / (from - black)
                         : to + (l - from) * (100.0 - to) / (100.0 - from);
    };
    const double l2 = l1 + out * (cuspToCusp(l1) - l1);
    // Chroma: along the line from a focus on the grey axis, toward the
    // printer's most chromatic lightness the farther out the colour lies;
    // where the line leaves each gamut, 1 being the colour.
    const double toward = kFocusLeast + (1.0 - kFocusLeast) * out;
    auto reachOf = [&](const GamutBoundary &g, double h, double l, double focus) {
        auto inside = [&](double t) {
            const double at = focus + t * (l - focus);
            return at >= black && at <= 100.0 && t * chroma <= g.MaxChroma(at, h);
        };
        const double step = kReachStep / std::hypot(chroma, l - focus);
        double lo = 0;
        while (inside(lo + step) && lo * chroma < 400.0) lo += step;
        double hi = lo + step;
        for (int i = 0; i < 24; ++i) {
            const double mid = 0.5 * (lo + hi);
            (inside(mid) ? lo : hi) = mid;
        }
        return lo;
    };
    const double focus = l2 + toward * (printerCusp[0] - l2);
    const double tp = reachOf(printer_, printerHue, l2, focus);
    const double ts = reachOf(source_, hue, l1, l1 + toward * (sourceCusp[0] - l1));
    const double k = kKnee * tp;
    double t = 1.0;
    if (t > k) {
        if (ts <= tp) {
            t = std::min(1.0, tp);
        } else {
            // A soft knee: slope 1 at the knee, the source's boundary onto
            // the printer's.
            const double u = (1.0 - k) / (tp - k), most = (ts - k) / (tp - k);
            const double a = (most - 1.0) / most;
            t = k + (tp - k) * std::min(1.0, u / (1.0 + a * u));
        }
    }
    const double l = focus + t * (l2 - focus), c = t * chroma;
    const double rad = printerHue * std::numbers::pi / 180.0;
    return {l, c * std::cos(rad), c * std::sin(rad)};
}

// The corners of the RGB cube land on the solid inks and ink pairs, and the
// colours around them are drawn along, the less the farther they lie.
Lab GamutMapper::Map(const Lab &asked, double sourceBlackL) const {
    Lab out = Compress(asked, sourceBlackL);
    const double black = printerBlackL_;
    const Lab scaled{black + (asked[0] - sourceBlackL) * (100.0 - black) / (100.0 - sourceBlackL), asked[1], asked[2]};
    for (const auto &[corner, pull] : cornerPulls_) {
        const double d = std::sqrt((scaled[0] - corner[0]) * (scaled[0] - corner[0]) +
                                   (scaled[1] - corner[1]) * (scaled[1] - corner[1]) +
                                   (scaled[2] - corner[2]) * (scaled[2] - corner[2]));
        const double w = Smooth(1.0 - d / kCornerReach);
        for (int c = 0; c < 3; ++c) out[c] += w * pull[c];
    }
    return out;
}

}  // namespace tktool
