// Choice of the mode-8 kernels by resolution pair.
#pragma once

#include <cstdint>

#include "halftone/rows/colour_kernel.h"
#include "halftone/rows/mono_kernel.h"
#include "halftone/dispatch.h"

namespace tk {

struct OneBitKernels {
    uint32_t xResolution;
    uint32_t yResolution;
    RowKernel mono;         // null: the pair is refused with 512
    ColourKernelFn colour;  // null: the pair is refused with 512
};

inline constexpr OneBitKernels kOneBitKernelTable[] = {
    {1440, 720, MonoKernelDouble, ColourKernel},
    {2880, 720, nullptr, nullptr},
};
inline constexpr OneBitKernels kOneBitKernelDefault = {0, 0, MonoKernel, ColourKernel};

inline const OneBitKernels &ChooseOneBitKernels(const HalftoneContext &ctx) {
    for (const OneBitKernels &k : kOneBitKernelTable) {
        if (ctx.xResolution == k.xResolution && ctx.yResolution == k.yResolution) return k;
    }
    return kOneBitKernelDefault;
}

}  // namespace tk
