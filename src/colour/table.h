// The colour table: loading the table resource, four-input interpolation,
// and the neutral-axis and ink-limit edits.
#pragma once

#include <cstdint>

#include "colour/colour_context.h"
#include "frame/grid_axis.h"
#include "frame/resource.h"

namespace tk {

// Offsets and limits of the colour table resource.
inline constexpr uint32_t kTableTypeOffset = 0x0F;
inline constexpr uint32_t kHeaderOffsetOffset = 0x10;
inline constexpr uint32_t kHeaderLengthOffset = 0x14;
inline constexpr uint32_t kTableKindOffset = 0x18;
inline constexpr uint32_t kPrimaryCutOffset = 0x20;
inline constexpr uint32_t kHueShiftOffset = 0x24;
inline constexpr uint32_t kSaturationBoostOffset = 0x27;
inline constexpr uint32_t kSecondaryCutOffset = 0x2A;
inline constexpr uint32_t kLimitLightOffset = 0x30;
inline constexpr uint32_t kLimitDarkOffset = 0x32;
inline constexpr uint32_t kAuxBOffset = 0x34;
inline constexpr uint32_t kAuxAOffset = 0x40;
inline constexpr uint32_t kGridCountOffset = 0x48;

inline constexpr uint16_t kTableTypeFourInput = 128;
inline constexpr uint16_t kTableTypeGreyValues = 50;
inline constexpr uint16_t kTableTypeGreyCurve = 51;
inline constexpr uint32_t kKindFourBlackChannel = 5;
inline constexpr uint32_t kGreyStyleBlackOnly = 50;
inline constexpr uint32_t kGreyCurveBytes = 256;
// The halftone half reads the first 20 bytes of a screening header (its kind
// marks and two identifiers); a shorter header's copy is padded with zeros.
inline constexpr uint32_t kScreenHeaderReadBytes = 20;

// The pixel layout handed to TableInterpolate while the table is built:
// four bytes a pixel, red, green and blue in bytes 1 to 3.
inline constexpr int16_t kBuildSampleLayout[4] = {4, 1, 2, 3};

inline bool IsFourInput(const ColourContext *ctx) { return ctx->tableType == kTableTypeFourInput; }

// Reads the table resource into the LutRecord and the context: 0, 257, 258,
// or 768 for a grid or channel count the library cannot use, or a resource
// shorter than its parts (or whose screening header lies beyond its end).
TkStatus TableLoad(ColourContext *ctx, ResourceBytes resource);

// Four-input interpolation at (u1, u2, u3, k); writes `channels` bytes.
uint32_t TableInterpolate4(const LutRecord *lut, uint32_t u1, uint32_t u2, uint32_t u3, uint32_t k,
                           uint8_t *out);

// Ink-limited value of one table byte, a = limitLight, b = limitDark.
uint8_t InkLimitValue(int32_t v, int32_t a, int32_t b);
// Divisor t of InkLimitValue for the byte v (its first two steps).
int32_t InkLimitDivisor(int32_t v, int32_t a, int32_t b);

void GreyLineEdit(ColourContext *ctx, const uint8_t *greyLine);
void BlackLineInvert(ColourContext *ctx);
// The colour half's ink limit: InkLimitValue over every byte of the table's
// three-input part.
void InkLimitTable(ColourContext *ctx);
void BlackTableBuild(ColourContext *ctx);

}  // namespace tk
