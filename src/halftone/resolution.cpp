// The resolution classifier: the only place that compares resolutions.
#include "halftone/resolution.h"

#include "frame/arith.h"

namespace tk {
namespace {

// Pairs that some choice names on their own.
struct NamedPair {
    uint32_t x;
    uint32_t y;
    ResolutionFact fact;
};
constexpr NamedPair kNamedPairs[] = {
    {1440, 720, kPair1440x720},
    {2880, 720, kPair2880x720},
    {720, 360, kPair720x360},
};

// Ratios: x × xFactor = y × yFactor in 32-bit products that wrap.
struct Ratio {
    int32_t xFactor;
    int32_t yFactor;
    ResolutionFact fact;
};
constexpr Ratio kRatios[] = {
    {1, 1, kSquare},
    {1, 2, kDoubleWide},
    {1, 4, kQuadWide},
    {2, 1, kHalfWide},
};

// Horizontal resolutions that some choice names whatever the vertical one.
struct NamedAcross {
    uint32_t x;
    ResolutionFact fact;
};
constexpr NamedAcross kNamedAcross[] = {
    {1440, kAcross1440},
    {2880, kAcross2880},
};

}  // namespace

ResolutionClass ClassifyResolution(uint32_t xResolution, uint32_t yResolution) {
    const int32_t x = static_cast<int32_t>(xResolution);
    const int32_t y = static_cast<int32_t>(yResolution);
    uint32_t facts = 0;
    for (const NamedPair &pair : kNamedPairs)
        if (xResolution == pair.x && yResolution == pair.y) facts |= pair.fact;
    for (const Ratio &ratio : kRatios)
        if (WrapMul(ratio.xFactor, x) == WrapMul(ratio.yFactor, y)) facts |= ratio.fact;
    if (uint64_t{xResolution} == 2 * uint64_t{yResolution}) facts |= kDoubleWideExact;
    if (x > y) facts |= kWider;
    if (x >= WrapMul(4, y)) facts |= kAtLeastQuadWide;
    for (const NamedAcross &across : kNamedAcross)
        if (xResolution == across.x) facts |= across.fact;
    return ResolutionClass{facts};
}

}  // namespace tk
