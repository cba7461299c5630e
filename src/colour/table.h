// The colour table: loading the table resource, four-input interpolation,
// and the neutral-axis and ink-limit edits.
#pragma once

#include <cstdint>

#include "colour/colour_context.h"
#include "frame/grid_axis.h"
#include "frame/resource.h"
#include "tintkern/formats.h"

namespace tk {

// Offsets (shared with hosts through the formats header) and limits of the
// colour table resource.
inline constexpr uint32_t kTableTypeOffset = TK_FMT_TABLE_TYPE;
inline constexpr uint32_t kHeaderOffsetOffset = TK_FMT_TABLE_HEADER_OFFSET;
inline constexpr uint32_t kHeaderLengthOffset = TK_FMT_TABLE_HEADER_LENGTH;
inline constexpr uint32_t kTableKindOffset = TK_FMT_TABLE_KIND;
inline constexpr uint32_t kPrimaryCutOffset = TK_FMT_TABLE_PRIMARY_CUT;
inline constexpr uint32_t kHueShiftOffset = TK_FMT_TABLE_HUE_SHIFT;
inline constexpr uint32_t kSaturationBoostOffset = TK_FMT_TABLE_SATURATION_BOOST;
inline constexpr uint32_t kSecondaryCutOffset = TK_FMT_TABLE_SECONDARY_CUT;
inline constexpr uint32_t kLimitLightOffset = TK_FMT_TABLE_LIMIT_LIGHT;
inline constexpr uint32_t kLimitDarkOffset = TK_FMT_TABLE_LIMIT_DARK;
inline constexpr uint32_t kAuxBOffset = TK_FMT_TABLE_AUX_B;
inline constexpr uint32_t kAuxAOffset = TK_FMT_TABLE_AUX_A;
inline constexpr uint32_t kGridCountOffset = TK_FMT_TABLE_GRID_COUNT;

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
