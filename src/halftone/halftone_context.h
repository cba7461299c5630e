// The halftone context: shared state of the resource series, the row
// drivers and the band kernels.
#pragma once

#include <cstdint>

#include "frame/memblock.h"
#include "frame/resource.h"
#include "tintkern/tintkern.h"

namespace tk {

constexpr int kBlockCount = 32;

// Working blocks of the context, by number.
enum BlockIndex : int {
    kBlockOnesRow = 0,
    kBlockTable0 = 1,          // rebuilt table of lut[0], tone curve or padded tone table
    kBlockTable1 = 2,          // rebuilt table of lut[1]
    kBlockErrorRows = 3,       // 3 .. 19
    kBlockMatrix = 20,
    kBlockScreenTables = 22,   // dotValue in its first 512 bytes
    kBlockThresholds = 23,     // view at byte 512 of block 22
    kBlockLevelMap = 24,       // view at byte 1536 of block 22
    kBlockDotTables = 25,      // view at byte 2048 of block 22
    kBlockReplicate0 = 26,
    kBlockReplicate1 = 27,
    kBlockWhiteRow = 28,
    kBlockSelectorReplicate0 = 29,
    kBlockSelectorReplicate1 = 30,  // view into block 29
    kBlockScratchOut = 31,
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
};

inline HalftoneContext *AsHalftoneContext(void *handle) {
    return static_cast<HalftoneContext *>(handle);
}

// Bytes per input pixel for a pixelFormat code.
uint32_t PixelBytes(uint32_t pixelFormat);

// Entry-point bodies.
TkStatus HalftoneCreate(const HalftoneParams *params, const LutRecord *const *lutRecords,
                        uint32_t reserved, uint32_t *outValue, void **outHandle);
TkStatus HalftoneSetResourceCall(HalftoneContext *ctx, ResourceBytes resource, int32_t *nextId);
TkStatus HalftoneRelease(HalftoneContext *ctx);

// The three resource series, by mode.  HalftoneSetResourceCall counts the
// call (setResourceCalls) and sets seriesComplete; the series do neither.
TkStatus Mode36SetResource(HalftoneContext *ctx, ResourceBytes resource, int32_t *nextId);
TkStatus Mode8SetResource(HalftoneContext *ctx, ResourceBytes resource, int32_t *nextId);
TkStatus Mode7SetResource(HalftoneContext *ctx, ResourceBytes resource, int32_t *nextId);

// The arguments of one Halftone call, handed unchanged to the drivers.
struct HalftoneCall {
    const uint8_t *const *inputPlanes;
    uint8_t *const *outputRows;
    uint32_t planeStride;
    uint32_t dotOffset;
    uint32_t pixelCount;
    uint32_t firstColumn;
    uint32_t rowCount;
    uint32_t rowIndex;
    uint32_t reserved;
    uint32_t option;
};

TkStatus HalftoneDispatch(HalftoneContext *ctx, const HalftoneCall &call);
TkStatus RowDriver(HalftoneContext *ctx, const HalftoneCall &call);
TkStatus MonoRowDriver(HalftoneContext *ctx, const HalftoneCall &call);
TkStatus ColourRowDriver(HalftoneContext *ctx, const HalftoneCall &call);
TkStatus BandDriver(HalftoneContext *ctx, const HalftoneCall &call);

}  // namespace tk
