// The rule every grid axis of a colour table keeps, shared by the colour
// table load and the screening set-up.
#pragma once

#include <cstdint>

namespace tk {

inline constexpr uint32_t kMinGridPoints = 2;
inline constexpr uint32_t kMaxGridPoints = 64;
inline constexpr uint8_t kGridFirst = 0;
inline constexpr uint8_t kGridLast = 255;

// An axis of kMinGridPoints to kMaxGridPoints positions that starts at
// kGridFirst, rises strictly and ends at kGridLast: the colour table load
// accepts no other, and the screening tables walk only such axes.
constexpr bool AxisWalkable(const uint8_t *axis, uint32_t count) {
    if (count < kMinGridPoints || count > kMaxGridPoints) return false;
    if (axis[0] != kGridFirst || axis[count - 1] != kGridLast) return false;
    for (uint32_t i = 1; i < count; ++i) {
        if (axis[i] <= axis[i - 1]) return false;
    }
    return true;
}

}  // namespace tk
