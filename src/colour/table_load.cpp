// Loading the colour table resource into the LutRecord and the context.
#include <algorithm>
#include <cstring>

#include "colour/table.h"
#include "frame/arith.h"
#include "frame/memblock.h"
#include "frame/resource.h"

namespace tk {
namespace {

constexpr uint8_t kKindReadAsOne = 2;
constexpr uint32_t kAuxACount = 4;
constexpr uint32_t kAuxBCount = 3;
// The fixed fields through the channel count (at 0x4B, or 0x4C for a
// four-input table).
constexpr uint32_t kThreeInputHeaderBytes = kGridCountOffset + 4;
constexpr uint32_t kFourInputHeaderBytes = kGridCountOffset + 5;

// The shape of a table resource: where its parts lie and how large they are.
struct TableShape {
    uint32_t grid[4];         // N1..N4
    uint32_t channels;
    uint32_t axesOffset;      // first axis position
    uint32_t axisArrays;      // 3, or 4 for a four-input table
    uint32_t dataOffset;      // D
    uint64_t dataBytes;       // T
    uint64_t end;             // end of the table parts: data, grey line, grey values, grey curve
};

TableShape ShapeRead(const uint8_t *res, uint8_t tableType) {
    const bool fourInput = tableType == kTableTypeFourInput;
    TableShape s{};
    const uint8_t *n = res + kGridCountOffset;
    s.grid[0] = n[0];
    s.grid[1] = n[1];
    s.grid[2] = n[2];
    s.grid[3] = fourInput ? n[3] : 1;
    const uint32_t channelsOffset = kGridCountOffset + (fourInput ? 4 : 3);
    s.channels = res[channelsOffset];
    s.axesOffset = channelsOffset + 1;
    s.axisArrays = fourInput ? 4 : 3;
    // The data is located from N1 (and N4) alone.
    s.dataOffset = s.axesOffset + 3 * s.grid[0] + (fourInput ? s.grid[3] : 0);
    s.dataBytes = static_cast<uint64_t>(s.grid[0]) * s.grid[1] * s.grid[2] * s.grid[3] * s.channels;
    s.end = s.dataOffset + s.dataBytes;
    if (!fourInput) {
        s.end += s.grid[0];
        if (tableType == kTableTypeGreyValues || tableType == kTableTypeGreyCurve) {
            s.end += static_cast<uint64_t>(s.grid[0]) * s.channels;
        }
        if (tableType == kTableTypeGreyCurve) s.end += kGreyCurveBytes;
    }
    return s;
}

// A table the interpolation and the edits can work on without leaving the
// grid, the entries or dividing by zero: a cube of 2 to 64 points whose
// positions rise strictly from 0 to 255, at least one channel, the black
// channel inside the entry, and a resource that holds every part.
bool ShapeValid(ResourceBytes res, const TableShape &s, uint8_t kind, bool fourInput) {
    const uint32_t n = s.grid[0];
    if (n < kMinGridPoints || n > kMaxGridPoints) return false;
    if (s.grid[1] != n || s.grid[2] != n || (fourInput && s.grid[3] != n)) return false;
    if (s.channels == 0) return false;
    if (kind == 4 && s.channels <= kKindFourBlackChannel) return false;
    if (s.dataBytes > UINT32_MAX) return false;
    if (!res.Has(0, s.end)) return false;
    // Every axis the record keeps: 1, 2 and the last array (axis 3, or the
    // array that axes 3 and 4 share).
    const uint8_t *axes = res.data + s.axesOffset;
    const uint32_t last = s.axisArrays - 1;
    return AxisWalkable(axes, n) && AxisWalkable(axes + n, n) && AxisWalkable(axes + last * n, n);
}

bool ScreenHeaderWithin(ResourceBytes res) {
    const uint32_t length = LoadU32(res.data + kHeaderLengthOffset);
    return length == 0 || res.Has(LoadU32(res.data + kHeaderOffsetOffset), length);
}

TkStatus ScreenHeaderCopy(LutRecord *lut, const uint8_t *res) {
    const uint32_t offset = LoadU32(res + kHeaderOffsetOffset);
    const uint32_t length = LoadU32(res + kHeaderLengthOffset);
    if (length == 0) {
        lut->screenHeaderHandle = nullptr;
        return TK_OK;
    }
    // The copy is never shorter than the part of a header the halftone half
    // reads; the bytes a short header lacks are zero.
    void *block = nullptr;
    const TkStatus st = AllocLocked(std::max(length, kScreenHeaderReadBytes), true, &block);
    if (st != TK_OK) return st;
    std::memcpy(block, res + offset, length);
    lut->screenHeader = static_cast<uint8_t *>(block);
    lut->screenHeaderHandle = block;
    return TK_OK;
}

void CoefficientsCopy(ColourContext *ctx, const uint8_t *res) {
    for (int i = 0; i < 4; ++i) ctx->primaryCut[i] = res[kPrimaryCutOffset + i];
    for (int i = 0; i < 3; ++i) {
        ctx->hueShift[i] = static_cast<int8_t>(res[kHueShiftOffset + i]);
        ctx->secondaryCut[i] = static_cast<int8_t>(res[kSecondaryCutOffset + i]);
    }
    ctx->saturationBoost = static_cast<int8_t>(res[kSaturationBoostOffset]);
}

void LimitsCopy(LutRecord *lut, const uint8_t *res) {
    lut->limitLight = LoadBeI16(res + kLimitLightOffset);
    lut->limitDark = LoadBeI16(res + kLimitDarkOffset);
    for (uint32_t i = 0; i < kAuxBCount; ++i) lut->auxB[i] = LoadBeI16(res + kAuxBOffset + 2 * i);
    for (uint32_t i = 0; i < kAuxACount; ++i) lut->auxA[i] = LoadBeI16(res + kAuxAOffset + 2 * i);
}

uint32_t CompositeGreyOf(const ColourContext *ctx) {
    uint32_t composite = 0;
    if (ctx->select.pixelLayout != 0) composite = ctx->params.greyStyle != kGreyStyleBlackOnly ? 1 : 0;
    if (ctx->params.mode == kModeComposite) composite = 1;
    return composite;
}

}  // namespace

TkStatus TableLoad(ColourContext *ctx, ResourceBytes resource) {
    if (!resource.Has(0, kThreeInputHeaderBytes)) return TK_ERR_RESOURCE;
    const uint8_t *res = resource.data;
    const bool fourInput = res[kTableTypeOffset] == kTableTypeFourInput;
    if (fourInput && !resource.Has(0, kFourInputHeaderBytes)) return TK_ERR_RESOURCE;
    uint8_t kind = res[kTableKindOffset];
    if (kind == kKindReadAsOne) kind = 1;
    const TableShape shape = ShapeRead(res, res[kTableTypeOffset]);
    if (!ShapeValid(resource, shape, kind, fourInput) || !ScreenHeaderWithin(resource)) {
        return TK_ERR_RESOURCE;
    }

    LutRecord *lut = ctx->lut;
    lut->resourceId = static_cast<uint32_t>(ctx->resourceId);
    lut->tableCode = ctx->tableCode;
    ctx->tableType = res[kTableTypeOffset];

    TkStatus st = ScreenHeaderCopy(lut, res);
    if (st != TK_OK) return st;

    lut->tableKind = kind;
    CoefficientsCopy(ctx, res);
    LimitsCopy(lut, res);

    const uint32_t n = shape.grid[0];
    for (int a = 0; a < 4; ++a) lut->gridCount[a] = shape.grid[a];
    lut->channels = shape.channels;
    ctx->blackChannel = static_cast<int16_t>(kind == 4 ? kKindFourBlackChannel : shape.channels - 1);

    const uint8_t *axes = res + shape.axesOffset;
    std::memcpy(lut->axis1, axes, n);
    std::memcpy(lut->axis2, axes + n, n);
    std::memcpy(lut->axis3, axes + 2 * n, n);
    if (fourInput) std::memcpy(lut->axis3, axes + 3 * n, n);

    lut->compositeGrey = CompositeGreyOf(ctx);

    const auto tableBytes = static_cast<uint32_t>(shape.dataBytes);
    void *table = nullptr;
    st = AllocLocked(tableBytes, true, &table);
    if (st != TK_OK) return st;
    lut->table = static_cast<uint8_t *>(table);
    lut->tableHandle = table;

    const uint32_t greyBytes = n * shape.channels;
    void *grey = nullptr;
    st = AllocLocked(greyBytes, true, &grey);
    if (st != TK_OK) return st;
    ctx->greyValues = static_cast<uint8_t *>(grey);
    ctx->greyValuesHandle = grey;

    const uint8_t *data = res + shape.dataOffset;
    std::memcpy(lut->table, data, tableBytes);

    const uint8_t *greyLine = data + tableBytes;
    if (fourInput) {
        BlackLineInvert(ctx);
    } else {
        GreyLineEdit(ctx, greyLine);
    }

    const bool inkSpace = ctx->params.tableSelect == kTableSelectInkSpace;
    const bool greyTypes =
        ctx->tableType == kTableTypeGreyValues || ctx->tableType == kTableTypeGreyCurve;
    if (inkSpace && lut->compositeGrey == 1 && greyTypes && ctx->params.mode == 0) {
        std::memcpy(ctx->greyValues, greyLine + n, greyBytes);
    }
    if (inkSpace && ctx->tableType == kTableTypeGreyCurve) {
        std::memcpy(ctx->greyCurve, greyLine + n + greyBytes, kGreyCurveBytes);
    }
    return TK_OK;
}

}  // namespace tk
