// The halftone context: shared state of the resource series, the row
// drivers and the band kernels.
#pragma once

#include <cstdint>

#include "frame/memblock.h"
#include "frame/resource.h"
#include "halftone/resolution.h"
#include "halftone/screen_state.h"
#include "tintkern/tintkern.h"

namespace tk {

// Screening modes; the context's mode is chosen when it is created.
enum ScreeningMode : uint32_t {
    kModeNone = 0,
    kModeTwoBit3 = 3,
    kModeTwoBit6 = 6,
    kModeBand = 7,
    kModeOneBit = 8,
};

struct HalftoneContext {
    // Copy of HalftoneParams, with maxPixels in the place of lastPixel.
    uint32_t version;
    uint32_t reserved1;
    uint32_t pixelFormat;
    uint32_t colourMode;
    uint32_t xResolution;
    uint32_t yResolution;
    uint32_t dotBits;
    int32_t xExpand;
    uint32_t yExpand;
    uint32_t maxPixels;
    uint32_t extSelect;
    uint32_t extMagic;
    uint32_t reserved12;

    // Class of (xResolution, yResolution), decided when the context is created.
    ResolutionClass resolution;

    uint16_t resourceIds[16];
    uint32_t lutCount;
    LutRecord lut[2];
    MemBlock blocks[kBlockCount];
    uint32_t lastRow;
    uint32_t lastRowEnd;
    uint32_t setResourceCalls;
    void *selfHandle;
    uint32_t matrixWidth;
    uint32_t matrixHeight;
    uint32_t matrixCells;
    uint32_t screenTuning[4];
    uint32_t lutKind;
    uint32_t replicate;
    uint32_t mode;
    uint8_t *onesRow;
    uint8_t *whiteRow;
    uint8_t *scratchOut;

    // Set by the call that answers -1: Halftone refuses a context whose
    // resource series is incomplete.
    uint32_t seriesComplete;
    // Set when a resource call fails before the series is complete; such a
    // series never becomes complete.
    uint32_t seriesFailed;

    // Which kernels the screen view gets: the fastest (the default) or the
    // plain ones.
    KernelVariant kernelVariant;

    // What the screening code reads, filled when the series completes.
    ScreenState screen;
};

// Sets the context's kernel variant; the screen view of a complete series
// takes the kernels of the variant at once.
void ChooseKernelVariant(HalftoneContext &ctx, KernelVariant variant);

inline HalftoneContext *AsHalftoneContext(void *handle) {
    return static_cast<HalftoneContext *>(handle);
}

// Bytes per input pixel for a pixelFormat code.
uint32_t PixelBytes(uint32_t pixelFormat);

// The band mode's two forms of colour input: the colour form, kColourPixelBytes
// a pixel (blue, green, red, white at kWhiteColourByte each), and the direct
// form of pixelFormat 6 and 8, in which the host hands the ink amounts
// themselves, kDirectPixelBytes a pixel (seven amounts and a byte not read).
constexpr uint32_t kColourPixelBytes = 3;
constexpr uint32_t kDirectPixelBytes = 8;
constexpr uint8_t kWhiteColourByte = 0xFF;
constexpr uint32_t kDirectFormats[2] = {6, 8};
constexpr bool IsDirectForm(uint32_t pixelFormat) {
    return pixelFormat == kDirectFormats[0] || pixelFormat == kDirectFormats[1];
}

// A selector byte of kFirstTableSelector takes lut[0]'s table, any other
// lut[1]'s; the row of ones selects the first table for every pixel.
constexpr uint8_t kFirstTableSelector = 1;

}  // namespace tk
