// The exported entry points: each forwards its arguments to the body.
#include "colour/colour_context.h"
#include "frame/resource.h"
#include "halftone/dispatch.h"
#include "halftone/halftone_context.h"
#include "tintkern/tintkern.h"

extern "C" {

// The unnamed third argument is accepted and ignored, so its value has no effect on the result.
TK_API TkStatus TK_CALL CmNew(const ColourParams *params, const ColourSelect *select, uint32_t,
                              uint32_t *outValue, void **outHandle) {
    return tk::ColourCreate(params, select, outValue, outHandle);
}

// No byte count comes with the data, so the resource is marked kUnbounded and its own Has check no
// longer limits reads to the real buffer. The host must hand over the complete resource.
TK_API TkStatus TK_CALL CmSetResource(void *handle, const void *data, int32_t *nextId) {
    return tk::ColourSetResourceCall(tk::AsColourContext(handle), tk::UnsizedResource(data), nextId);
}

// The count travels with the pointer, so Has can refuse ranges past the end. Null data becomes a
// resource of size 0 whatever size says, and then any non-empty range is refused.
TK_API TkStatus TK_CALL CmSetResourceSized(void *handle, const void *data, uint32_t size,
                                           int32_t *nextId) {
    return tk::ColourSetResourceCall(tk::AsColourContext(handle), tk::SizedResource(data, size), nextId);
}

TK_API TkStatus TK_CALL CmDelete(void *handle) {
    return tk::ColourRelease(tk::AsColourContext(handle));
}

// Hands out the pointer held in the context, not a copy of the record; a null handle gives null.
TK_API LutRecord *TK_CALL CmGetLut(void *handle) {
    return handle == nullptr ? nullptr : tk::AsColourContext(handle)->lut;
}

TK_API TkStatus TK_CALL HalftoneNew(const HalftoneParams *params,
                                    const LutRecord *const *lutRecords, uint32_t reserved,
                                    uint32_t *outValue, void **outHandle) {
    return tk::HalftoneCreate(params, lutRecords, reserved, outValue, outHandle);
}

TK_API TkStatus TK_CALL HalftoneSetResource(void *handle, const void *data, int32_t *nextId) {
    return tk::HalftoneSetResourceCall(tk::AsHalftoneContext(handle), tk::UnsizedResource(data),
                                       nextId);
}

TK_API TkStatus TK_CALL HalftoneSetResourceSized(void *handle, const void *data, uint32_t size,
                                                 int32_t *nextId) {
    return tk::HalftoneSetResourceCall(tk::AsHalftoneContext(handle), tk::SizedResource(data, size),
                                       nextId);
}

TK_API TkStatus TK_CALL HalftonePlainKernels(void *handle, uint32_t plain) {
    // The handle is dereferenced to form a reference below, so null has to be turned away first.
    if (handle == nullptr) return TK_ERR_INPUT;
    tk::ChooseKernelVariant(*tk::AsHalftoneContext(handle),
                            plain != 0 ? tk::KernelVariant::kPlain : tk::KernelVariant::kFastest);
    return TK_OK;
}

// Zero requests kFastest rather than the variant in force before, so an earlier plain request is
// not carried along.
TK_API TkStatus TK_CALL HalftoneScalarKernels(void *handle, uint32_t scalar) {
    if (handle == nullptr) return TK_ERR_INPUT;
    tk::ChooseKernelVariant(*tk::AsHalftoneContext(handle),
                            scalar != 0 ? tk::KernelVariant::kScalar : tk::KernelVariant::kFastest);
    return TK_OK;
}

TK_API TkStatus TK_CALL Halftone(void *handle, const uint8_t *const *inputPlanes,
                                 uint8_t *const *outputRows, uint32_t planeStride,
                                 uint32_t dotOffset, uint32_t pixelCount, uint32_t firstColumn,
                                 uint32_t rowCount, uint32_t rowIndex, uint32_t reserved,
                                 uint32_t option) {
    // The initialiser is positional, so its order must match the fields of HalftoneCall; two
    // swapped uint32_t arguments would still compile. Only the plane and row pointers are stored,
    // so the host's arrays must stay valid during the call. The band driver reads dotOffset back
    // as signed: 0xFFFFFFFF means -1.
    const tk::HalftoneCall call{inputPlanes, outputRows, planeStride, dotOffset, pixelCount,
                                firstColumn, rowCount,   rowIndex,    reserved,  option};
    return tk::HalftoneDispatch(tk::AsHalftoneContext(handle), call);
}

TK_API TkStatus TK_CALL HalftoneDelete(void *handle) {
    return tk::HalftoneRelease(tk::AsHalftoneContext(handle));
}

}  // extern "C"
