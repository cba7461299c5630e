/*
 * Builds one picture sheet from RGB grids and saves it as a PNG: a top row of three panels, then
 * rows of ink panels below. Each grid is wrapped as a library image, shrunk and titled, and the
 * panels are joined into rows, the rows into a column. The library works on demand, so most pixels
 * are computed while the PNG is being saved. The wrapped buffers, including the locally built
 * difference map, must therefore stay alive and unchanged until then.
 */
#include "overview.h"

#include <vips/vips8>

#include <algorithm>
#include <array>
#include <cmath>

#include "image.h"
#include "input.h"

namespace tktool {

namespace fs = std::filesystem;
using vips::VError;
using vips::VImage;

namespace {

constexpr int kGap = 16;          // pixels between panels
constexpr int kPlaneColumns = 4;  // planes a row
constexpr double kTitleDpi = 110;

// The pixels are the caller's and outlive the sheet's writing.
VImage FromRgb(const RgbImage &image) {
    return VImage::new_from_memory(const_cast<uint8_t *>(image.pixels.data()), image.pixels.size(),
                                   static_cast<int>(image.width), static_cast<int>(image.height), 3,
                                   VIPS_FORMAT_UCHAR);
}

// A panel shrunk to at most `width` pixels (each cell averaged), under its
// title when the image library can draw one.
VImage Panel(VImage image, uint32_t width, const std::string &title) {
    // Only shrinks: a 1200 pixel picture at width 600 is scaled by 0.5 both ways, a narrower one
    // keeps its size.
    if (static_cast<uint32_t>(image.width()) > width)
        image = image.resize(static_cast<double>(width) / image.width(),
                             VImage::option()->set("kernel", VIPS_KERNEL_LINEAR));
    try {
        const VImage text = VImage::text(title.c_str(), VImage::option()->set("dpi", kTitleDpi));
        // The drawn text is a mask with 255 for full ink, so subtracting it gives black on white.
        // The subtraction yields floats, hence the cast, and three equal bands match the RGB
        // panel.
        const VImage ink = VImage::bandjoin(std::vector<VImage>(3, (255 - text).cast(VIPS_FORMAT_UCHAR)));
        const VImage label = ink.embed(0, 4, std::max(ink.width(), image.width()), ink.height() + 8,
                                       VImage::option()->set("extend", VIPS_EXTEND_WHITE));
        // A title wider than its panel widens the result; without `expand` the join would crop to
        // the narrower of the two.
        return label.join(image, VIPS_DIRECTION_VERTICAL,
                          VImage::option()->set("expand", true)->set("background", std::vector<double>{255}));
    } catch (const VError &) {
        vips_error_clear();  // no fonts: the panel goes without its title
        return image;
    }
}

VImage Row(const std::vector<VImage> &panels) {
    return VImage::arrayjoin(panels, VImage::option()
                                         ->set("across", static_cast<int>(panels.size()))
                                         ->set("shim", kGap)
                                         ->set("background", std::vector<double>{255}));
}

}  // namespace

// Interpolates linearly between the two stops around the value. For 3.5, halfway from 2 to 5, t is
// 0.5 and the colour (253, 195, 100). Negative values count as 0, NaN and infinities as the last
// stop.
std::array<uint8_t, 3> DeltaEColour(float deltaE) {
    struct Stop {
        float at;
        std::array<float, 3> rgb;
    };
    static constexpr Stop kStops[] = {{0, {255, 255, 255}}, {2, {255, 240, 160}}, {5, {250, 150, 40}},
                                      {10, {150, 0, 0}}};
    const float d = std::isfinite(deltaE) ? std::max(deltaE, 0.0f) : kStops[3].at;
    for (size_t i = 1; i < std::size(kStops); ++i)
        if (d <= kStops[i].at) {
            const float t = (d - kStops[i - 1].at) / (kStops[i].at - kStops[i - 1].at);
            std::array<uint8_t, 3> out;
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>(std::lround(kStops[i - 1].rgb[c] + t * (kStops[i].rgb[c] - kStops[i - 1].rgb[c])));
            return out;
        }
    return {150, 0, 0};
}

void WriteOverview(const fs::path &file, const OverviewSheet &sheet, uint32_t panelWidth) {
    StartImageLibrary();
    RgbImage map;
    map.width = sheet.print.width;
    map.height = sheet.print.height;
    map.pixels.resize(size_t{map.width} * map.height * 3);
    // Bounded by both sizes: surplus differences are ignored, and cells without one stay black
    // from the resize.
    for (size_t i = 0; i < sheet.deltaE.size() && i < size_t{map.width} * map.height; ++i) {
        const auto rgb = DeltaEColour(sheet.deltaE[i]);
        std::copy(rgb.begin(), rgb.end(), map.pixels.begin() + static_cast<long>(3 * i));
    }
    try {
        std::vector<VImage> rows;
        rows.push_back(Row({Panel(FromRgb(sheet.picture), panelWidth, "picture"),
                            Panel(FromRgb(sheet.print), panelWidth, "simulated print"),
                            Panel(FromRgb(map), panelWidth, "dE00: white 0, yellow 2, orange 5, red 10+")}));
        std::vector<VImage> planes;
        // Makes four planes and their three gaps as wide as the three panels above: at 600, (1832
        // - 48) / 4 = 446.
        const uint32_t planeWidth = (3 * panelWidth + 2 * kGap - (kPlaneColumns - 1) * kGap) / kPlaneColumns;
        for (const auto &[name, image] : sheet.planes) {
            planes.push_back(Panel(FromRgb(image), planeWidth, name));
            if (planes.size() == kPlaneColumns) {
                rows.push_back(Row(planes));
                planes.clear();
            }
        }
        // The last, partly filled row: six planes give a row of four and one of two.
        if (!planes.empty()) rows.push_back(Row(planes));
        const VImage out = VImage::arrayjoin(rows, VImage::option()
                                                       ->set("across", 1)
                                                       ->set("shim", kGap)
                                                       ->set("background", std::vector<double>{255}));
        const VImage sheetImage = out.embed(kGap, kGap, out.width() + 2 * kGap, out.height() + 2 * kGap,
                                            VImage::option()->set("extend", VIPS_EXTEND_WHITE))
                                      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        sheetImage.pngsave(file.string().c_str(), VImage::option()->set("compression", 6));
    } catch (const VError &e) {
        vips_error_clear();
        // The exception holds its own copy of the message, so clearing the library's buffer first
        // loses nothing.
        throw ImageError(file.string() + ": cannot write the overview: " + e.what());
    }
}

}  // namespace tktool
