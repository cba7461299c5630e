// The pair loop shared by the three band kernels.
#pragma once

#include <cstdint>

#include "halftone/band/band_units.h"
#include "halftone/halftone_context.h"

namespace tk {

// One band-kernel call: checks, error-row upkeep, pair reading, the colour
// path, the kernel's units for every pair and the output assembly.
TkStatus RunBandKernel(const BandKernelRules &rules, HalftoneContext *ctx,
                       const uint8_t *const *slots, uint8_t *const *outputRows,
                       uint32_t planeStride, int32_t dotOffset, uint32_t pixelCount,
                       uint32_t firstColumn, uint32_t rowCount, uint32_t rowIndex);

}  // namespace tk
