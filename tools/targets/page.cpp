/*
 * Describes a test page as flat patches in inches and paints it cell by cell at any resolution.
 * MakeTestPage turns page shares into inch rectangles for the patches. RenderTestPage then samples
 * the centre of each print cell, trying the ramps, scene and lines first and the patch list after
 * them, and leaves white where nothing applies. Both work from the same boxes, so the layout is
 * set in one place. Ramps and scene stretch with the page, while line widths stay fixed in inches.
 */
#include "page.h"

#include <algorithm>
#include <cmath>

namespace tktool {

namespace {

using Rgb = std::array<double, 3>;  // 0 to 255

constexpr double kPi = 3.14159265358979323846;
constexpr double kLeft = 0.03, kRight = 0.97;

// Page regions as shares of the page width (u) and height (v).
struct Box {
    double u0, v0, u1, v1;
    // Half-open on both axes, so a point on an edge shared by two boxes would belong to only one
    // of them.
    bool Holds(double u, double v) const { return u >= u0 && u < u1 && v >= v0 && v < v1; }
    double U(double u) const { return (u - u0) / (u1 - u0); }
    double V(double v) const { return (v - v0) / (v1 - v0); }
};
// The bands stack down the page with white gaps between them; below v = 0.64 it splits, scene on
// the left, skin and lines on the right. The boxes must not overlap, since the renderer takes the
// first that holds a point.
constexpr Box kGreyRamp{kLeft, 0.03, kRight, 0.11};
constexpr Box kGreySteps{kLeft, 0.12, kRight, 0.21};
constexpr Box kColourRamps{kLeft, 0.23, kRight, 0.43};
constexpr Box kSaturated{kLeft, 0.45, kRight, 0.53};
constexpr Box kPastel{kLeft, 0.54, kRight, 0.62};
constexpr Box kScene{kLeft, 0.64, 0.50, 0.97};
constexpr Box kSkin{0.53, 0.64, kRight, 0.78};
constexpr Box kLines{0.53, 0.80, kRight, 0.97};

// Tied to the divisor 10.0 in MakeTestPage: with eleven steps the last index is 10, which lands
// exactly on black.
constexpr int kGreyStepCount = 11;
const Rgb kRampColours[] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
const std::array<uint8_t, 3> kSaturatedColours[] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255}, {0, 255, 255},
                                                    {255, 0, 255}, {255, 255, 0}, {0, 0, 0}};
const char *const kSaturatedNames[] = {"red", "green", "blue", "cyan", "magenta", "yellow", "black"};
const std::array<uint8_t, 3> kPastelColours[] = {{255, 200, 200}, {200, 240, 200}, {200, 212, 255}, {200, 245, 245},
                                                 {248, 205, 242}, {255, 248, 200}, {215, 215, 215}};
const char *const kPastelNames[] = {"pastel red",     "pastel green",  "pastel blue", "pastel cyan",
                                    "pastel magenta", "pastel yellow", "pastel grey"};
const std::array<uint8_t, 3> kSkinColours[] = {{255, 224, 196}, {241, 194, 160}, {224, 172, 130},
                                               {198, 134, 99},  {141, 85, 60},   {92, 56, 40}};

// Clamping t keeps the result between a and b even if a caller's ratio strays slightly outside 0
// to 1.
Rgb Mix(const Rgb &a, const Rgb &b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

// Splits the box into count equal patches across its full height. Both arrays must hold at least
// count entries in matching order. One patch's right edge is computed just as the next one's left
// edge, so no gap opens between them.
void AddPatchRow(TestPage &page, const Box &box, const std::array<uint8_t, 3> *colours, const char *const *names,
                 int count) {
    const double w = (box.u1 - box.u0) / count;
    for (int i = 0; i < count; ++i)
        page.patches.push_back({names[i], (box.u0 + i * w) * page.widthIn, box.v0 * page.heightIn,
                                (box.u0 + (i + 1) * w) * page.widthIn, box.v1 * page.heightIn, colours[i]});
}

// A smooth landscape: sky with a low sun, two ridges, a lake that mirrors the
// sky, and a shore.  s and t run over the scene box, 0 to 1.
Rgb Scene(double s, double t) {
    const double horizon = 0.56;
    auto sky = [&](double tt) {
        // The power holds the upper sky blue for longer: halfway to the horizon the blend is
        // 0.5^1.6, about 0.33, not 0.5.
        Rgb c = Mix({38, 84, 168}, {246, 196, 158}, std::pow(std::clamp(tt / horizon, 0.0, 1.0), 1.6));
        const double ds = s - 0.70, dt = (tt - 0.47) * 0.8;
        const double d2 = ds * ds + dt * dt;
        const double glow = std::exp(-d2 / 0.018);
        c = Mix(c, {255, 226, 160}, 0.65 * glow);
        // d2 is a squared distance, so the disc is solid up to 0.0022 and fades out by 0.0028,
        // which softens its rim.
        if (d2 < 0.0028) c = Mix(c, {255, 248, 228}, std::clamp((0.0028 - d2) / 0.0006, 0.0, 1.0));
        return c;
    };
    const double farRidge = 0.40 + 0.05 * std::sin(7.0 * s + 1.0) + 0.03 * std::sin(17.0 * s + 2.0);
    const double nearRidge = 0.49 + 0.05 * std::sin(4.5 * s + 3.0) + 0.02 * std::sin(21.0 * s);
    const double shore = 0.86 + 0.03 * std::sin(9.0 * s + 0.5);
    if (t < horizon) {
        // The near ridge is tested first because it stands in front of the far one. Its sines can
        // lift nearRidge to almost 0.56, the horizon itself, so the small term keeps the divisor
        // above zero.
        if (t >= nearRidge) return Mix({58, 104, 62}, {104, 146, 78}, (t - nearRidge) / (horizon - nearRidge + 1e-9));
        if (t >= farRidge) return Mix({112, 104, 156}, {150, 140, 178}, (t - farRidge) / (horizon - farRidge));
        return sky(t);
    }
    if (t >= shore) return Mix({168, 142, 96}, {112, 92, 58}, (t - shore) / (1.0 - shore));
    // The lake: the sky mirrored, darkened and tinted, with a faint ripple.
    const double mirrored = 2.0 * horizon - t;
    // sky() knows nothing of the ridges, so the sun centred at 0.47 is reflected at 2 x 0.56 -
    // 0.47 = 0.65. The tint grows from 0.35 at the horizon to 0.75 at the shore.
    Rgb c = Mix(sky(std::max(0.0, mirrored)), {40, 70, 110}, 0.35 + 0.4 * (t - horizon) / (shore - horizon));
    const double ripple = 1.0 + 0.025 * std::sin(90.0 * t + 3.0 * std::sin(12.0 * s));
    return {c[0] * ripple, c[1] * ripple, c[2] * ripple};
}

// Share of a print cell covered by a line of half-width hw (inches) at signed
// distance d (inches) from its centre line, for a cell whose footprint reaches
// e inches across the line on each side.
double LineCover(double d, double hw, double e) {
    // Intersects the cell's span with the line's. A 1/720 inch line centred in a 1/360 inch cell
    // covers half of it, so a line thinner than a cell prints as a lighter tone instead of
    // vanishing. e must be above zero.
    const double lo = std::max(d - e, -hw), hi = std::min(d + e, hw);
    return std::max(0.0, hi - lo) / (2.0 * e);
}

// Fine lines: a starburst of hairlines and groups of parallel lines of three
// widths, in inches within the lines box.
double LineInk(double xIn, double yIn, const TestPage &page, uint32_t xdpi, uint32_t ydpi) {
    const double bx0 = kLines.u0 * page.widthIn, by0 = kLines.v0 * page.heightIn;
    const double bw = (kLines.u1 - kLines.u0) * page.widthIn, bh = (kLines.v1 - kLines.v0) * page.heightIn;
    const double px = 1.0 / xdpi, py = 1.0 / ydpi;
    double ink = 0.0;
    // Starburst in the left part.
    const double cx = bx0 + 0.5 * bh, cy = by0 + 0.5 * bh, radius = 0.46 * bh;
    const double dx = xIn - cx, dy = yIn - cy;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (r < radius && r > 0.04 * radius) {
        const int spokes = 36;
        const double a = std::atan2(dy, dx);
        // Rays lie 5 degrees apart all the way round, 72 arms in all, and only the one nearest in
        // angle is measured.
        const double step = kPi / spokes;
        const double nearest = std::round(a / step) * step;
        const double nx = -std::sin(nearest), ny = std::cos(nearest);
        const double d = dx * nx + dy * ny;
        // Half the cell's extent along the ray's normal; it depends on the angle because cells
        // need not be square when xdpi and ydpi differ.
        const double e = 0.5 * (std::fabs(nx) * px + std::fabs(ny) * py);
        ink = std::max(ink, LineCover(d, 0.5 / 720.0, e));
    }
    // Parallel lines right of the starburst: vertical lines in the upper half,
    // horizontal lines in the lower half; widths 1/720, 1/360, 1/180 inch.
    const double gx0 = bx0 + 1.1 * bh;
    // On a page so tall that 1.1 box heights exceed the box width, this range is empty and no
    // parallel lines are drawn.
    if (xIn >= gx0 && xIn < bx0 + bw) {
        const double gw = (bx0 + bw - gx0) / 3.0;
        // The cap keeps rounding at the right edge from yielding a fourth group.
        const int group = std::min(2, static_cast<int>((xIn - gx0) / gw));
        const double hw = 0.5 / (720.0 / (1 << group));
        // The pitch grows with the width: 1/90, 1/60 and 1/36 inch for the three groups.
        // Subtracting half a pitch below centres each line in its period.
        const double pitch = 8.0 * hw + 1.0 / 180.0;
        if (yIn < by0 + 0.48 * bh) {
            const double local = std::fmod(xIn - gx0 - group * gw, pitch) - 0.5 * pitch;
            ink = std::max(ink, LineCover(local, hw, 0.5 * px));
        } else if (yIn >= by0 + 0.52 * bh) {
            const double local = std::fmod(yIn - by0, pitch) - 0.5 * pitch;
            ink = std::max(ink, LineCover(local, hw, 0.5 * py));
        }
    }
    return ink;
}

}  // namespace

TestPage MakeTestPage(double widthIn, double heightIn) {
    TestPage page;
    page.widthIn = widthIn;
    page.heightIn = heightIn;
    const double w = (kGreySteps.u1 - kGreySteps.u0) / kGreyStepCount;
    for (int i = 0; i < kGreyStepCount; ++i) {
        // Step 5 gives 127.5, which rounds to 128. The percentage in the name counts darkness, so
        // 0% is white.
        const auto level = static_cast<uint8_t>(std::lround(255.0 * (1.0 - i / 10.0)));
        Patch p{"grey " + std::to_string(i * 10) + "%", (kGreySteps.u0 + i * w) * widthIn, kGreySteps.v0 * heightIn,
                (kGreySteps.u0 + (i + 1) * w) * widthIn, kGreySteps.v1 * heightIn, {level, level, level}, true};
        page.patches.push_back(p);
    }
    AddPatchRow(page, kSaturated, kSaturatedColours, kSaturatedNames, 7);
    AddPatchRow(page, kPastel, kPastelColours, kPastelNames, 7);
    const char *const skinNames[] = {"skin 1", "skin 2", "skin 3", "skin 4", "skin 5", "skin 6"};
    AddPatchRow(page, kSkin, kSkinColours, skinNames, 6);
    return page;
}

RgbImage RenderTestPage(const TestPage &page, uint32_t xdpi, uint32_t ydpi) {
    RgbImage img;
    img.width = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(page.widthIn * xdpi)));
    img.height = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(page.heightIn * ydpi)));
    // Widening to size_t before multiplying keeps a large page at high resolution from overflowing
    // 32 bits.
    img.pixels.assign(size_t{img.width} * img.height * 3, 255);
    std::vector<const Patch *> rowPatches;
    for (uint32_t y = 0; y < img.height; ++y) {
        const double yIn = (y + 0.5) / ydpi;
        const double v = yIn / page.heightIn;
        uint8_t *row = img.Row(y);
        // Narrowing the patches to those crossing this row once saves testing the whole list at
        // every cell. The pointers stay valid because the page is not changed here.
        rowPatches.clear();
        for (const auto &p : page.patches)
            if (yIn >= p.y0 && yIn < p.y1) rowPatches.push_back(&p);
        for (uint32_t x = 0; x < img.width; ++x) {
            const double xIn = (x + 0.5) / xdpi;
            const double u = xIn / page.widthIn;
            Rgb c{255, 255, 255};
            bool painted = true;
            if (kGreyRamp.Holds(u, v)) {
                const double g = 255.0 * (1.0 - kGreyRamp.U(u));
                c = {g, g, g};
            } else if (kColourRamps.Holds(u, v)) {
                const int band = std::min(5, static_cast<int>(kColourRamps.V(v) * 6.0));
                // Each band runs white, full colour, black, with the pure colour at the middle: at
                // t = 0.25 the red band is (255, 127.5, 127.5) before rounding.
                const double t = kColourRamps.U(u);
                c = t < 0.5 ? Mix({255, 255, 255}, kRampColours[band], 2.0 * t)
                            : Mix(kRampColours[band], {0, 0, 0}, 2.0 * t - 1.0);
            } else if (kScene.Holds(u, v)) {
                c = Scene(kScene.U(u), kScene.V(v));
            } else if (kLines.Holds(u, v)) {
                const double ink = LineInk(xIn, yIn, page, xdpi, ydpi);
                c = {255.0 * (1.0 - ink), 255.0 * (1.0 - ink), 255.0 * (1.0 - ink)};
            } else {
                painted = false;
            }
            if (!painted) {
                for (const Patch *p : rowPatches)
                    if (xIn >= p->x0 && xIn < p->x1) {
                        c = {double(p->rgb[0]), double(p->rgb[1]), double(p->rgb[2])};
                        break;
                    }
            }
            for (int k = 0; k < 3; ++k) row[3 * x + k] = static_cast<uint8_t>(std::clamp(std::lround(c[k]), 0L, 255L));
        }
    }
    return img;
}

}  // namespace tktool
