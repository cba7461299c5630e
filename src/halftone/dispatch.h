// The halftone hub: the bodies of the entry points, the resource series of
// each mode, and the drivers a Halftone call is handed to.
#pragma once

#include <cstdint>

#include "frame/resource.h"
#include "halftone/halftone_context.h"
#include "tintkern/tintkern.h"

namespace tk {

// Entry-point bodies, named as the colour half names its own: Create,
// SetResourceCall, Release; the Halftone call's body is HalftoneDispatch.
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
