// Tables of the band mode built at set-up: the tone curve of the resampled
// colour tables, the band thresholds and the two dot tables.
#pragma once

#include <cstdint>

#include "halftone/halftone_context.h"

namespace tk {

// The fixed grid onto which the band mode resamples its colour tables.
extern const uint8_t kBandGrid[kBandGridPoints];

// The tone curve F of the resampled tables (inputs above 255 count as 255).
double ToneCurve(double x);
// F with the roles of its two columns exchanged.
double InverseToneCurve(double y);

// Byte of a resampled entry from the interpolation's weighted sum (weights
// adding up to 128): the sum's level passed through F, rounded.
uint8_t BandToneByte(int32_t weightedSum);

// Fills the thresholds from the knot set of the context's
// resolution pair.  513 for a pair without a knot set.
TkStatus BuildBandThresholds(HalftoneContext *ctx);

// Builds the cumulative table K and the direct table D from the dot table
// resource.  `interpolate` maps the half levels back through the inverse
// tone curve first.  768 for a bad header (or a resource shorter than its
// block), a count other than 512, or a level whose amounts add up to more
// than 255.
TkStatus BuildBandDotTables(ResourceBytes resource, int16_t *cumulative, int16_t *direct,
                            bool interpolate);

}  // namespace tk
