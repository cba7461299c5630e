// The scales of dot amounts.
#pragma once

#include <cstdint>

namespace tk {

// Levels, dot amounts and the bytes of the screening tables run from 0 to a
// full dot of kFullDotByte.
constexpr int32_t kFullDotByte = 255;

// The band kernels count ink amounts kBandInkScale times finer: a table
// byte b is the amount kBandInkScale × b, and a full dot is kFullDotBand.
constexpr int32_t kBandInkScale = 4;
constexpr int32_t kFullDotBand = kBandInkScale * kFullDotByte;

}  // namespace tk
