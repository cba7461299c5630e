// The band kernels of mode 7: the driver calls one of them per call.
#pragma once

#include <cstdint>

#include "halftone/band/band_pair_loop.h"
#include "halftone/band/band_units.h"
#include "halftone/halftone_context.h"
#include "halftone/kernels.h"

namespace tk {

// The band kernel of one set of unit rules: the shared pair loop driving
// that kernel's units.
template <const BandKernelRules &kRules>
TkStatus BandKernelOf(HalftoneContext *ctx, const uint8_t *const *slots, uint8_t *const *outputRows,
                      uint32_t planeStride, int32_t dotOffset, uint32_t pixelCount, uint32_t firstColumn,
                      uint32_t rowCount, uint32_t rowIndex) {
    return RunBandKernel(kRules, ctx, slots, outputRows, planeStride, dotOffset, pixelCount, firstColumn,
                         rowCount, rowIndex);
}

inline constexpr BandKernel BandKernelSquare = BandKernelOf<kSquareKernel>;
inline constexpr BandKernel BandKernelDouble = BandKernelOf<kDoubleKernel>;
inline constexpr BandKernel BandKernel2880 = BandKernelOf<k2880Kernel>;

// Their fast siblings: the same dots, the units unrolled.
inline constexpr BandKernel BandKernelSquareFast = BandKernelOf<kSquareKernelFast>;
inline constexpr BandKernel BandKernelDoubleFast = BandKernelOf<kDoubleKernelFast>;
inline constexpr BandKernel BandKernel2880Fast = BandKernelOf<k2880KernelFast>;

}  // namespace tk
