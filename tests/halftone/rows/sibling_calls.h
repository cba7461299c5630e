// The calls with which the fast-versus-plain tests of the row kernels screen
// a pair of contexts, one after the other, comparing every output byte and
// error-row cell after each.
#pragma once

#include <cstdint>

namespace tktest {

// Pixels of a row: more than a row of the widest matrix.
constexpr uint32_t kSiblingRowPixels = 300;

struct SiblingCall {
    uint32_t row, first, count, dotOffset;
};

inline constexpr SiblingCall kSiblingCalls[] = {
    {0, 0, 300, 0},    // whole rows
    {1, 0, 300, 1},
    {2, 3, 150, 5},    // two segments of a row with a gap, the second to its end
    {2, 160, 140, 7},
    {4, 0, 300, 2},    // after a skipped row
    {5, 0, 0, 3},      // no pixels
    {6, 290, 10, 1},   // the last columns
    {7, 1, 299, 4},    // all but the first
    {8, 0, 1, 0},      // one pixel
    {9, 17, 9, 6},     // a segment starting where the previous one ended
    {9, 26, 274, 0},
    {10, 0, 257, 0},   // one pixel more than a row of the widest matrix
    {11, 5, 200, 2},   // two segments with a wider gap
    {11, 230, 70, 3},
    {12, 0, 300, 0},
};

}  // namespace tktest
