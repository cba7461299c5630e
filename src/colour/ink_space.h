// Ink-space corrections of a three-input table: the grey component,
// primaries, secondaries and hues, worked on cyan, magenta and yellow.
#pragma once

#include <cstdint>

namespace tk {

// Each updates c, m and y (0 to 255 on entry to the first of them) in place.
void GreyComponentCurve(int32_t &c, int32_t &m, int32_t &y, const uint8_t curve[256]);
void PrimaryReduce(int32_t &c, int32_t &m, int32_t &y, int32_t p0, int32_t p1, int32_t p2);
void SecondaryReduce(int32_t &c, int32_t &m, int32_t &y, int32_t q0, int32_t q1, int32_t q2);
void HueRotate(int32_t &c, int32_t &m, int32_t &y, int32_t h0, int32_t h1, int32_t h2);

}  // namespace tk
