/*
 * Paints a synthetic page into an RGB buffer and converts that buffer into the byte layouts the
 * bench feeds to its screening code. MakeStrip turns each cell's centre into inches, picks a
 * region by the horizontal position and gets the colour from a scene, a tint table or a stroke
 * test. GreyRows, BgrRows and InkRows each read a finished Strip and return a new buffer; InkRows
 * goes through GreyRows for its single-ink case. Nothing is kept between calls, and the only
 * randomness is a fixed hash, so equal arguments give equal bytes.
 */
#include "strip.h"

#include <algorithm>
#include <cmath>

namespace tkbench {

namespace {

// Unsigned arithmetic wraps, so the result is the same on every run. The last shift folds high
// bits into the low ones, which are the bits the callers test.
uint32_t Hash(uint32_t x, uint32_t y) {
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Rounds to nearest before limiting. The long literals match the result of lround, since
// std::clamp needs one type for all three arguments.
uint8_t Clamp(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

struct Rgb {
    double r, g, b;
};

// A landscape-like scene: sky gradient above, warm ground below, a soft
// round shape; `u`, `v` in inches.
Rgb Scene(double u, double v, double phase) {
    const double sky = 0.5 + 0.5 * std::sin(u * 1.7 + phase);
    // The horizon lies between 0.04 and 0.08 inch, so at 720 dpi a strip under about 28 rows shows
    // only sky in the photo region.
    const double horizon = 0.06 + 0.02 * std::sin(u * 5.0 + phase);
    Rgb c;
    if (v < horizon) {
        c = {90 + 110 * sky, 140 + 80 * sky, 230 - 20 * sky};
    } else {
        const double ground = 0.5 + 0.5 * std::cos(u * 3.1 + v * 20.0);
        c = {120 + 90 * ground, 90 + 60 * ground, 40 + 30 * ground};
    }
    // The shape repeats every 1.3 inches, with du running from -0.65 to 0.65 around its centre.
    const double du = std::fmod(u, 1.3) - 0.65, dv = v - 0.03;
    // The weight is 1 at the centre and about 0.0005 at du = 0.65, so the repeats join without a
    // visible seam.
    const double blob = std::exp(-(du * du + dv * dv) * 18.0);
    c.r = c.r * (1 - blob) + 225 * blob;
    c.g = c.g * (1 - blob) + 170 * blob;
    c.b = c.b * (1 - blob) + 140 * blob;
    return c;
}

// Glyph-like strokes: vertical stems, a few bars and diagonals in cells of
// about ten-point text, black on paper.
bool Ink(double u, double v) {
    const double em = 0.14;  // glyph box width in inches
    const double stroke = 0.012;
    const int glyph = static_cast<int>(u / em);
    // Position within the glyph box and the text line. Strokes use 0.11 of the 0.14 inch width and
    // 0.12 of the 0.16 inch line; the rest stays paper.
    const double gu = u - glyph * em, gv = std::fmod(v, 0.16);
    if (gv > 0.12 || gu > 0.11) return false;  // line gap, letter gap
    // Hashing the cell's column and line gives every dot of a glyph the same shape bits. A cell
    // with all five low bits clear stays blank.
    const uint32_t shape = Hash(static_cast<uint32_t>(glyph), static_cast<uint32_t>(v / 0.16));
    if ((shape & 1) && gu < stroke) return true;                         // left stem
    if ((shape & 2) && gu > 0.11 - stroke) return true;                  // right stem
    if ((shape & 4) && std::fabs(gv - 0.06) < stroke / 2) return true;   // middle bar
    if ((shape & 8) && gv < stroke) return true;                         // top bar
    if ((shape & 16) && std::fabs(gu - gv * 0.11 / 0.12) < stroke) return true;  // diagonal
    return false;
}

}  // namespace

// Truncates to whole cells: at 720 dpi 5952.76 becomes 5952. A4Dots keeps the fractions.
uint32_t A4Cells(uint32_t xdpi) { return static_cast<uint32_t>(kA4WidthIn * xdpi); }
double A4Dots(uint32_t xdpi, uint32_t ydpi) { return kA4WidthIn * xdpi * kA4HeightIn * ydpi; }

Strip MakeStrip(uint32_t width, uint32_t height, uint32_t xdpi, uint32_t ydpi) {
    Strip s;
    s.width = width;
    s.height = height;
    s.rgb.resize(size_t{width} * height * 3);
    // Regions across the page, in inches from the left edge.
    constexpr double kPhotoEnd = 2.6, kTintEnd = 3.6, kPaperEnd = 4.3, kTextEnd = 6.0;
    static const Rgb kTints[] = {{200, 225, 245}, {235, 190, 160}, {128, 128, 128}, {205, 40, 45}, {250, 240, 120}};
    for (uint32_t y = 0; y < height; ++y) {
        // Sampling at the cell centre keeps the picture in place when the resolution changes.
        const double v = (y + 0.5) / ydpi;
        uint8_t *row = s.rgb.data() + size_t{y} * width * 3;
        for (uint32_t x = 0; x < width; ++x) {
            const double u = (x + 0.5) / xdpi;
            // Grain of the picture, fixed to the page at 720 dpi.
            const uint32_t grain = Hash(static_cast<uint32_t>(u * 720), static_cast<uint32_t>(v * 720));
            // Four hash bits give -7.5 to 7.5 with a mean of zero, so grain does not shift the
            // average tone.
            const double noise = static_cast<double>(grain & 15) - 7.5;
            Rgb c;
            if (u < kPhotoEnd) {
                c = Scene(u, v, 0.0);
                c = {c.r + noise, c.g + noise * 0.8, c.b + noise * 1.2};
            } else if (u < kTintEnd) {
                // Five patches of 0.2 inch each; u = 3.1 gives index 2. The limit of 4 catches a
                // quotient that rounds up to 5 at the right edge.
                c = kTints[std::min<int>(4, static_cast<int>((u - kPhotoEnd) / 0.2))];
            } else if (u < kPaperEnd) {
                c = {255, 255, 255};
            } else if (u < kTextEnd) {
                c = Ink(u - kPaperEnd, v) ? Rgb{20, 20, 20} : Rgb{255, 255, 255};
            } else {
                // Darker scene with shadows and a grey ramp under it.
                c = Scene(u * 1.9, v * 1.4, 1.3);
                // Rises from 0.35 at 6.0 inches to 1 at the page edge. Noise is added after the
                // scaling, so the grain keeps its strength in the shadows.
                const double shade = 0.35 + 0.65 * (u - kTextEnd) / (kA4WidthIn - kTextEnd);
                c = {c.r * shade + noise, c.g * shade + noise, c.b * shade + noise};
            }
            row[3 * x] = Clamp(c.r);
            row[3 * x + 1] = Clamp(c.g);
            row[3 * x + 2] = Clamp(c.b);
        }
    }
    return s;
}

std::vector<uint8_t> GreyRows(const Strip &s) {
    std::vector<uint8_t> out(size_t{s.width} * s.height);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t *p = &s.rgb[3 * i];
        // The weights add up to 256 and 128 rounds, so white stays 255. The tint {205, 40, 45}
        // gives 23218 >> 8 = 90.
        out[i] = static_cast<uint8_t>((77u * p[0] + 150u * p[1] + 29u * p[2] + 128u) >> 8);
    }
    return out;
}

std::vector<uint8_t> BgrRows(const Strip &s) {
    std::vector<uint8_t> out(s.rgb.size());
    for (size_t i = 0; i < out.size(); i += 3) {
        out[i] = s.rgb[i + 2];
        out[i + 1] = s.rgb[i + 1];
        out[i + 2] = s.rgb[i];
    }
    return out;
}

// `inks` must be 1 or 7, because any value but 1 takes the branch that writes seven planes per
// row.
std::vector<uint8_t> InkRows(const Strip &s, int inks) {
    std::vector<uint8_t> out(size_t{s.width} * s.height * inks);
    const std::vector<uint8_t> grey = GreyRows(s);
    for (uint32_t y = 0; y < s.height; ++y) {
        uint8_t *row = out.data() + size_t{y} * s.width * inks;
        for (uint32_t x = 0; x < s.width; ++x) {
            const size_t i = size_t{y} * s.width + x;
            if (inks == 1) {
                row[x] = static_cast<uint8_t>(255 - grey[i]);
                continue;
            }
            const uint8_t *p = &s.rgb[3 * i];
            const int c = 255 - p[0], m = 255 - p[1], yl = 255 - p[2];
            // Black takes the part common to all three inks. For {205, 40, 45} the complements are
            // 50, 215 and 210, so k is 50 and 0, 165 and 160 remain.
            const int k = std::min({c, m, yl});
            // Dark ink above the middle, light ink below it.
            auto split = [](int a, uint8_t &dark, uint8_t &light) {
                // Dark and light together make min(255, 2 * a): 165 splits into 75 dark and 180
                // light, 50 into 0 and 100.
                dark = static_cast<uint8_t>(std::max(0, 2 * a - 255));
                light = static_cast<uint8_t>(std::min(255, 2 * a) - dark);
            };
            uint8_t v[7];
            split(c - k, v[0], v[1]);
            split(m - k, v[2], v[3]);
            v[4] = static_cast<uint8_t>(yl - k);
            split(k, v[5], v[6]);
            for (int ink = 0; ink < 7; ++ink) row[static_cast<size_t>(ink) * s.width + x] = v[ink];
        }
    }
    return out;
}

}  // namespace tkbench
