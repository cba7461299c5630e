// The kernel signatures of the screening modes and the kernels a context
// stores for its resolution class when its resource series completes.
#pragma once

#include <cstdint>

#include "halftone/resolution.h"
#include "tintkern/tintkern.h"

namespace tk {

struct HalftoneContext;

// Row kernels of modes 3, 6 and 8 without colour: context, input row,
// output row, planeStride, dotOffset, pixelCount, firstColumn, row count,
// row index, reserved, option.
using RowKernel = TkStatus (*)(HalftoneContext *ctx, const uint8_t *input, uint8_t *output,
                               uint32_t planeStride, uint32_t dotOffset, uint32_t pixelCount,
                               uint32_t firstColumn, uint32_t rowCount, uint32_t rowIndex,
                               uint32_t reserved, uint32_t option);

// Colour kernel of mode 8: one row segment, colour row of 3 bytes per pixel,
// selector row of 1 byte per pixel, seven output planes planeStride bytes
// apart.
using ColourKernelFn = TkStatus (*)(HalftoneContext *ctx, const uint8_t *colourRow,
                                    const uint8_t *selectorRow, uint8_t *output,
                                    uint32_t planeStride, uint32_t dotOffset, uint32_t pixelCount,
                                    uint32_t firstColumn, uint32_t rowIndex);

// Band kernels of mode 7: four input slots, two output rows.
using BandKernel = TkStatus (*)(HalftoneContext *ctx, const uint8_t *const *slots,
                                uint8_t *const *outputRows, uint32_t planeStride,
                                int32_t dotOffset, uint32_t pixelCount, uint32_t firstColumn,
                                uint32_t rowCount, uint32_t rowIndex);

// A kernel and, where there are, faster kernels that screen to the same
// bits: a scalar one, and one for processors with AVX2.  A null plain
// kernel refuses the resolution pair with 512.
template <typename Fn>
struct KernelVariants {
    Fn plain;
    Fn fast;
    Fn avx2 = nullptr;
};

// Which of the variants a context stores: the fastest there is, the fastest
// without code for a newer instruction set (what a processor without AVX2
// runs), or always the plain one.
enum class KernelVariant : uint8_t { kFastest, kScalar, kPlain };

// True when the processor (and the system) runs AVX2 code; asked when a
// context chooses its kernels.
bool ProcessorHasAvx2();

template <typename Fn>
constexpr Fn PickVariant(const KernelVariants<Fn> &variants, KernelVariant which, bool avx2 = false) {
    if (which == KernelVariant::kPlain) return variants.plain;
    if (avx2 && variants.avx2 != nullptr) return variants.avx2;
    return variants.fast == nullptr ? variants.plain : variants.fast;
}

// What the drivers call, chosen once for the context's resolution class.
struct ScreenKernels {
    RowKernel twoBitRow;    // modes 3 and 6
    RowKernel mono;         // mode 8 without colour; null refuses the pair
    ColourKernelFn colour;  // mode 8 with colour; null refuses the pair
    BandKernel band;        // mode 7; null refuses the pair
    // Band units of the double grid: regime 6 of a last unit may take the
    // pool bonus.
    bool bandPoolBonus;
};

ScreenKernels ChooseKernels(ResolutionClass resolution, KernelVariant variant);

// The plain kernels of a resolution pair, for callers without a context.
RowKernel SelectRowKernel(uint32_t xResolution, uint32_t yResolution);
BandKernel ChooseBandKernel(uint32_t xResolution, uint32_t yResolution);

}  // namespace tk
