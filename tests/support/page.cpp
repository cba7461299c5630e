/*
 * Screens a page by calling Halftone once for each group of rowsPerCall rows, then cuts the output
 * rows into planes for later inspection. ScreenPage fills planeRows in row-then-plane order, and
 * Code and Dots rely on that order through Plane. Failed statuses and damaged guard bytes are
 * reported through EXPECT_EQ, so screening carries on after one.
 */
#include "support/page.h"

#include <gtest/gtest.h>

#include "support/bytes.h"
#include "tintkern/tintkern.h"

namespace tktest {

namespace {
constexpr uint8_t kGuard = 0xA5;
}  // namespace

int ScreenedPage::Code(uint32_t y, uint32_t p, uint32_t x) const {
    // The leftmost dot sits in the highest bits. With dotBits 2 and x 5, perByte is 4, so the dot
    // is in byte 1 and shift is 8 - 2 * 2 = 4.
    const uint32_t perByte = 8 / layout.dotBits;
    const uint32_t shift = 8 - layout.dotBits * (x % perByte + 1);
    return (Plane(y, p)[x / perByte] >> shift) & ((1 << layout.dotBits) - 1);
}

uint64_t ScreenedPage::Dots(uint32_t p) const {
    uint64_t dots = 0;
    for (uint32_t y = 0; y < layout.rows; ++y)
        for (const uint8_t b : Plane(y, p)) dots += static_cast<uint64_t>(__builtin_popcount(b));
    return dots;
}

ScreenedPage ScreenPage(void *handle, const PageLayout &layout, const PageInput &input) {
    const uint32_t planeBytes = (layout.width * layout.dotBits + 7) / 8;
    const uint32_t stride = planeBytes + 1;
    ScreenedPage page{layout, kFnvOffset, {}};
    for (uint32_t y = 0; y < layout.rows; y += layout.rowsPerCall) {
        const std::vector<std::vector<uint8_t>> planes = input(y);
        std::vector<const uint8_t *> in;
        for (const auto &plane : planes) in.push_back(plane.data());
        std::vector<std::vector<uint8_t>> out(layout.rowsPerCall, std::vector<uint8_t>(layout.planes * stride, kGuard));
        std::vector<uint8_t *> outRows;
        for (auto &row : out) outRows.push_back(row.data());
        // With pairIndex and two rows per call, y 6 is passed as row index 3.
        const uint32_t rowIndex = layout.pairIndex ? y / layout.rowsPerCall : y;
        EXPECT_EQ(Halftone(handle, in.data(), outRows.data(), stride, 0, layout.width, 0, layout.rowsPerCall,
                           rowIndex, 0, 0),
                  TK_OK)
            << "row " << y;
        for (const auto &row : out)
            for (uint32_t p = 0; p < layout.planes; ++p) {
                const uint8_t *plane = row.data() + p * stride;
                EXPECT_EQ(plane[planeBytes], kGuard) << "row " << y << " plane " << p;
                page.planeRows.emplace_back(plane, plane + planeBytes);
                page.digest = Fnv1a(page.digest, plane, planeBytes);
            }
    }
    return page;
}

}  // namespace tktest
