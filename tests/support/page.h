// Whole pages screened through Halftone, call by call, with every plane row
// kept for the test to look at and folded into one digest.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tktest {

struct PageLayout {
    uint32_t width;        // dots of a row
    uint32_t rows;         // rows of the page
    uint32_t rowsPerCall;  // 1, or 2 for row pairs
    uint32_t planes;       // plane rows of an output row: 1, or 7 for the inks
    uint32_t dotBits;      // 1 or 2
    bool pairIndex;        // rowIndex counts row pairs (the band mode) rather than rows
};

// The input planes of the call whose first row is y, in Halftone's order.
using PageInput = std::function<std::vector<std::vector<uint8_t>>(uint32_t y)>;

struct ScreenedPage {
    PageLayout layout;
    uint64_t digest = 0;
    std::vector<std::vector<uint8_t>> planeRows;  // row y, plane p at y * planes + p

    const std::vector<uint8_t> &Plane(uint32_t y, uint32_t p) const { return planeRows[y * layout.planes + p]; }
    // The dot code of column x of row y on plane p.
    int Code(uint32_t y, uint32_t p, uint32_t x) const;
    // Dots set on plane p over the page (a two-bit code counts its set bits).
    uint64_t Dots(uint32_t p) const;
};

// Screens the page from row 0 down, each plane row followed by a guard byte
// that must survive; every call must succeed.  The digest folds each row's
// plane rows in order (64-bit FNV-1a).
ScreenedPage ScreenPage(void *handle, const PageLayout &layout, const PageInput &input);

}  // namespace tktest
