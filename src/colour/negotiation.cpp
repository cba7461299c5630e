// The colour context and the resource negotiation of CmSetResource.
#include <cstring>

#include "colour/colour_context.h"
#include "colour/table.h"
#include "frame/memblock.h"

namespace tk {
namespace {

constexpr uint32_t kDefaultKey3 = 3;
constexpr int16_t kKey7InkSpace = 4;
constexpr int32_t kGroupSize = 1000;
constexpr int32_t kInkLimitCodeFirst = 300;
constexpr int32_t kInkLimitCodeLast = 399;
constexpr int32_t kInkLimitSelectBelow = 2;
constexpr uint32_t kInkLimitKey3 = 3;
constexpr int32_t kNoNextResource = -1;

enum Stage : int32_t { kStageDirectory = 1, kStageTable = 2, kStageCalibration = 3 };

// ColourCreate calls this on the context's own copies, so the caller's structs keep their values.
// A zero key3 becomes 3 and forces the ink-space select. The mode is tested last and wins: plain
// mode clears key7 and tableSelect, even a select just forced here, while key3 stays 3.
void SelectKeys(ColourContext *ctx) {
    ColourParams &p = ctx->params;
    ColourSelect &s = ctx->select;
    if (s.key3 == 0) {
        s.key3 = kDefaultKey3;
        p.tableSelect = kTableSelectInkSpace;
    }
    ctx->key7 = static_cast<int16_t>(static_cast<uint16_t>(p.tableSelect));
    if (p.tableSelect == kTableSelectInkSpace) ctx->key7 = kKey7InkSpace;
    if (p.mode == kModeComposite) {
        ctx->key7 = kKey7InkSpace;
    } else if (p.mode == kModePlain) {
        ctx->key7 = 0;
        p.tableSelect = 0;
    }
}

TkStatus DirectoryStage(ColourContext *ctx, ResourceBytes text, int32_t *nextId) {
    const int32_t found = DirectorySearch(ctx, text);
    *nextId = found;
    // Integer division drops the remainder, so 3512 gives group 3000. Group and next id are stored
    // before the result is tested, so a failed search writes them too.
    ctx->group = static_cast<uint32_t>(found / kGroupSize * kGroupSize);
    if (found == 0) return TK_ERR_RESOURCE;
    if (found < 0) return TK_ERR_ALLOC;
    return TK_OK;
}

bool InkLimitApplies(const ColourContext *ctx) {
    return ctx->tableCode >= kInkLimitCodeFirst && ctx->tableCode <= kInkLimitCodeLast &&
           ctx->select.limitSelect < kInkLimitSelectBelow && ctx->select.key3 == kInkLimitKey3;
}

TkStatus TableStage(ColourContext *ctx, ResourceBytes resource, int32_t *nextId) {
    TkStatus st = TableLoad(ctx, resource);
    if (st != TK_OK) return st;
    // TableInterpolate takes pixel positions from the context, so this layout must be in place
    // before the resampling and BlackTableBuild below call it.
    std::memcpy(ctx->sampleLayout, kBuildSampleLayout, sizeof ctx->sampleLayout);
    if (!IsFourInput(ctx)) {
        if (ctx->params.tableSelect == kTableSelectInkSpace) {
            st = InkSpaceCorrect(ctx);
            if (st != TK_OK) return st;
        }
        st = TableResample(ctx);
        if (st != TK_OK) return st;
    }
    // The limit works on entries already corrected and resampled, and BlackTableBuild interpolates
    // in the finished table; built any earlier, the black table would not match the entries.
    if (InkLimitApplies(ctx)) InkLimitTable(ctx);
    BlackTableBuild(ctx);
    st = CalibStart(ctx, nextId);
    if (st != TK_OK) return st;
    if (*nextId == kNoNextResource) return CalibRelease(ctx);
    return TK_OK;
}

TkStatus CalibrationStage(ColourContext *ctx, ResourceBytes resource, int32_t *nextId) {
    // Only a negotiation that is still asking for calibration resources
    // has a record to feed; any other call is out of place.
    if (ctx->calibration == nullptr) return TK_ERR_RESOURCE;
    const TkStatus st = CalibStep(ctx, resource, nextId);
    if (st != TK_OK) {
        CalibRelease(ctx);
        return st;
    }
    if (*nextId == kNoNextResource) {
        CalibApply(ctx);
        return CalibRelease(ctx);
    }
    return TK_OK;
}

}  // namespace

TkStatus ColourCreate(const ColourParams *params, const ColourSelect *select, uint32_t *outValue,
                      void **outHandle) {
    *outValue = 0;
    void *block = nullptr;
    TkStatus st = AllocLocked(sizeof(ColourContext), true, &block);
    if (st != TK_OK) return st;
    auto *ctx = static_cast<ColourContext *>(block);
    ctx->selfHandle = block;

    void *lutBlock = nullptr;
    st = AllocLocked(sizeof(LutRecord), true, &lutBlock);
    if (st != TK_OK) {
        ReleaseLocked(ctx->selfHandle);
        return st;
    }
    ctx->lut = static_cast<LutRecord *>(lutBlock);
    ctx->lutHandle = lutBlock;
    ctx->lut->selfHandle = lutBlock;

    // The copy is shallow: the option list behind params stays the caller's and is read again by
    // AdjustBuild in the table stage, so it has to live until then.
    ctx->params = *params;
    ctx->select = *select;
    SelectKeys(ctx);
    ctx->stage = kStageDirectory;
    *outHandle = ctx;
    return TK_OK;
}

TkStatus ColourSetResourceCall(ColourContext *ctx, ResourceBytes resource, int32_t *nextId) {
    const int32_t stage = ctx->stage;
    // The counter moves on before the stage runs, so the next call does not repeat a failed stage.
    // From 3 up each call is a calibration step, and the count stops at INT32_MAX instead of
    // overflowing.
    if (stage < INT32_MAX) ctx->stage = stage + 1;
    if (stage == kStageDirectory) return DirectoryStage(ctx, resource, nextId);
    if (stage == kStageTable) return TableStage(ctx, resource, nextId);
    return CalibrationStage(ctx, resource, nextId);
}

TkStatus ColourRelease(ColourContext *ctx) {
    // A record left by a negotiation the host abandoned goes first.
    TkStatus st = CalibRelease(ctx);
    if (st != TK_OK) return st;
    // The LutRecord holds the handles of the table and screening header, and the context holds the
    // LutRecord's, so blocks go from the innermost outwards. The first failed release ends the
    // sequence with its status.
    LutRecord *lut = ctx->lut;
    if (lut != nullptr) {
        st = ReleaseLocked(lut->tableHandle);
        lut->table = nullptr;
        if (st != TK_OK) return st;
        st = ReleaseLocked(lut->screenHeaderHandle);
        lut->screenHeader = nullptr;
        if (st != TK_OK) return st;
    }
    st = ReleaseLocked(ctx->greyValuesHandle);
    ctx->greyValues = nullptr;
    if (st != TK_OK) return st;
    st = ReleaseLocked(ctx->lutHandle);
    ctx->lut = nullptr;
    if (st != TK_OK) return st;
    return ReleaseLocked(ctx->selfHandle);
}

// If a tag is repeated, the first pair wins. The result is the pointer stored in the list, not a
// copy of the value, and a stored null looks the same as a missing tag.
const void *OptionLookup(const OptionList *list, int32_t tag) {
    if (list == nullptr || list->count <= 0) return nullptr;
    const OptionPair *pairs = list->pairs;
    for (int32_t i = 0; i < list->count; ++i) {
        if (pairs[i].tag == tag) return pairs[i].value;
    }
    return nullptr;
}

}  // namespace tk
