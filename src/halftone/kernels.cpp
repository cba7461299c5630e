// The kernels of each resolution class, as tables of rows.
#include "halftone/kernels.h"

#include "halftone/band/band_kernel.h"
#include "halftone/rows/colour_kernel.h"
#include "halftone/rows/mono_kernel.h"
#include "halftone/rows/two_bit_kernels.h"

namespace tk {
namespace {

using RowKernels = KernelVariants<RowKernel>;
using ColourKernels = KernelVariants<ColourKernelFn>;
using BandKernels = KernelVariants<BandKernel>;

// The first matching row decides. 720 x 360 is also double wide, so its own row must stand before
// kDoubleWide. Pairs with no other match, such as 1440 x 360, take the square kernels.
constexpr ResolutionRow<RowKernels> kTwoBitRowKernels[] = {
    {kPair2880x720, {RowKernel2880, RowKernel2880Fast}},
    {kPair720x360, {RowKernel720x360, RowKernel720x360Fast}},
    {kSquare, {RowKernelSquare, RowKernelSquareFast}},
    {kDoubleWide, {RowKernelDouble, RowKernelDoubleFast}},
    {kHalfWide, {RowKernelHalf, RowKernelHalfFast}},
    {kAnyPair, {RowKernelSquare, RowKernelSquareFast}},
};

// Mode 8 refuses 2880 x 720 in both forms.
struct OneBitKernels {
    RowKernels mono;
    ColourKernels colour;
};
// Only the exact pair 1440 x 720 gets the double mono kernel; 720 x 360, of the same ratio, falls
// to the last row.
constexpr ResolutionRow<OneBitKernels> kOneBitKernels[] = {
    {kPair1440x720,
     {{MonoKernelDouble, MonoKernelDoubleFast}, {ColourKernel, ColourKernelFast, kColourKernelAvx2}}},
    {kPair2880x720, {{nullptr, nullptr}, {nullptr, nullptr}}},
    {kAnyPair, {{MonoKernel, MonoKernelFast}, {ColourKernel, ColourKernelFast, kColourKernelAvx2}}},
};

// Ratios decide here, so 1440 x 720 and 720 x 360 share the double kernel. A pair that matches
// none, such as 1440 x 360, gets null and is refused.
constexpr ResolutionRow<BandKernels> kBandKernels[] = {
    {kDoubleWideExact, {BandKernelDouble, BandKernelDoubleFast}},
    {kPair2880x720, {BandKernel2880, BandKernel2880Fast}},
    {kSquare, {BandKernelSquare, BandKernelSquareFast}},
    {kAnyPair, {nullptr, nullptr}},
};

// The exception must come first, because kAnyPair matches every class.
constexpr ResolutionRow<bool> kBandPoolBonus[] = {
    {kAcross1440, false},
    {kAnyPair, true},
};

}  // namespace

bool ProcessorHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

ScreenKernels ChooseKernels(ResolutionClass resolution, KernelVariant variant) {
    const OneBitKernels &oneBit = ChooseByResolution(resolution, kOneBitKernels);
    // The processor is asked only for kFastest; kScalar and kPlain leave this false.
    const bool avx2 = variant == KernelVariant::kFastest && ProcessorHasAvx2();
    // Only the colour table has AVX2 entries, so only that choice is given the flag. A refused
    // pair has null in all its variants and stays null whichever is asked for.
    return ScreenKernels{
        PickVariant(ChooseByResolution(resolution, kTwoBitRowKernels), variant),
        PickVariant(oneBit.mono, variant),
        PickVariant(oneBit.colour, variant, avx2),
        PickVariant(ChooseByResolution(resolution, kBandKernels), variant),
        ChooseByResolution(resolution, kBandPoolBonus),
    };
}

RowKernel SelectRowKernel(uint32_t xResolution, uint32_t yResolution) {
    return ChooseByResolution(ClassifyResolution(xResolution, yResolution), kTwoBitRowKernels).plain;
}

// Null when the pair is neither double wide, square nor 2880 x 720, so callers must test the
// result.
BandKernel ChooseBandKernel(uint32_t xResolution, uint32_t yResolution) {
    return ChooseByResolution(ClassifyResolution(xResolution, yResolution), kBandKernels).plain;
}

}  // namespace tk
