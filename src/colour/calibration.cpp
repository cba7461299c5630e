/*
 * Adjusts the stored colour table to the host's ink codes, with one 256-byte curve per ink.
 * CalibStart allocates a CalibRecord, then CalibStep takes one resource per call in a fixed order:
 * slot map, reference codes, directory, curves. Each successful step keeps its result and hands
 * back the id of the resource to bring next, or -1 once the curves are chosen. CalibApply needs
 * those curves, so it belongs after the last step and before CalibRelease, which frees both
 * blocks. The ink count is worked out afresh in each call, so the table's channel count must not
 * change in between.
 */
#include "colour/calibration.h"

#include <cstring>

#include "frame/arith.h"
#include "frame/memblock.h"

namespace tk {
namespace {

constexpr char kInkCodeTag[] = TK_FMT_INK_CODE_TAG;
constexpr uint32_t kInkCodeFirst = TK_FMT_INK_CODE_FIRST;
constexpr uint32_t kCodeSetOffset = TK_FMT_INK_CODE_SET;
constexpr uint8_t kCodeMin = 30;
constexpr uint8_t kCodeMax = 70;
constexpr uint8_t kRecordClose = TK_FMT_RECORD_END;
constexpr uint8_t kListEnd = TK_FMT_SEQUENCE_END;
// A slot-map record: its code-set byte and at most 19 values before the close.
constexpr uint32_t kSlotRecordValues = 19;
constexpr uint32_t kChannelsWithSpare = 8;

constexpr int32_t kStepSlotMap = 1;
constexpr int32_t kStepReference = 2;
constexpr int32_t kStepDirectory = 3;
constexpr int32_t kStepCurves = 4;

// Curve choice for a code kind: the curve index is
// (code - reference - offset + 50) / divisor, clamped to 0..top.
struct CurveChoice {
    int32_t top;
    int32_t divisor;
    int32_t offset;
    int32_t tolerance;
};
constexpr uint32_t kFineCodeKind = 2;
constexpr CurveChoice kFineCurves = {36, 1, 32, 0};
constexpr CurveChoice kCoarseCurves = {20, 2, 30, 3};
constexpr int32_t kCurveCentre = 50;

bool CodeInRange(uint8_t code) { return code >= kCodeMin && code <= kCodeMax; }

// The host's ink-code record when it is present and well formed for n
// inks, else null.  Bytes are read in order and no further than the first
// one that disqualifies the record.
const uint8_t *InkCodeRecord(const ColourParams &params, uint32_t n) {
    if (params.options == nullptr || params.options->count == 0) return nullptr;
    const auto *rec = static_cast<const uint8_t *>(OptionLookup(params.options, TK_OPTION_INK_CODES));
    if (rec == nullptr) return nullptr;
    // sizeof counts the tag's terminating NUL, so the loop stops one short of it.
    for (uint32_t i = 0; i + 1 < sizeof kInkCodeTag; ++i) {
        if (rec[i] != static_cast<uint8_t>(kInkCodeTag[i])) return nullptr;
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (!CodeInRange(rec[kInkCodeFirst + i])) return nullptr;
    }
    // The close must stand directly after the nth code, which ties the record to the table's ink
    // count.
    if (rec[kInkCodeFirst + n] != kRecordClose || rec[kInkCodeFirst + n + 1] != kListEnd) return nullptr;
    return rec;
}

// Reads the slot-map records in order; every record for `codeSet` that
// holds at least n values sets the first n slots, the last one winning.  A
// record without its close within 19 values ends the map.  False when the
// resource ends before the map does.
bool SlotMapRead(CalibRecord &rec, ResourceBytes map, uint8_t codeSet, uint32_t n) {
    uint32_t at = 0;
    while (map.Has(at, 1) && map.data[at] != kListEnd) {
        if (map.data[at] == kRecordClose) {
            ++at;
            continue;
        }
        const uint32_t first = at + 1;
        uint32_t values = 0;
        // Within the resource, only a close or the 19-value limit ends the count; a list-end byte
        // inside a record counts as a value.
        while (values < kSlotRecordValues && map.Has(first + values, 1) &&
               map.data[first + values] != kRecordClose) {
            ++values;
        }
        if (!map.Has(first + values, 1)) return false;
        // Nineteen values and still no close: the map ends here, and slots set by earlier records
        // stay as they are.
        if (map.data[first + values] != kRecordClose) return true;
        if (map.data[at] == codeSet && values >= n) std::memcpy(rec.slotMap, map.data + first, n);
        at = first + values + 1;
    }
    return map.Has(at, 1);
}

// False when the resource lacks the references it announces.
bool ReferenceRead(CalibRecord &rec, ResourceBytes codes, uint32_t n) {
    if (!codes.Has(0, 1)) return false;
    // The first byte has two readings. Outside 30..70 it is the code kind and the references start
    // at byte 1; inside that range it is already the first reference and the kind is 1. With n =
    // 4, a leading 2 needs 5 bytes, a leading 50 only 4.
    const bool kindGiven = !CodeInRange(codes.data[0]);
    const uint32_t first = kindGiven ? 1 : 0;
    if (!codes.Has(first, n)) return false;
    rec.codeKind = kindGiven ? codes.data[0] : 1;
    std::memcpy(rec.reference, codes.data + first, n);
    return true;
}

// False when the resource holds fewer curves than its code kind has.
bool CurvesChoose(CalibRecord &rec, ResourceBytes curves, uint32_t n) {
    const CurveChoice &choice = rec.codeKind == kFineCodeKind ? kFineCurves : kCoarseCurves;
    // Every curve the clamp below can reach must be present: 21 * 256 = 5376 bytes for the coarse
    // choice, 37 * 256 = 9472 for the fine one.
    if (!curves.Has(0, static_cast<uint64_t>(choice.top + 1) * kCurveBytes)) return false;
    uint32_t close = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t diff = rec.inkCode[i] - rec.reference[i];
        // With tolerance 3, differences from -2 to 2 count as close. With tolerance 0 no
        // difference passes both tests, so fine codes are never snapped to the reference.
        if (diff < choice.tolerance && -diff < choice.tolerance) ++close;
    }
    // Snapping is all or nothing: a single ink that is off by 3 or more leaves all inks with their
    // own codes.
    if (close == n) std::memcpy(rec.inkCode, rec.reference, n);
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t diff = rec.inkCode[i] - rec.reference[i];
        // Equal codes pick the middle curve: (0 - 30 + 50) / 2 = 10 of 0..20, or 0 - 32 + 50 = 18
        // of 0..36. Larger differences need the clamp: a coarse +40 gives 30, cut to 20.
        const int32_t x = Clamp((diff - choice.offset + kCurveCentre) / choice.divisor, 0, choice.top);
        const uint32_t slot = rec.slotMap[i];
        // Slot numbers come from the resource, while the curve block has room for n slots only.
        if (slot >= n) continue;
        std::memcpy(rec.curves + kCurveBytes * slot, curves.data + kCurveBytes * static_cast<uint32_t>(x),
                    kCurveBytes);
    }
    return true;
}

}  // namespace

uint32_t CalibInkCount(const LutRecord &lut) {
    return lut.channels >= kChannelsWithSpare ? lut.channels - 1 : lut.channels;
}

TkStatus CalibStart(ColourContext *ctx, int32_t *nextId) {
    const uint32_t n = CalibInkCount(*ctx->lut);
    void *block = nullptr;
    TkStatus st = AllocLocked(sizeof(CalibRecord), true, &block);
    if (st != TK_OK) return st;
    auto *rec = static_cast<CalibRecord *>(block);
    rec->selfHandle = block;
    void *curves = nullptr;
    st = AllocLocked(n * kCurveBytes, true, &curves);
    if (st != TK_OK) {
        ReleaseLocked(block);
        return st;
    }
    rec->curvesHandle = curves;
    rec->curves = static_cast<uint8_t *>(curves);
    rec->params = ctx->params;
    rec->select = ctx->select;
    rec->context = ctx;
    ctx->calibration = rec;

    *nextId = -1;
    // Without a usable ink-code record the id stays -1, yet the calibration record exists and
    // still has to go through CalibRelease.
    if (n <= kMaxCalibInks && InkCodeRecord(rec->params, n) != nullptr) {
        rec->step = kStepSlotMap;
        *nextId = kSlotMapId;
    }
    return TK_OK;
}

TkStatus CalibStep(ColourContext *ctx, ResourceBytes resource, int32_t *nextId) {
    CalibRecord *rec = ctx->calibration;
    if (rec == nullptr) return TK_ERR_RESOURCE;
    const uint32_t n = CalibInkCount(*ctx->lut);
    switch (rec->step) {
        case kStepSlotMap: {
            const uint8_t *codes = InkCodeRecord(rec->params, n);
            if (codes == nullptr) return TK_ERR_RESOURCE;
            std::memcpy(rec->inkCode, codes + kInkCodeFirst, n);
            // Each ink starts with its own slot, which holds when no map record fits the code set.
            for (uint32_t i = 0; i < kMaxCalibInks; ++i) rec->slotMap[i] = static_cast<uint8_t>(i);
            if (!SlotMapRead(*rec, resource, codes[kCodeSetOffset], n)) return TK_ERR_RESOURCE;
            rec->step = kStepReference;
            *nextId = kReferenceId;
            return TK_OK;
        }
        case kStepReference:
            if (!ReferenceRead(*rec, resource, n)) return TK_ERR_RESOURCE;
            rec->step = kStepDirectory;
            *nextId = static_cast<int32_t>(ctx->group + kCalibDirectoryOffset);
            return TK_OK;
        case kStepDirectory: {
            rec->step = kStepCurves;
            // DirectorySearch takes its keys from the context, so the values saved by CalibStart
            // are put back first. key7 is cleared because the search sets it only for pixelLayout
            // 0.
            ctx->params = rec->params;
            ctx->select = rec->select;
            ctx->key7 = 0;
            const int32_t id = DirectorySearch(ctx, resource);
            *nextId = id;
            if (id == 0) return TK_ERR_RESOURCE;
            return id < 0 ? TK_ERR_ALLOC : TK_OK;
        }
        case kStepCurves:
            if (!CurvesChoose(*rec, resource, n)) return TK_ERR_RESOURCE;
            *nextId = -1;
            return TK_OK;
        default:
            return TK_ERR_RESOURCE;
    }
}

void CalibApply(ColourContext *ctx) {
    const CalibRecord *rec = ctx->calibration;
    if (rec == nullptr) return;
    const LutRecord &lut = *ctx->lut;
    const uint32_t n = CalibInkCount(lut);
    const uint32_t entries = lut.gridCount[0] * lut.gridCount[1] * lut.gridCount[2] * lut.gridCount[3];
    uint8_t *entry = lut.table;
    for (uint32_t e = 0; e < entries; ++e, entry += lut.channels) {
        // Channel 2 with value 10 reads curve byte 2 * 256 + 10 = 522. A spare last channel is
        // stepped over unchanged.
        for (uint32_t c = 0; c < n; ++c) entry[c] = rec->curves[kCurveBytes * c + entry[c]];
    }
}

TkStatus CalibRelease(ColourContext *ctx) {
    CalibRecord *rec = ctx->calibration;
    if (rec == nullptr) return TK_OK;
    ctx->calibration = nullptr;
    // The curve handle is stored in the record, so the curves go first. Both releases run even if
    // this one fails, and its error takes precedence.
    const TkStatus curves = ReleaseLocked(rec->curvesHandle);
    void *self = rec->selfHandle;
    const TkStatus record = ReleaseLocked(self);
    return curves != TK_OK ? curves : record;
}

}  // namespace tk
