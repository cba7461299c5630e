/*
 * Scores a simulated print against its page. The dots stream once through the ink model into two
 * outputs, a preview and a coarse linear-light grid; the page is then averaged onto that same
 * grid, and each pair of cells yields one CIEDE2000 difference. A flat patch skips the grids and
 * compares one colour with the mean light of its cells.
 */
#include "measure.h"

#include <algorithm>
#include <cmath>

namespace tktool {

Lab NeutralOf(const Lab &lab) { return {lab[0], 0.0, 0.0}; }

std::pair<double, double> MeanAndP95(std::vector<double> values) {
    if (values.empty()) return {0.0, 0.0};
    double sum = 0;
    for (double v : values) sum += v;
    // Nearest rank, counted from zero: 30 values give ceil(28.5) - 1 = 28, the second largest. The
    // partial sort reorders only this function's own copy.
    const size_t k = static_cast<size_t>(std::ceil(0.95 * values.size())) - 1;
    std::nth_element(values.begin(), values.begin() + k, values.end());
    return {sum / values.size(), values[k]};
}

SimulatedPrint SimulateAndMeasure(const RgbImage &page, const DotPlanes &planes, const std::vector<PreviewInk> &inks,
                                  uint32_t xdpi, uint32_t ydpi, double previewDpi, bool mono) {
    SimulatedPrint out;
    out.preview.width = PreviewSize(planes.width, xdpi, previewDpi);
    out.preview.height = PreviewSize(planes.height, ydpi, previewDpi);
    out.preview.pixels.assign(size_t{out.preview.width} * out.preview.height * 3, 255);
    const uint32_t mw = PreviewSize(planes.width, xdpi, kMeasureDpi);
    const uint32_t mh = PreviewSize(planes.height, ydpi, kMeasureDpi);
    std::vector<float> printed(size_t{mw} * mh * 3);

    std::vector<PreviewInk> used;
    // An ink whose plane the page lacks is dropped, since the stream would otherwise read past the
    // planes of a row.
    for (const auto &ink : inks)
        if (ink.plane < planes.count) used.push_back(ink);
    PreviewStream stream(planes.width, planes.height, planes.bits, xdpi, ydpi, used);
    stream.AddOutput(out.preview.width, out.preview.height, [&](const PreviewRow &row) {
        std::copy(row.srgb, row.srgb + 3 * size_t{row.width}, out.preview.Row(row.y));
    });
    stream.AddOutput(mw, mh, [&](const PreviewRow &row) {
        std::copy(row.linear, row.linear + 3 * size_t{row.width}, printed.begin() + 3 * size_t{row.y} * mw);
    });
    // The stream finds each ink's plane by stepping planeStride from plane 0, so one call hands
    // over a whole colour row.
    for (uint32_t y = 0; y < planes.height; ++y) stream.AddRow(planes.Row(0, y), planes.planeStride);
    // The last rows wait for neighbours below them; this lights them and completes both grids.
    stream.Finish();

    // The page on the same grid, averaged in linear light the same way.
    std::vector<double> sum(size_t{mw} * 3);
    std::vector<uint32_t> cells(mw);
    std::vector<float> asked(size_t{mw} * mh * 3);
    std::array<double, 256> decode;
    for (int v = 0; v < 256; ++v) decode[v] = SrgbToLinear(static_cast<uint8_t>(v));
    uint32_t y = 0;
    for (uint32_t my = 0; my < mh; ++my) {
        // y runs on across grid rows, so no page row is counted twice: 10 rows over 4 cells end at
        // 2, 5, 7 and 10.
        const uint32_t yEnd = std::min(page.height, static_cast<uint32_t>(uint64_t{my + 1} * page.height / mh));
        std::fill(sum.begin(), sum.end(), 0.0);
        std::fill(cells.begin(), cells.end(), 0u);
        for (; y < yEnd; ++y) {
            const uint8_t *p = page.Row(y);
            for (uint32_t x = 0; x < page.width; ++x) {
                const uint32_t mx = std::min(mw - 1, static_cast<uint32_t>(uint64_t{x} * mw / page.width));
                for (int c = 0; c < 3; ++c) sum[3 * mx + c] += decode[p[3 * x + c]];
                ++cells[mx];
            }
        }
        // A cell no page pixel falls in counts as paper, as in the print's own averaging.
        for (uint32_t mx = 0; mx < mw; ++mx)
            for (int c = 0; c < 3; ++c)
                asked[(size_t{my} * mw + mx) * 3 + c] = static_cast<float>(cells[mx] ? sum[3 * mx + c] / cells[mx] : 1.0);
    }

    const size_t n = size_t{mw} * mh;
    std::vector<double> labAsked(3 * n), labPrinted(3 * n);
    LinearToLab(asked.data(), n, labAsked.data());
    LinearToLab(printed.data(), n, labPrinted.data());
    std::vector<double> de(n);
    // Stays infinite if no cell is near neutral, and darkestNeutralL is then left empty.
    double darkest = HUGE_VAL;
    for (size_t i = 0; i < n; ++i) {
        Lab a{labAsked[3 * i], labAsked[3 * i + 1], labAsked[3 * i + 2]};
        const Lab p{labPrinted[3 * i], labPrinted[3 * i + 1], labPrinted[3 * i + 2]};
        // Only the page loses its colour; a tint in the print still adds to the difference.
        if (mono) a = NeutralOf(a);
        de[i] = DeltaE00(a, p);
        if (std::hypot(a[1], a[2]) < 2.5) darkest = std::min(darkest, a[0]);
    }
    PrintFigures &f = out.figures;
    f.againstLightness = mono;
    // PreviewSize returns at least 1, so there is an element to dereference.
    f.maxDeltaE = *std::max_element(de.begin(), de.end());
    std::tie(f.meanDeltaE, f.p95DeltaE) = MeanAndP95(de);
    if (darkest < HUGE_VAL) {
        double l = 0;
        int count = 0;
        for (size_t i = 0; i < n; ++i)
            if (std::hypot(labAsked[3 * i + 1], labAsked[3 * i + 2]) < 2.5 && labAsked[3 * i] <= darkest + 1.0) {
                l += labPrinted[3 * i];
                ++count;
            }
        f.darkestNeutralL = l / count;
    }
    return out;
}

// The rectangle excludes x1 and y1 and is clipped to the planes; an empty one measures as bare
// paper.
PatchFigures MeasurePatch(const DotPlanes &planes, const std::vector<PreviewInk> &inks, uint32_t xdpi, uint32_t ydpi,
                          uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, const std::array<uint8_t, 3> &rgb,
                          bool mono) {
    PatchFigures f;
    f.asked = SrgbToLab(rgb);
    if (mono) f.asked = NeutralOf(f.asked);
    f.printed = LinearToLab(MeanLight(planes, inks, xdpi, ydpi, x0, y0, x1, y1));
    f.deltaE = DeltaE00(f.asked, f.printed);
    return f;
}

}  // namespace tktool
