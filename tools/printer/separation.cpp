#include "separation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tktool {

namespace {

constexpr int kSplitSteps = 1024;
// A neutral's black tone: none above this lightness, rising to full black
// at the printer's darkest.
constexpr double kBlackFromL = 82.0;
// Chroma above which a colour takes no black of its own (black still comes
// in where the colour inks alone cannot reach the colour's depth).
constexpr double kBlackChroma = 30.0;
// How much lighter than a grey its black alone prints.
constexpr double kGreyHeadroom = 1.0;
// CIE76 distance below which a colour counts as printed.
constexpr double kReached = 0.6;
// Lightness below which a grey is compressed onto the printer's black,
// counted from the printer's darkest.
constexpr double kLightnessKnee = 26.0;
// Chroma up to which an unreachable colour may trade lightness for chroma.
constexpr double kTradeChroma = 45.0;
// Starts of the search for the nearest colour the inks print.
constexpr size_t kNearestStarts = 4;

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double Smooth(double v) {
    v = Clamp01(v);
    return v * v * (3.0 - 2.0 * v);
}

// Shares of the request gamut's chroma at its hue from which the hue begins
// to turn toward the printer's primaries, and by which it has turned fully.
constexpr double kHueTurnFrom = 0.45, kHueTurnTo = 0.9;
// The most chromatic request of a hue aims this far past the printer's most
// chromatic colour there, so that it is printed at the edge of what the
// inks reach (the solid inks at the corners) rather than short of it.
constexpr double kCuspReach = 1.1;

// Strength of a print: its colour difference from paper.
double Strength(const Light &l) {
    const Lab lab = LinearToLabQuick(l);
    return std::sqrt((100.0 - lab[0]) * (100.0 - lab[0]) + lab[1] * lab[1] + lab[2] * lab[2]);
}

// The smallest table value at which `light(value)` reaches strength s
// (bisection; strength rises with the value).
template <class F>
double ValueForStrength(const F &light, double s) {
    double lo = 0, hi = 255;
    if (Strength(light(hi)) <= s) return hi;
    for (int k = 0; k < 30; ++k) {
        const double mid = 0.5 * (lo + hi);
        if (Strength(light(mid)) < s) lo = mid;
        else hi = mid;
    }
    return 0.5 * (lo + hi);
}

Light Times(const Light &a, const Light &b) { return {a[0] * b[0], a[1] * b[1], a[2] * b[2]}; }

double Distance(const Lab &a, const Lab &b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Solves the 3 x 3 system j x = r by Cramer's rule; false when singular.
bool Solve3(const double j[3][3], const double r[3], double x[3]) {
    auto det = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det(j);
    if (std::abs(d) < 1e-12) return false;
    for (int c = 0; c < 3; ++c) {
        double m[3][3];
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) m[a][b] = b == c ? r[a] : j[a][b];
        x[c] = det(m) / d;
    }
    return true;
}

}  // namespace

Light InkRamp::At(double value) const {
    if (values.empty()) return {1, 1, 1};
    if (value <= values.front()) return light.front();
    if (value >= values.back()) return light.back();
    const size_t i = std::upper_bound(values.begin(), values.end(), value) - values.begin();
    const double t = (value - values[i - 1]) / (values[i] - values[i - 1]);
    Light l;
    for (int c = 0; c < 3; ++c) l[c] = light[i - 1][c] + t * (light[i][c] - light[i - 1][c]);
    return l;
}

Tones ToneTargetPoint(int index) {
    const int c = index % kToneLevels, m = index / kToneLevels % kToneLevels,
              y = index / (kToneLevels * kToneLevels) % kToneLevels, k = index / (kToneLevels * kToneLevels * kToneLevels);
    return {c / (kToneLevels - 1.0), m / (kToneLevels - 1.0), y / (kToneLevels - 1.0), k / (kBlackToneLevels - 1.0)};
}

// The tone path of a colour with a light ink.  Tones are spaced evenly in
// strength (colour difference from paper) from paper to the dark ink's solid.
// The light ink alone carries the tone up to nine tenths of its own strength;
// beyond, it recedes to none at full tone, quickly at first (as the square of
// the tone left), while the dark ink makes up the strength: deep colours are
// not built on much light ink, which lays down as much liquid as dark ink for
// less depth.  So the split follows the measured strength of each light ink
// against its dark ink.
Separation::Split Separation::MakeSplit(int darkInk, int lightInk) const {
    Split s;
    s.dark.resize(kSplitSteps + 1);
    s.light.resize(kSplitSteps + 1);
    const InkRamp &dark = ramps_[darkInk];
    const double top = Strength(dark.At(255));
    if (lightInk < 0) {
        for (int i = 0; i <= kSplitSteps; ++i)
            s.dark[i] = ValueForStrength([&](double v) { return dark.At(v); }, top * i / kSplitSteps);
        return s;
    }
    const InkRamp &light = ramps_[lightInk];
    const double peak = std::min(0.9 * Strength(light.At(255)), 0.6 * top);
    const double peakValue = ValueForStrength([&](double v) { return light.At(v); }, peak);
    for (int i = 0; i <= kSplitSteps; ++i) {
        const double target = top * i / kSplitSteps;
        if (target <= peak) {
            s.light[i] = ValueForStrength([&](double v) { return light.At(v); }, target);
            continue;
        }
        const double f = (target - peak) / (top - peak);
        s.light[i] = peakValue * (1.0 - f) * (1.0 - f);
        const Light under = light.At(s.light[i]);
        s.dark[i] = ValueForStrength([&](double v) { return Times(dark.At(v), under); }, target);
    }
    return s;
}

Separation::Separation(const std::array<InkRamp, kInkChannels> &ramps, const SeparationStyle &style)
    : ramps_(ramps), style_(style) {
    splits_[0] = MakeSplit(kCyan, kLightCyan);
    splits_[1] = MakeSplit(kMagenta, kLightMagenta);
    splits_[2] = MakeSplit(kYellow, -1);
    splits_[3] = MakeSplit(kBlack, kLightBlack);
    for (int ink = 0; ink < kInkChannels; ++ink) {
        solid_[ink] = ramps_[ink].At(255);
        solidDepth_[ink] = (1.0 - solid_[ink][0]) + (1.0 - solid_[ink][1]) + (1.0 - solid_[ink][2]);
        for (int v = 0; v < 256; ++v) {
            const Light l = ramps_[ink].At(v);
            const double depth = (1.0 - l[0]) + (1.0 - l[1]) + (1.0 - l[2]);
            byValue_[ink][v] = {l[0], l[1], l[2], solidDepth_[ink] > 0 ? Clamp01(depth / solidDepth_[ink]) : 0.0};
        }
    }
}

void Separation::SetToneTarget(const std::vector<Entry> &printed, const std::vector<Light> &measured) {
    // The share that prints the target nearest, in steps of a fortieth.
    double best = HUGE_VAL;
    for (int step = 0; step <= 40; ++step) {
        double sum = 0;
        for (size_t i = 0; i < printed.size() && i < measured.size(); ++i) {
            std::array<double, kInkChannels> v{};
            for (int ink = 0; ink < kInkChannels; ++ink) v[ink] = printed[i][ink];
            sum += Distance(LinearToLabQuick(PrintValues(v, step / 40.0)), LinearToLabQuick(measured[i]));
        }
        if (sum < best) {
            best = sum;
            overlap_ = step / 40.0;
        }
    }
    // The darkest neutral: full black, the colour inks balanced under it as
    // far as the ink limit allows.
    best = 100;
    for (int c = 0; c <= 20; ++c)
        for (int m = 0; m <= 20; ++m)
            for (int y = 0; y <= 20; ++y) {
                const Tones t{c / 20.0, m / 20.0, y / 20.0, 1.0};
                if (TotalInk(t) > style_.totalInkLimit) continue;
                const Lab lab = LabOf(t);
                if (std::hypot(lab[1], lab[2]) <= 1.0) best = std::min(best, lab[0]);
            }
    facts_.darkestL = best;
    blackL_.clear();
    for (int i = 0; i <= 100; ++i) blackL_.push_back(LabOf({0, 0, 0, i / 100.0})[0]);
    for (int layer = 0; layer < kStartBlacks; ++layer) {
        starts_[layer].clear();
        for (int c = 0; c < kStartSteps; ++c)
            for (int m = 0; m < kStartSteps; ++m)
                for (int y = 0; y < kStartSteps; ++y) {
                    const std::array<double, 3> cmy{c / (kStartSteps - 1.0), m / (kStartSteps - 1.0), y / (kStartSteps - 1.0)};
                    starts_[layer].push_back({LabOf({cmy[0], cmy[1], cmy[2], layer / (kStartBlacks - 1.0)}), cmy});
                }
    }
    FindCusps();
}

namespace {
int HueBin(double a, double b, int bins) {
    double h = std::atan2(b, a) * 180.0 / std::numbers::pi;
    if (h < 0) h += 360.0;
    return std::min(bins - 1, static_cast<int>(h * bins / 360.0));
}

// Bins no colour fell into take the mean of their nearest filled neighbours.
void FillBins(std::array<std::array<double, 2>, 72> &bins) {
    const int n = static_cast<int>(bins.size());
    std::array<std::array<double, 2>, 72> filled = bins;
    for (int i = 0; i < n; ++i) {
        if (bins[i][1] > 0) continue;
        for (int d = 1; d < n / 2; ++d) {
            const auto &a = bins[(i + d) % n], &b = bins[(i - d + n) % n];
            if (a[1] > 0 || b[1] > 0) {
                const int k = (a[1] > 0) + (b[1] > 0);
                filled[i] = {(a[0] * (a[1] > 0) + b[0] * (b[1] > 0)) / k, (a[1] + b[1]) / k};
                break;
            }
        }
    }
    bins = filled;
}
}  // namespace

void Separation::FindCusps() {
    printerCusp_ = {};
    requestCusp_ = {};
    constexpr int kSteps = 16;
    for (int c = 0; c <= kSteps; ++c)
        for (int m = 0; m <= kSteps; ++m)
            for (int y = 0; y <= kSteps; ++y) {
                // The surface of the colour inks' gamut: one of them at an end.
                if (c % kSteps && m % kSteps && y % kSteps) continue;
                const Tones t{double(c) / kSteps, double(m) / kSteps, double(y) / kSteps, 0.0};
                if (TotalInk(t) > style_.totalInkLimit) continue;
                const Lab lab = LabOf(t);
                const double chroma = std::hypot(lab[1], lab[2]);
                auto &bin = printerCusp_[HueBin(lab[1], lab[2], kHueBins)];
                if (chroma > bin[1]) bin = {lab[0], chroma};
            }
    for (int edge = 0; edge < 6; ++edge)
        for (int v = 0; v <= 255; ++v) {
            const uint8_t t = static_cast<uint8_t>(v);
            const std::array<std::array<uint8_t, 3>, 6> edges{{{255, t, 0}, {t, 255, 0}, {0, 255, t},
                                                               {0, t, 255}, {t, 0, 255}, {255, 0, t}}};
            const Lab lab = SrgbToLab(edges[edge]);
            const double chroma = std::hypot(lab[1], lab[2]);
            auto &bin = requestCusp_[HueBin(lab[1], lab[2], kHueBins)];
            if (chroma > bin[1]) bin = {facts_.darkestL + lab[0] * (100.0 - facts_.darkestL) / 100.0, chroma};
        }
    FillBins(printerCusp_);
    FillBins(requestCusp_);
    // The hues of the RGB cube's corners and of the inks that print them.
    const std::array<std::array<uint8_t, 3>, 6> corners{{{255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 0, 255}, {255, 0, 255}}};
    const std::array<Tones, 6> solids{{{0, 1, 1, 0}, {0, 0, 1, 0}, {1, 0, 1, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}}};
    auto hueOf = [](const Lab &l) {
        double h = std::atan2(l[2], l[1]) * 180.0 / std::numbers::pi;
        return h < 0 ? h + 360.0 : h;
    };
    cornerHues_.clear();
    for (int i = 0; i < 6; ++i) {
        const double from = hueOf(SrgbToLab(corners[i])), to = hueOf(LabOf(solids[i]));
        double turn = to - from;
        if (turn > 180) turn -= 360;
        if (turn < -180) turn += 360;
        cornerHues_.push_back({from, turn});
    }
    std::sort(cornerHues_.begin(), cornerHues_.end());
}

// Colours far out of the printer's reach are compressed toward its most
// chromatic colours, hue kept: a request's most chromatic colour at a hue
// lands on the printer's, its lightness moved there in proportion as its
// chroma nears it; chroma above seven tenths of the printer's is compressed
// into the rest.  Colours of modest chroma are left alone.
// Toward the edge of the request's gamut the hue turns from the request's
// toward the hue the printer's own primaries and secondaries have there:
// the corners of the RGB cube land on the solid inks and ink pairs.
double Separation::PrinterHue(double hue, double reach) const {
    const double w = Smooth((reach - kHueTurnFrom) / (kHueTurnTo - kHueTurnFrom));
    if (w <= 0) return hue;
    // Piecewise linear between the corners, in the order of their hues.
    const int n = static_cast<int>(cornerHues_.size());
    for (int i = 0; i < n; ++i) {
        const auto &a = cornerHues_[i], &b = cornerHues_[(i + 1) % n];
        double span = b[0] - a[0];
        if (span <= 0) span += 360.0;
        double at = hue - a[0];
        if (at < 0) at += 360.0;
        if (at > span) continue;
        const double t = at / span;
        const double turn = a[1] + t * (b[1] - a[1]);
        double h = hue + w * turn;
        if (h < 0) h += 360.0;
        if (h >= 360.0) h -= 360.0;
        return h;
    }
    return hue;
}

Lab Separation::Compress(const Lab &asked) const {
    const double askedChroma = std::hypot(asked[1], asked[2]);
    if (askedChroma < 1e-6) return asked;
    const auto &q = requestCusp_[HueBin(asked[1], asked[2], kHueBins)];
    double h = std::atan2(asked[2], asked[1]) * 180.0 / std::numbers::pi;
    if (h < 0) h += 360.0;
    const double turned = PrinterHue(h, Clamp01(askedChroma / q[1])) * std::numbers::pi / 180.0;
    const Lab lab{asked[0], askedChroma * std::cos(turned), askedChroma * std::sin(turned)};
    const double chroma = askedChroma;
    const auto &p = printerCusp_[HueBin(lab[1], lab[2], kHueBins)];
    if (q[1] <= p[1]) return lab;
    const double r = Clamp01(chroma / q[1]);
    const double s = Clamp01((r - 0.3) / 0.7);
    const double w = s * s * (3.0 - 2.0 * s);
    const double lightness = lab[0] + w * (p[0] - q[0]);
    const double knee = 0.7 * p[1];
    const double newChroma = chroma <= knee ? chroma : knee + (chroma - knee) * (kCuspReach * p[1] - knee) / (q[1] - knee);
    return {lightness, lab[1] * newChroma / chroma, lab[2] * newChroma / chroma};
}

Light Separation::Print(const Tones &tones) const { return PrintValues(Values(tones)); }

Light Separation::PrintValues(const std::array<double, kInkChannels> &values) const {
    return PrintValues(values, overlap_);
}

// Each ink's coverage is the share of its solid's absorption its print
// shows.  Laid on one another, the inks' dots stack in order of coverage:
// paper shows where the most covering ink leaves it, then the most covering
// ink alone, then it and the next, and so on.  Laid at random, the inks'
// prints multiply.  The model mixes the two.
Light Separation::PrintValues(const std::array<double, kInkChannels> &values, double overlap) const {
    std::array<std::pair<double, int>, kInkChannels> cover;
    Light random{1, 1, 1};
    for (int ink = 0; ink < kInkChannels; ++ink) {
        // Measured ramps are linear between whole table values.
        const double v = std::clamp(values[ink], 0.0, 255.0);
        const int i = std::min(254, static_cast<int>(v));
        const double t = v - i;
        const auto &a = byValue_[ink][i], &b = byValue_[ink][i + 1];
        const Light l{a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
        cover[ink] = {a[3] + t * (b[3] - a[3]), ink};
        random = Times(random, l);
    }
    std::sort(cover.begin(), cover.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    const double paper = 1.0 - cover[0].first;
    Light stacked{paper, paper, paper}, under{1, 1, 1};
    for (int j = 0; j < kInkChannels; ++j) {
        under = Times(under, solid_[cover[j].second]);
        const double share = cover[j].first - (j + 1 < kInkChannels ? cover[j + 1].first : 0.0);
        for (int c = 0; c < 3; ++c) stacked[c] += share * under[c];
    }
    Light out;
    for (int c = 0; c < 3; ++c) out[c] = overlap * stacked[c] + (1.0 - overlap) * random[c];
    return out;
}

std::array<double, kInkChannels> Separation::Values(const Tones &tones) const {
    std::array<double, kInkChannels> v{};
    const int darkOf[4] = {kCyan, kMagenta, kYellow, kBlack};
    const int lightOf[4] = {kLightCyan, kLightMagenta, -1, kLightBlack};
    for (int f = 0; f < 4; ++f) {
        const double x = Clamp01(tones[f]) * kSplitSteps;
        const int i = std::min(kSplitSteps - 1, static_cast<int>(x));
        const double t = x - i;
        v[darkOf[f]] = splits_[f].dark[i] + t * (splits_[f].dark[i + 1] - splits_[f].dark[i]);
        if (lightOf[f] >= 0) v[lightOf[f]] = splits_[f].light[i] + t * (splits_[f].light[i + 1] - splits_[f].light[i]);
    }
    return v;
}

Lab Separation::LabOf(const Tones &tones) const { return LinearToLabQuick(Print(tones)); }

double Separation::TotalInk(const Tones &tones) const {
    double sum = 0;
    for (double v : Values(tones)) sum += v;
    return sum / 255.0;
}

double Separation::GreyBlack(double lightness) const {
    if (lightness >= kBlackFromL) return 0.0;
    const double wanted = lightness + kGreyHeadroom;
    int i = 0;
    while (i + 1 < static_cast<int>(blackL_.size()) && blackL_[i + 1] > wanted) ++i;
    const double k = i + 1 >= static_cast<int>(blackL_.size())
                         ? 1.0
                         : (i + Clamp01((blackL_[i] - wanted) / (blackL_[i] - blackL_[i + 1]))) / (blackL_.size() - 1.0);
    return k * Clamp01((kBlackFromL - lightness) / 15.0);
}

double Separation::BlackFor(const Lab &target) const {
    const double depth = Clamp01((kBlackFromL - target[0]) / (kBlackFromL - facts_.darkestL));
    const double neutral = Clamp01(1.0 - std::hypot(target[1], target[2]) / kBlackChroma);
    return std::pow(depth, 1.3) * neutral;
}

std::array<double, 3> Separation::NearestStart(const Lab &target, double k) const {
    const int layer = std::clamp(static_cast<int>(std::lround(k * (kStartBlacks - 1))), 0, kStartBlacks - 1);
    const auto &samples = starts_[layer];
    size_t best = 0;
    double bestDistance = HUGE_VAL;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double d = Distance(samples[i].first, target);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return samples.empty() ? std::array<double, 3>{0.5, 0.5, 0.5} : samples[best].second;
}

bool Separation::Solve(const Lab &target, double k, std::array<double, 3> &cmy) const {
    auto lab = [&](const std::array<double, 3> &x) { return LabOf({x[0], x[1], x[2], k}); };
    Lab now = lab(cmy);
    double lambda = 1e-3;
    for (int iter = 0; iter < 100; ++iter) {
        const double err = Distance(now, target);
        if (err < 0.02) break;
        double j[3][3];
        for (int c = 0; c < 3; ++c) {
            std::array<double, 3> x = cmy;
            const double h = x[c] > 0.5 ? -1e-4 : 1e-4;
            x[c] += h;
            const Lab l = lab(x);
            for (int a = 0; a < 3; ++a) j[a][c] = (l[a] - now[a]) / h;
        }
        // Damped normal equations: (J'J + lambda diag) step = -J'r.  A tone
        // held at an end that the step would push past it stays there, and
        // the others are solved without it.
        bool held[3] = {false, false, false};
        double step[3];
        bool solved = false;
        for (int pass = 0; pass < 3; ++pass) {
            double n[3][3], g[3];
            for (int a = 0; a < 3; ++a) {
                g[a] = 0;
                for (int b = 0; b < 3; ++b) {
                    n[a][b] = 0;
                    if (held[a] || held[b]) continue;
                    for (int r = 0; r < 3; ++r) n[a][b] += j[r][a] * j[r][b];
                }
                if (!held[a])
                    for (int r = 0; r < 3; ++r) g[a] -= j[r][a] * (now[r] - target[r]);
                n[a][a] = held[a] ? 1.0 : n[a][a] * (1.0 + lambda) + 1e-9;
            }
            solved = Solve3(n, g, step);
            if (!solved) break;
            bool more = false;
            for (int c = 0; c < 3; ++c)
                if (!held[c] && ((cmy[c] <= 0.0 && step[c] < 0) || (cmy[c] >= 1.0 && step[c] > 0))) held[c] = more = true;
            if (!more) break;
        }
        if (!solved) break;
        std::array<double, 3> next;
        for (int c = 0; c < 3; ++c) next[c] = Clamp01(cmy[c] + step[c]);
        const Lab l = lab(next);
        if (Distance(l, target) < err) {
            cmy = next;
            now = l;
            lambda = std::max(1e-7, lambda * 0.3);
        } else {
            lambda *= 8;
            if (lambda > 1e8) break;
        }
    }
    return Distance(now, target) < kReached;
}

// A grey: black carries its depth, the black tone that alone prints a
// shade (kGreyHeadroom L*) lighter than the grey, fading in below
// kBlackFromL; the colour inks add the rest and the balance, each grey
// starting from the last one's answer, so that the inks change smoothly
// along the grey axis.  Black rises in small steps where the colour inks
// cannot reach the grey within the ink limit.
Tones Separation::Grey(uint8_t level) {
    const double lightness = facts_.darkestL + SrgbToLab({level, level, level})[0] * (100.0 - facts_.darkestL) / 100.0;
    const Lab target{lightness, 0.0, 0.0};
    double k = GreyBlack(lightness);
    std::array<double, 3> cmy = previousGrey_;
    bool ok = Solve(target, k, cmy);
    while ((!ok || TotalInk({cmy[0], cmy[1], cmy[2], k}) > style_.totalInkLimit) && k < 1.0) {
        k = std::min(1.0, k + 0.02);
        ok = Solve(target, k, cmy);
    }
    previousGrey_ = cmy;
    return {cmy[0], cmy[1], cmy[2], k};
}

Entry Separation::EntryOf(const Tones &tones) const {
    Entry e{};
    const auto values = Values(tones);
    for (int i = 0; i < kInkChannels; ++i) e[i] = static_cast<uint8_t>(std::lround(std::clamp(values[i], 0.0, 255.0)));
    return e;
}

Tones Separation::Rgb(uint8_t r, uint8_t g, uint8_t b) {
    if (r == 255 && g == 255 && b == 255) return {0, 0, 0, 0};
    if (r == g && g == b) return Grey(r);
    const Lab request = SrgbToLab({r, g, b});
    // Lightness between the printer's black and paper; hue kept.
    const Lab scaled{facts_.darkestL + request[0] * (100.0 - facts_.darkestL) / 100.0, request[1], request[2]};
    const Lab compressed = Compress(scaled);
    Lab asked = scaled;
    auto attempt = [&](double scale, Tones &tones) {
        const Lab target{asked[0], asked[1] * scale, asked[2] * scale};
        double k = BlackFor(target);
        for (;; k = std::min(1.0, k + 0.25)) {
            // From the last answer and from a plain guess: the better wins.
            std::array<double, 3> cmy = previous_;
            bool ok = Solve(target, k, cmy);
            if (!ok) {
                std::array<double, 3> guess{1.0 - r / 255.0, 1.0 - g / 255.0, 1.0 - b / 255.0};
                if (Solve(target, k, guess)) {
                    cmy = guess;
                    ok = true;
                }
            }
            // The model's kinks, where one ink's coverage passes another's,
            // can hold a solve short of a colour the inks print: then it
            // starts again from the tones of the sampled colour nearest to
            // the target.
            if (!ok) {
                std::array<double, 3> start = NearestStart(target, k);
                if (Solve(target, k, start)) {
                    cmy = start;
                    ok = true;
                }
            }
            tones = {cmy[0], cmy[1], cmy[2], k};
            const bool withinLimit = TotalInk(tones) <= style_.totalInkLimit;
            if (ok && withinLimit) return true;
            // More black replaces colour ink over the limit, and darkens a
            // colour the colour inks print too light; nothing else.
            if (k >= 1.0 || (withinLimit && LabOf(tones)[0] <= target[0] + 0.3)) return false;
        }
    };
    Tones tones{};
    // A colour the inks reach is printed as it is; one they do not is moved
    // toward its compressed image only as far as it takes to be reached.
    bool reached = attempt(1.0, tones);
    const double askedChroma = std::hypot(scaled[1], scaled[2]);
    if (!reached) ++facts_.moved;
    if (!reached && askedChroma > kTradeChroma) {
        auto toward = [&](double u) {
            for (int c = 0; c < 3; ++c) asked[c] = scaled[c] + u * (compressed[c] - scaled[c]);
        };
        toward(1.0);
        reached = attempt(1.0, tones);
        if (reached) {
            double lo = 0, hi = 1;
            for (int step = 0; step < 6; ++step) {
                const double mid = 0.5 * (lo + hi);
                toward(mid);
                Tones t{};
                if (attempt(1.0, t)) {
                    hi = mid;
                    tones = t;
                } else {
                    lo = mid;
                }
            }
        }
    }
    if (!reached) {
        // Colours of modest chroma are clipped to the nearest the inks reach;
        // the others from their compressed image.
        asked = askedChroma > kTradeChroma ? compressed : scaled;
        ++facts_.outOfGamut;
        const double chroma = std::hypot(asked[1], asked[2]);
        const Lab base = asked;
        if (gamut_ && chroma <= kTradeChroma) {
            // The nearest colour (CIEDE2000) the model prints, printed the
            // way the colours around it are where the solve reaches it.  The
            // next grid point's solve still starts from the last one reached:
            // a clipped recipe is a poor start for a colour inside.
            const PrinterGamut::Nearest n = gamut_->NearestTo(base, kNearestStarts);
            asked = n.lab;
            Tones t{};
            return attempt(1.0, t) ? t : n.tones;
        }
        // Without the gamut's search: the chroma is reduced at constant hue.
        // A colour of modest chroma may also give a little lightness,
        // whichever of the candidates is nearest to the request in CIEDE2000.
        const int shifts = chroma <= kTradeChroma ? 5 : 1;
        double bestDistance = HUGE_VAL;
        for (int shift = 0; shift < shifts; ++shift) {
            asked[0] = base[0] - 1.5 * shift;
            double lo = 0, hi = 1;
            Tones inside{};
            attempt(0.0, inside);
            for (int k = 0; k < 7; ++k) {
                const double mid = 0.5 * (lo + hi);
                Tones t{};
                if (attempt(mid, t)) {
                    lo = mid;
                    inside = t;
                } else {
                    hi = mid;
                }
            }
            const double d = DeltaE00(LabOf(inside), base);
            if (d < bestDistance) {
                bestDistance = d;
                tones = inside;
            }
        }
    }
    previous_ = {tones[0], tones[1], tones[2]};
    return tones;
}

PrinterGamut::PrinterGamut(const Separation &separation) : separation_(separation) {
    for (int i = 0; i < kSampleSteps * kSampleSteps * kSampleSteps * kSampleSteps; ++i) {
        const double step = 1.0 / (kSampleSteps - 1);
        const Tones t{i % kSampleSteps * step, i / kSampleSteps % kSampleSteps * step,
                      i / (kSampleSteps * kSampleSteps) % kSampleSteps * step,
                      i / (kSampleSteps * kSampleSteps * kSampleSteps) * step};
        if (separation_.TotalInk(t) <= separation_.Style().totalInkLimit) samples_.push_back({separation_.LabOf(t), t});
    }
}

// From the few nearest samples, a pattern search over the four tones: a
// step of one tone, or of two at once (which follows the ink limit, a sum
// of them), taken whenever it comes nearer; the step halves when none
// does.
PrinterGamut::Nearest PrinterGamut::NearestTo(const Lab &target, size_t maxStarts) const {
    // Starts: the nearest samples at each black tone sampled.
    constexpr size_t kStartsPerBlack = 2, kFinished = 3;
    // Tone steps at which the rough and the fine search stop; a difference
    // that counts as none.
    constexpr double kRoughStep = 1.0 / 256, kFineStep = 1e-4, kInside = 0.02;
    std::vector<std::vector<std::pair<double, size_t>>> byBlack(kSampleSteps);
    for (size_t i = 0; i < samples_.size(); ++i) {
        const int layer = static_cast<int>(std::lround(samples_[i].second[3] * (kSampleSteps - 1)));
        byBlack[layer].push_back({Distance(samples_[i].first, target), i});
    }
    std::vector<std::pair<double, size_t>> ranked;
    for (auto &layer : byBlack) {
        const size_t n = std::min(kStartsPerBlack, layer.size());
        std::partial_sort(layer.begin(), layer.begin() + n, layer.end());
        ranked.insert(ranked.end(), layer.begin(), layer.begin() + n);
    }
    std::sort(ranked.begin(), ranked.end());
    const size_t starts = std::min(maxStarts, ranked.size());
    // Every step that moves some of the tones up or down by the same amount:
    // those of one or two tones first, the others when none of those helps.
    std::vector<Tones> moves;
    for (int many : {1, 2, 3, 4})
        for (int code = 1; code < 81; ++code) {
            Tones m;
            int count = 0;
            for (int c = 0, v = code; c < 4; ++c, v /= 3) count += (m[c] = v % 3 - 1.0) != 0;
            if (count == many) moves.push_back(m);
        }
    constexpr size_t kSimpleMoves = 8 + 24;
    const double limit = separation_.Style().totalInkLimit;
    // The search in a colour difference: CIE76 roughly (cheaper, and near
    // enough to find the basin), CIEDE2000 to the end.
    auto search = [&](Nearest &at, double finest, auto difference) {
        at.deltaE = difference(at.lab, target);
        for (double step = 0.5 / (kSampleSteps - 1); step > finest && at.deltaE > kInside;) {
            bool nearer = false;
            for (size_t i = 0; i < moves.size() && !(nearer && i == kSimpleMoves); ++i) {
                const Tones &m = moves[i];
                Tones next;
                for (int c = 0; c < 4; ++c) next[c] = Clamp01(at.tones[c] + step * m[c]);
                if (next == at.tones || separation_.TotalInk(next) > limit) continue;
                const Lab l = separation_.LabOf(next);
                const double d = difference(l, target);
                if (d < at.deltaE) {
                    at = {d, l, next};
                    nearer = true;
                }
            }
            if (!nearer) step *= 0.5;
        }
    };
    // Every start roughly; the nearest few of them to the end.
    std::vector<Nearest> found;
    for (size_t s = 0; s < starts; ++s) {
        Nearest at{ranked[s].first, samples_[ranked[s].second].first, samples_[ranked[s].second].second};
        search(at, kRoughStep, Distance);
        // Near enough to be inside, likely: on to the end.
        if (at.deltaE < 1.0) search(at, kFineStep, Distance);
        found.push_back(at);
        if (at.deltaE <= kInside) break;
    }
    const size_t kept = std::min(kFinished, found.size());
    std::partial_sort(found.begin(), found.begin() + kept, found.end(),
                      [](const Nearest &a, const Nearest &b) { return a.deltaE < b.deltaE; });
    Nearest best{HUGE_VAL, {}, {}};
    for (size_t s = 0; s < kept; ++s) {
        search(found[s], kFineStep, DeltaE00);
        if (found[s].deltaE < best.deltaE) best = found[s];
    }
    return best;
}

Json PrinterModelJson(const Separation &separation) {
    Json ramps = Json::array();
    for (int ink = 0; ink < kInkChannels; ++ink) {
        const InkRamp &r = separation.Ramps()[ink];
        Json light = Json::array();
        for (const Light &l : r.light) light.push_back(l);
        ramps.push_back({{"tableChannel", ink}, {"values", r.values}, {"light", light}});
    }
    return {{"overlap", separation.Overlap()}, {"totalInkLimit", separation.Style().totalInkLimit}, {"ramps", ramps}};
}

std::optional<Separation> PrinterModelFromJson(const Json &record) {
    try {
        std::array<InkRamp, kInkChannels> ramps;
        const Json &list = record.at("ramps");
        if (!list.is_array() || list.size() != kInkChannels) return std::nullopt;
        for (int ink = 0; ink < kInkChannels; ++ink) {
            const Json &r = list[ink];
            if (r.at("tableChannel").get<int>() != ink) return std::nullopt;
            InkRamp &ramp = ramps[ink];
            ramp.values = r.at("values").get<std::vector<double>>();
            ramp.light = r.at("light").get<std::vector<Light>>();
            if (ramp.values.size() < 2 || ramp.light.size() != ramp.values.size() || ramp.values.front() != 0)
                return std::nullopt;
            for (size_t i = 1; i < ramp.values.size(); ++i)
                if (!(ramp.values[i] > ramp.values[i - 1])) return std::nullopt;
        }
        SeparationStyle style;
        style.totalInkLimit = record.at("totalInkLimit").get<double>();
        const double overlap = record.at("overlap").get<double>();
        if (!(style.totalInkLimit > 0) || !(overlap >= 0 && overlap <= 1)) return std::nullopt;
        std::optional<Separation> s(std::in_place, ramps, style);
        s->SetOverlap(overlap);
        return s;
    } catch (const Json::exception &) {
        return std::nullopt;
    }
}

std::vector<double> MatchStrength(const InkRamp &from, const InkRamp &to) {
    std::vector<double> out(256);
    for (int v = 0; v < 256; ++v)
        out[v] = v == 0 ? 0.0 : ValueForStrength([&](double x) { return to.At(x); }, Strength(from.At(v)));
    return out;
}

double PrintedLightness(double lightness, double darkest) {
    double knee = darkest + kLightnessKnee;
    if (knee <= 2.0 * darkest) knee = 2.5 * darkest;
    if (lightness >= knee) return lightness;
    const double t = std::max(0.0, lightness) / knee;
    const double a = 2.0 - knee / (knee - darkest);
    return darkest + (knee - darkest) * (a * t + (1.0 - a) * t * t);
}

uint8_t BlackForLevel(const std::vector<double> &measuredL, uint8_t level) {
    if (level == 0) return 255;  // black is the ink's solid
    const double darkest = *std::min_element(measuredL.begin(), measuredL.end());
    const double target = PrintedLightness(SrgbToLab({level, level, level})[0], darkest);
    // The print's lightness falls with the value; the first value at or below
    // the target, interpolated with the one before.
    for (size_t v = 1; v < measuredL.size(); ++v)
        if (measuredL[v] <= target) {
            const double a = measuredL[v - 1], b = measuredL[v];
            const double t = a > b ? (a - target) / (a - b) : 1.0;
            return static_cast<uint8_t>(std::lround(v - 1 + t));
        }
    return 255;
}

}  // namespace tktool
