/*
 * Turns an RGB page into packed dots and reads those dots back as figures or as a picture.
 * ScreenPage converts one or two rows at a time to the mode's input layout and lets Halftone write
 * straight into the DotPlanes of the result, from the top row down. Coverage averages the dot
 * areas of one plane. SimulatedReflectance and RenderPreview share a path: InkFactors tabulates
 * what each ink and dot code leaves of the light, PrintRow multiplies that into a row of cells,
 * and the callers average in linear light.
 */
#include "screen.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tktool {

namespace {

// Every plane row is padded to whole 32-bit words: the band screening writes
// its dots four bytes at a time.
constexpr size_t kRowAlign = 4;

// The weights sum to 256, so the shift by 8 divides by their total and the added 128 rounds to
// nearest. White gives (255 x 256 + 128) >> 8 = 255, so the result cannot overflow a byte.
uint8_t Luma(const uint8_t *rgb) {
    return static_cast<uint8_t>((77u * rgb[0] + 150u * rgb[1] + 29u * rgb[2] + 128u) >> 8);
}

// One page row as the mode wants it: grey bytes, or blue, green, red.
void ConvertRow(const ScreeningMode &mode, const uint8_t *rgb, uint32_t width, uint8_t *out) {
    if (mode.colourMode == 0) {
        for (uint32_t x = 0; x < width; ++x) out[x] = Luma(rgb + 3 * x);
        return;
    }
    for (uint32_t x = 0; x < width; ++x) {
        out[3 * x] = rgb[3 * x + 2];
        out[3 * x + 1] = rgb[3 * x + 1];
        out[3 * x + 2] = rgb[3 * x];
    }
}

}  // namespace

DotPlanes::DotPlanes(uint32_t w, uint32_t h, int b, uint32_t n) : width(w), height(h), bits(b), count(n) {
    // Bits are rounded up to whole bytes, then bytes to whole words: 10 dots of 2 bits are 20
    // bits, 3 bytes, and a stride of 4. The width is widened to size_t first so that the product
    // is not cut to 32 bits.
    const size_t rowBytes = (size_t{w} * b + 7) / 8;
    planeStride = (rowBytes + kRowAlign - 1) / kRowAlign * kRowAlign;
    rowPitch = planeStride * n;
    data.assign(rowPitch * h, 0);
}

ScreenResult ScreenPage(const HalftoneSession &session, const ScreeningMode &mode, const RgbImage &page,
                        Progress *progress) {
    ScreenResult result;
    result.planes = DotPlanes(page.width, page.height, static_cast<int>(mode.dotBits), mode.planes);
    DotPlanes &planes = result.planes;
    const uint32_t w = page.width;
    const uint32_t inBytes = mode.colourMode == 0 ? 1 : 3;
    // Two input rows (the band mode screens pairs), a white row, selector rows.
    std::vector<uint8_t> in0(size_t{w} * inBytes + 8), in1(in0.size());
    std::vector<uint8_t> ones(size_t{w} + 8, 1);
    // Stands in for the second output row whenever a call covers one row only. It is as long as a
    // full row pitch, so there is room for every plane at the same stride.
    std::vector<uint8_t> spare(planes.rowPitch + 16, 0);
    using Clock = std::chrono::steady_clock;
    Clock::duration inside{};
    const uint32_t step = mode.bandPairs ? 2 : 1;
    for (uint32_t y = 0; y < page.height; y += step) {
        // A band page of odd height ends with a single row: a height of 5 is screened as 2, 2 and
        // 1 rows.
        const uint32_t rows = std::min(step, page.height - y);
        ConvertRow(mode, page.Row(y), w, in0.data());
        if (rows == 2) ConvertRow(mode, page.Row(y + 1), w, in1.data());
        const uint8_t *inputs[4] = {in0.data(), rows == 2 ? in1.data() : nullptr, ones.data(), ones.data()};
        uint8_t *outputs[2] = {planes.Row(0, y), rows == 2 ? planes.Row(0, y + 1) : spare.data()};
        // In band mode the library is given the number of the pair, not of the page row: rows 6
        // and 7 go in as index 3.
        const uint32_t rowIndex = mode.bandPairs ? y / 2 : y;
        // The clock runs around Halftone alone, so row conversion and progress output do not count
        // towards the reported seconds.
        const auto t0 = Clock::now();
        const TkStatus st = Halftone(session.Handle(), inputs, outputs, static_cast<uint32_t>(planes.planeStride),
                                     0, w, 0, rows, rowIndex, 0, 0);
        inside += Clock::now() - t0;
        ++result.calls;
        if (st != TK_OK)
            throw LibraryError("Halftone (mode " + mode.title + ", row " + std::to_string(y) + " of " +
                                   std::to_string(page.height) + ")", st);
        if (progress) progress->Update(y + rows, page.height);
    }
    if (progress) progress->Finish();
    result.seconds = std::chrono::duration<double>(inside).count();
    return result;
}

double Coverage(const DotPlanes &planes, uint32_t plane, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                const DotAreas &areas) {
    x1 = std::min(x1, planes.width);
    y1 = std::min(y1, planes.height);
    // An empty rectangle, or one wholly outside the page, must leave here: the unsigned
    // differences below would otherwise wrap or give a division by zero.
    if (x0 >= x1 || y0 >= y1) return 0.0;
    double sum = 0.0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) sum += areas.Of(planes.bits, planes.Code(plane, x, y));
    return sum / (static_cast<double>(x1 - x0) * (y1 - y0));
}

double SrgbToLinear(uint8_t v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

uint8_t LinearToSrgb(double v) {
    v = std::clamp(v, 0.0, 1.0);
    const double c = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    return static_cast<uint8_t>(std::lround(255.0 * c));
}

namespace {
// Per ink and dot code: the factor by which a cell's light is multiplied.
std::vector<std::array<float, 3>> InkFactors(const std::vector<PreviewInk> &inks, int bits, const DotAreas &areas) {
    const int codes = 1 << bits;
    std::vector<std::array<float, 3>> factor(inks.size() * codes);
    for (size_t i = 0; i < inks.size(); ++i)
        for (int code = 0; code < codes; ++code) {
            // Capped at the whole cell, so that a larger area passed in cannot darken a cell
            // beyond the solid ink. At area 0.5, an ink channel with linear value 0.2 gives the
            // factor 1 - 0.5 x 0.8 = 0.6.
            const double a = std::min(1.0, areas.Of(bits, code));
            for (int c = 0; c < 3; ++c)
                factor[i * codes + code][c] = static_cast<float>(1.0 - a * (1.0 - SrgbToLinear(inks[i].rgb[c])));
        }
    return factor;
}

// The light left in the cells [x0, x1) of row y, multiplied into `cell`
// (three values per cell, starting at 1).
void PrintRow(const DotPlanes &planes, const std::vector<PreviewInk> &inks,
              const std::vector<std::array<float, 3>> &factor, uint32_t y, uint32_t x0, uint32_t x1,
              float *cell) {
    const int codes = 1 << planes.bits;
    for (size_t i = 0; i < inks.size(); ++i) {
        // An ink assigned to a plane these dots do not have is skipped, because its row pointer
        // would run into the next row or past the data.
        if (inks[i].plane >= planes.count) continue;
        const uint8_t *row = planes.Row(inks[i].plane, y);
        const auto *f = &factor[i * codes];
        for (uint32_t x = x0; x < x1; ++x) {
            // The first dot sits in the high bits. With 2 bits, dot 5 starts at bit 10, which is
            // byte 1 with 2 bits before it, so the shift is 8 - 2 - 2 = 4.
            const int shift = 8 - planes.bits - static_cast<int>((x * planes.bits) % 8);
            const int code = (row[x * planes.bits / 8] >> shift) & (codes - 1);
            if (code == 0) continue;
            float *c = &cell[3 * (x - x0)];
            c[0] *= f[code][0];
            c[1] *= f[code][1];
            c[2] *= f[code][2];
        }
    }
}
}  // namespace

double SimulatedReflectance(const DotPlanes &planes, const std::vector<PreviewInk> &inks, uint32_t x0,
                            uint32_t y0, uint32_t x1, uint32_t y1, const DotAreas &areas) {
    x1 = std::min(x1, planes.width);
    y1 = std::min(y1, planes.height);
    // No cells means bare paper, hence 1 here where Coverage returns 0.
    if (x0 >= x1 || y0 >= y1) return 1.0;
    const auto factor = InkFactors(inks, planes.bits, areas);
    std::vector<float> cell(size_t{x1 - x0} * 3);
    double sum = 0.0;
    for (uint32_t y = y0; y < y1; ++y) {
        // PrintRow multiplies into what it finds, so each row has to start again from bare paper.
        std::fill(cell.begin(), cell.end(), 1.0f);
        PrintRow(planes, inks, factor, y, x0, x1, cell.data());
        for (uint32_t x = 0; x < x1 - x0; ++x)
            sum += 0.2126 * cell[3 * x] + 0.7152 * cell[3 * x + 1] + 0.0722 * cell[3 * x + 2];
    }
    return sum / (static_cast<double>(x1 - x0) * (y1 - y0));
}

RgbImage RenderPreview(const DotPlanes &planes, const std::vector<PreviewInk> &inks, uint32_t xdpi,
                       uint32_t ydpi, double previewDpi, const DotAreas &areas) {
    RgbImage out;
    out.width = std::max<uint32_t>(1, static_cast<uint32_t>(std::ceil(planes.width * previewDpi / xdpi)));
    out.height = std::max<uint32_t>(1, static_cast<uint32_t>(std::ceil(planes.height * previewDpi / ydpi)));
    out.pixels.assign(size_t{out.width} * out.height * 3, 255);
    const auto factor = InkFactors(inks, planes.bits, areas);
    // Maps each cell column to its preview column once, ahead of the row loop. The product is
    // taken in 64 bits because width times width can exceed 32.
    std::vector<uint32_t> column(planes.width);
    for (uint32_t x = 0; x < planes.width; ++x)
        column[x] = std::min(out.width - 1, static_cast<uint32_t>(uint64_t{x} * out.width / planes.width));
    std::vector<double> sum(size_t{out.width} * 3);
    std::vector<uint32_t> cells(out.width);
    std::vector<float> cell(size_t{planes.width} * 3);
    // Runs on across the preview rows instead of restarting, so each row of cells is averaged into
    // exactly one of them.
    uint32_t y = 0;
    for (uint32_t py = 0; py < out.height; ++py) {
        // The last preview row ends exactly at the page height, so no cells are left over: 10 rows
        // into 3 end at 3, 6 and 10.
        const uint32_t yEnd = std::min(planes.height, static_cast<uint32_t>(uint64_t{py + 1} * planes.height / out.height));
        std::fill(sum.begin(), sum.end(), 0.0);
        std::fill(cells.begin(), cells.end(), 0u);
        for (; y < yEnd; ++y) {
            std::fill(cell.begin(), cell.end(), 1.0f);
            PrintRow(planes, inks, factor, y, 0, planes.width, cell.data());
            for (uint32_t x = 0; x < planes.width; ++x) {
                const uint32_t px = column[x];
                for (int c = 0; c < 3; ++c) sum[3 * px + c] += cell[3 * x + c];
                ++cells[px];
            }
        }
        uint8_t *dst = out.Row(py);
        // A preview finer than the print leaves some pixels without cells. They stay white, and
        // the test also avoids dividing by zero.
        for (uint32_t px = 0; px < out.width; ++px)
            for (int c = 0; c < 3; ++c)
                dst[3 * px + c] = cells[px] ? LinearToSrgb(sum[3 * px + c] / cells[px]) : 255;
    }
    return out;
}

}  // namespace tktool
