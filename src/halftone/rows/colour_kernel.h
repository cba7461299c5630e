// One-bit error diffusion of seven-ink colour rows (mode 8 with colour).
#pragma once

#include <cstdint>

#include "halftone/dispatch.h"
#include "halftone/kernels.h"

namespace tk {

// The colour kernel of the calling convention ColourKernelFn; result 0 or 518.
TkStatus ColourKernel(HalftoneContext *ctx, const uint8_t *colourRow, const uint8_t *selectorRow,
                      uint8_t *output, uint32_t planeStride, uint32_t dotOffset,
                      uint32_t pixelCount, uint32_t firstColumn, uint32_t rowIndex);
// Its fast sibling: the same dots, the filters compiled for their taps.
TkStatus ColourKernelFast(HalftoneContext *ctx, const uint8_t *colourRow, const uint8_t *selectorRow,
                          uint8_t *output, uint32_t planeStride, uint32_t dotOffset,
                          uint32_t pixelCount, uint32_t firstColumn, uint32_t rowIndex);

// The AVX2 sibling, the seven inks of a dot side by side in the lanes of a
// vector; only for processors that have AVX2 (ProcessorHasAvx2).  It is
// built for 64-bit x86 outside Windows, whose compilers do not keep the
// stack aligned for 32-byte values.
#if defined(__x86_64__) && !defined(_WIN32) && defined(__GNUC__)
#define TINTKERN_COLOUR_AVX2 1
TkStatus ColourKernelAvx2(HalftoneContext *ctx, const uint8_t *colourRow, const uint8_t *selectorRow,
                          uint8_t *output, uint32_t planeStride, uint32_t dotOffset,
                          uint32_t pixelCount, uint32_t firstColumn, uint32_t rowIndex);
inline constexpr ColourKernelFn kColourKernelAvx2 = ColourKernelAvx2;
#else
inline constexpr ColourKernelFn kColourKernelAvx2 = nullptr;
#endif

}  // namespace tk
