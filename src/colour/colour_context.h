// The colour context and the operations of the colour half that more than
// one unit calls.
#pragma once

#include <cstdint>

#include "frame/resource.h"
#include "tintkern/tintkern.h"

namespace tk {

struct CalibRecord;

// Values of ColourParams fields that change how the table is built.
inline constexpr uint32_t kTableSelectInkSpace = 2;  // tableSelect: ink-space corrections on
inline constexpr uint32_t kModeComposite = 1;        // mode: the grey line keeps its composite
inline constexpr uint32_t kModePlain = 4;            // mode: tableSelect and key7 forced to 0

struct ColourContext {
    void *selfHandle;
    ColourParams params;
    ColourSelect select;
    int32_t stage;               // number of the next CmSetResource call
    LutRecord *lut;
    void *lutHandle;
    CalibRecord *calibration;    // non-null only while calibration calls run
    uint8_t *greyValues;         // N1 x channels bytes
    void *greyValuesHandle;
    int16_t key7;
    uint16_t tableType;
    uint16_t selection;
    int16_t blackChannel;
    int16_t sampleLayout[4];     // bytes per pixel, then positions of R, G, B
    uint16_t primaryCut[4];
    int16_t secondaryCut[3];
    int16_t hueShift[3];
    int16_t saturationBoost;
    int16_t version;
    uint8_t greyCurve[256];
    uint32_t group;
    int32_t resourceId;
    int32_t tableCode;
};

inline ColourContext *AsColourContext(void *handle) { return static_cast<ColourContext *>(handle); }

// Entry-point bodies, named as the halftone half names its own: Create,
// SetResourceCall, Release.
TkStatus ColourCreate(const ColourParams *params, const ColourSelect *select, uint32_t *outValue,
                      void **outHandle);
// Every read of the resource stays within `resource`; one that is shorter
// than its fields claim is refused with 768.
TkStatus ColourSetResourceCall(ColourContext *ctx, ResourceBytes resource, int32_t *nextId);
TkStatus ColourRelease(ColourContext *ctx);

// Value of the first pair whose tag matches, or null.
const void *OptionLookup(const OptionList *list, int32_t tag);

// Directory search: resourceId of the last matching entry, 0 for none,
// -1 when the entry block cannot be allocated.  The text ends at its first
// NUL or at the end of the resource.
int32_t DirectorySearch(ColourContext *ctx, ResourceBytes text);

// Interpolation in the context's three-input table.
uint32_t TableInterpolate(const ColourContext *ctx, uint32_t count, const uint8_t *pixels,
                          uint8_t *out);

// Ink-space corrections, adjustments and calibration (run by the negotiation).
TkStatus InkSpaceCorrect(ColourContext *ctx);
TkStatus TableResample(ColourContext *ctx);
TkStatus CalibStart(ColourContext *ctx, int32_t *nextId);
TkStatus CalibStep(ColourContext *ctx, ResourceBytes resource, int32_t *nextId);
void CalibApply(ColourContext *ctx);
// Frees the calibration record if one exists: 0, 259 or 260.
TkStatus CalibRelease(ColourContext *ctx);

}  // namespace tk
