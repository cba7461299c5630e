/*
 * Feeds a page to the library's Halftone call and collects the dots it writes. ScreenPage has
 * ConvertRow fill input buffers that are reused from step to step, and points the outputs straight
 * into the result's planes, so no dots are copied afterwards. The first failing call ends the page
 * with an exception.
 */
#include "screen.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "colour.h"

namespace tktool {

void ConvertRow(const ScreeningMode &mode, const uint8_t *rgb, uint32_t width, uint8_t *out) {
    if (mode.colourMode == 0) {
        for (uint32_t x = 0; x < width; ++x) out[x] = GreyOfSrgb(rgb + 3 * x);
        return;
    }
    // Swaps the outer bytes of each pixel: 10, 20, 30 goes out as 30, 20, 10.
    for (uint32_t x = 0; x < width; ++x) {
        out[3 * x] = rgb[3 * x + 2];
        out[3 * x + 1] = rgb[3 * x + 1];
        out[3 * x + 2] = rgb[3 * x];
    }
}

ScreenResult ScreenPage(const HalftoneSession &session, const ScreeningMode &mode, const RgbImage &page) {
    ScreenResult result;
    result.planes = DotPlanes(page.width, page.height, static_cast<int>(mode.dotBits), mode.planes);
    DotPlanes &planes = result.planes;
    const uint32_t w = page.width;
    const uint32_t inBytes = mode.colourMode == 0 ? 1 : 3;
    // Two input rows (the band mode screens pairs), a white row, selector rows.
    std::vector<uint8_t> in0(size_t{w} * inBytes + 8), in1(in0.size());
    std::vector<uint8_t> ones(size_t{w} + 8, 1);
    // Stands in for the second output row when a step has only one, so that slot always points at
    // writable memory.
    std::vector<uint8_t> spare(planes.rowPitch + 16, 0);
    using Clock = std::chrono::steady_clock;
    Clock::duration inside{};
    const uint32_t step = mode.bandPairs ? 2 : 1;
    for (uint32_t y = 0; y < page.height; y += step) {
        // An odd height leaves one row for the last pair: height 5 in band mode gives steps of 2,
        // 2 and 1.
        const uint32_t rows = std::min(step, page.height - y);
        ConvertRow(mode, page.Row(y), w, in0.data());
        if (rows == 2) ConvertRow(mode, page.Row(y + 1), w, in1.data());
        const uint8_t *inputs[4] = {in0.data(), rows == 2 ? in1.data() : nullptr, ones.data(), ones.data()};
        uint8_t *outputs[2] = {planes.Row(0, y), rows == 2 ? planes.Row(0, y + 1) : spare.data()};
        // Band mode counts pairs, not rows: the pair starting at row 6 has index 3.
        const uint32_t rowIndex = mode.bandPairs ? y / 2 : y;
        const auto t0 = Clock::now();
        const TkStatus st = Halftone(session.Handle(), inputs, outputs, static_cast<uint32_t>(planes.planeStride),
                                     0, w, 0, rows, rowIndex, 0, 0);
        inside += Clock::now() - t0;
        ++result.calls;
        if (st != TK_OK)
            throw LibraryError("Halftone (mode " + mode.title + ", row " + std::to_string(y) + " of " +
                                   std::to_string(page.height) + ")", st);
    }
    result.seconds = std::chrono::duration<double>(inside).count();
    return result;
}

}  // namespace tktool
