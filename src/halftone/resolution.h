// The resolution class of a context: every choice the screening modes make
// by the print resolution pair is made from it, through tables of rows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tk {

// What a resolution pair (x, y) is.  Ratios are tested with 32-bit products
// that wrap and orderings compare the values as signed 32-bit numbers, as
// the set-up steps compare them; kDoubleWideExact is the band kernels'
// ratio test, which does not wrap.
enum ResolutionFact : uint32_t {
    kPair1440x720 = 1u << 0,
    kPair2880x720 = 1u << 1,
    kPair720x360 = 1u << 2,
    kSquare = 1u << 3,            // x = y
    kDoubleWide = 1u << 4,        // x = 2y
    kDoubleWideExact = 1u << 5,   // x = 2y without wrapping
    kQuadWide = 1u << 6,          // x = 4y
    kHalfWide = 1u << 7,          // 2x = y
    kWider = 1u << 8,             // x > y
    kAtLeastQuadWide = 1u << 9,   // x >= 4y
    kAcross1440 = 1u << 10,       // x = 1440, whatever y
    kAcross2880 = 1u << 11,       // x = 2880, whatever y
};

// A row that every class matches: the last row of a table.
constexpr uint32_t kAnyPair = 0;

struct ResolutionClass {
    uint32_t facts;

    constexpr bool Has(uint32_t fact) const { return fact == kAnyPair || (facts & fact) != 0; }
};

// The class of (xResolution, yResolution); the context takes it when it is
// created.
ResolutionClass ClassifyResolution(uint32_t xResolution, uint32_t yResolution);

// One row of a choice by resolution: the first row whose fact the class has
// decides.
template <typename T>
struct ResolutionRow {
    uint32_t fact;
    T value;
};

template <typename T, size_t N>
constexpr const T &ChooseByResolution(ResolutionClass resolution, const ResolutionRow<T> (&rows)[N]) {
    static_assert(N > 0);
    for (const ResolutionRow<T> &row : rows)
        if (resolution.Has(row.fact)) return row.value;
    return rows[N - 1].value;
}

}  // namespace tk
