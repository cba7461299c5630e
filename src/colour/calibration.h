// Per-ink calibration: the record that lives through calls 3 to 6 of the
// negotiation, and the resources it reads.
#pragma once

#include <cstdint>

#include "colour/colour_context.h"
#include "tintkern/formats.h"

namespace tk {

// Room for per-ink values in the record; tables with more calibrated inks
// are not calibrated.
constexpr uint32_t kMaxCalibInks = 20;

constexpr int32_t kSlotMapId = TK_FMT_SLOT_MAP_ID;
constexpr int32_t kReferenceId = TK_FMT_REFERENCE_CODES_ID;
constexpr uint32_t kCalibDirectoryOffset = 900;
constexpr uint32_t kCurveBytes = 256;

struct CalibRecord {
    void *selfHandle;
    void *curvesHandle;
    uint8_t *curves;             // n curve slots of 256 bytes
    ColourParams params;
    ColourSelect select;
    int32_t step;                // step the next CalibStep performs, 1 to 4
    ColourContext *context;
    uint8_t inkCode[kMaxCalibInks];
    uint8_t slotMap[kMaxCalibInks];
    uint32_t codeKind;
    uint8_t reference[kMaxCalibInks];
};

// Number of calibrated inks of a table: its channels, less the last one
// from 8 channels on.
uint32_t CalibInkCount(const LutRecord &lut);

}  // namespace tk
