// The error-row cells that one filtered pixel leaves on fresh rows: the
// weights written out as the screening rules list them.
#pragma once

#include <cstdint>
#include <vector>

namespace tktest {

constexpr int kH = -1;  // the tap receives e >> 1

struct Footprint {
    std::vector<int> current;  // columns +1, +2, ...; 0 = untouched
    std::vector<int> next;     // columns -1, -2, ...
    int centre;
};

// The expected error row (margins included) after one pixel at column c
// diffused error e with footprint f on an all-zero row.
inline std::vector<int32_t> ExpectedRow(const Footprint &f, uint32_t maxPixels, int c, int32_t e,
                                        int margin = 30) {
    std::vector<int32_t> row(maxPixels + 2 * margin, 0);
    auto share = [e](int w) { return w == kH ? (e >> 1) : w * e; };
    for (size_t j = 0; j < f.current.size(); ++j) row[margin + c + 1 + int(j)] += share(f.current[j]);
    for (size_t j = 0; j < f.next.size(); ++j) row[margin + c - 1 - int(j)] += share(f.next[j]);
    row[margin + c] = share(f.centre);
    return row;
}

// The filters of the one-bit kernels (carry weights are not visible here).
inline const Footprint kD1{{8, 4}, {4, 4}, 8};
inline const Footprint kD2Even{{4, 4, 2, 2, 2}, {4, 2, 2, 2}, 4};
inline const Footprint kD2Odd{{4, 4, 2, 2}, {4, 2, 2, 2}, 6};
inline const Footprint kD3{{3, 3, 3, 1, 1, 1, 1}, {3, 2, 2, 2, 2, 1, 1}, 3};
inline const Footprint kD4Even{{2, 2, 2, 2, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 1, 1, 1, 1, 1, 1}, 2};
inline const Footprint kD4Odd{{2, 2, 2, 2, 1, 1, 1, 1, 1, 0, 1}, {2, 2, 2, 2, 1, 1, 1, 1, 1, 1}, 2};
inline const Footprint kD5Even{std::vector<int>(14, 1),
                               {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1}, 1};
inline const Footprint kD5Odd{std::vector<int>(14, 1), std::vector<int>(14, 1), 1};
inline const Footprint kN1{{8, 4}, {8, 4}, 8};
inline const Footprint kGPEven{{8, 4}, {4, 4, 4}, 8};
inline const Footprint kGPOdd{{4, 4, 4}, {8, 4}, 8};
inline const Footprint kG1{{4, 4, 2, 2}, {4, 4, 2, 2}, 4};
inline const Footprint kDoubleBand2{{3, 3, 3, 2, 2, 1, 1}, {3, 3, 3, 2, 2, 1, 1}, 2};
inline const Footprint kG3{{2, 2, 2, 2, 2, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 1, 1, 1, 1, 1}, 2};
inline const Footprint kDoubleBand4{{2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                                    {2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 1};
inline const Footprint kDoubleBand5{
    {1, 1, 1, 1, 1, 1, 1, 1, 1, kH, kH, kH, kH, kH, kH, kH, kH, kH, kH, kH, kH, kH, kH},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, kH, kH, kH, kH, kH, kH, kH, kH, kH, kH, kH, kH},
    kH};

}  // namespace tktest
