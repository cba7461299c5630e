// Resource formats shared by the series: identifier list, dither matrix,
// screening header and screening data block header.
#include <cstdint>

#include "frame/arith.h"
#include "halftone/setup/screen_tables.h"
#include "tintkern/formats.h"

namespace tk {
namespace {

// Turns the resources of a series into context state: the identifier list goes to resourceIds, the
// screening kind to lutKind and the dither matrix to a block of its own. ParseResourceIds has to
// succeed before PickMatrixId, which indexes the stored list by a position taken from the
// resolution class. ReadScreeningBlockHeader leaves the context alone and reports only a verdict
// and a count.
constexpr uint8_t kScreeningMagic[4] = {TK_FMT_SCREENING_MAGIC & 0xFF, (TK_FMT_SCREENING_MAGIC >> 8) & 0xFF,
                                        (TK_FMT_SCREENING_MAGIC >> 16) & 0xFF, TK_FMT_SCREENING_MAGIC >> 24};
constexpr uint8_t kHeaderLead[4] = {TK_FMT_HEADER_LEAD, 0x00, 0x00, 0x00};
constexpr uint8_t kKind1Mark[2] = {TK_FMT_HEADER_KIND1_MARK0, TK_FMT_HEADER_KIND1_MARK1};
constexpr uint32_t kMatrixValuesOffset = TK_FMT_MATRIX_VALUES;

bool BytesEqual(const uint8_t *p, const uint8_t *expected, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        if (p[i] != expected[i]) return false;
    }
    return true;
}

// A side byte of 255 means 256, so a side of 255 cannot be expressed; 0 passes through and
// LoadDitherMatrix refuses it.
uint32_t MatrixSide(uint8_t code) { return code == 255 ? 256u : code; }

constexpr ResolutionRow<int> kMatrixPositions[] = {
    {kPair1440x720, 3}, {kAtLeastQuadWide, 3}, {kDoubleWide, 2}, {kWider, 2}, {kHalfWide, 4}, {kAnyPair, 1},
};

}  // namespace

TkStatus ParseResourceIds(HalftoneContext *ctx, ResourceBytes list) {
    uint32_t k = 0;
    for (;; ++k) {
        // At most 14 identifiers may precede the end mark: k = 14 may still hold the mark, k = 15
        // fails. Identifiers read before a failure stay stored.
        if (k == kMaxResourceIds + 1 || !list.Has(2 * k, 2)) return TK_ERR_RESOURCE;
        const uint16_t id = LoadU16(list.data + 2 * k);
        if (id == kIdListEnd) break;
        ctx->resourceIds[k] = id;
    }
    // After two identifiers and the mark, slots 2 to 15 all take the end mark, so a position past
    // the end of a short list reads as absent.
    for (; k < 16; ++k) ctx->resourceIds[k] = kIdListEnd;
    return TK_OK;
}

int PickMatrixPosition(ResolutionClass resolution) {
    return ChooseByResolution(resolution, kMatrixPositions);
}

TkStatus PickMatrixId(const HalftoneContext *ctx, int32_t *nextId) {
    const int position = PickMatrixPosition(ctx->resolution);
    *nextId = static_cast<int16_t>(ctx->resourceIds[position]);
    // The sign extension turns a stored 65535 into -1, the value refused here; *nextId is written
    // even then.
    return *nextId == -1 ? TK_ERR_RESOURCE : TK_OK;
}

TkStatus ScreeningHeaderKind(HalftoneContext *ctx) {
    const uint8_t *header = ctx->lut[0].screenHeader;
    if (header == nullptr) {
        ctx->lutKind = 0;
    } else if (BytesEqual(header, kHeaderLead, 4) &&
               BytesEqual(header + TK_FMT_HEADER_KIND1_MARK, kKind1Mark, 2)) {
        // The kind 1 mark is tested first, so a header that carries both marks counts as kind 1.
        // An unknown header leaves lutKind as it was.
        ctx->lutKind = 1;
    } else if (BytesEqual(header, kHeaderLead, 4) &&
               BytesEqual(header + TK_FMT_HEADER_MAGIC, kScreeningMagic, 4)) {
        ctx->lutKind = 2;
    } else {
        return TK_ERR_RESOURCE;
    }
    return TK_OK;
}

bool ReadScreeningBlockHeader(ResourceBytes block, int32_t *count) {
    constexpr int16_t kBlockFormat = TK_FMT_BLOCK_FORMAT_TRIPLES;
    if (!block.Has(0, kScreeningEntriesOffset)) return false;
    const uint8_t *data = block.data;
    const uint32_t totalSize = LoadU32(data + TK_FMT_BLOCK_SIZE);
    const int32_t entries = LoadI16(data + TK_FMT_BLOCK_COUNT);
    *count = entries;
    if (!BytesEqual(data + TK_FMT_BLOCK_MAGIC, kScreeningMagic, 4)) return false;
    if (LoadU32(data + TK_FMT_BLOCK_ZERO) != 0) return false;
    if (LoadI16(data + TK_FMT_BLOCK_FORMAT) != kBlockFormat) return false;
    // For 100 entries the claimed size must be at least 3 * 114 = 342 bytes; the 64-bit sum cannot
    // overflow.
    if (static_cast<int64_t>(totalSize) < 3 * (static_cast<int64_t>(entries) + 14)) return false;
    // The resource holds the bytes its total size claims, and the N triples.
    const uint64_t entryBytes = kScreeningEntryBytes * static_cast<uint64_t>(entries > 0 ? entries : 0);
    return block.Has(0, totalSize) && block.Has(kScreeningEntriesOffset, entryBytes);
}

TkStatus LoadDitherMatrix(HalftoneContext *ctx, ResourceBytes matrixResource) {
    if (!matrixResource.Has(0, kMatrixValuesOffset)) return TK_ERR_RESOURCE;
    const uint8_t *data = matrixResource.data;
    const uint32_t width = MatrixSide(data[0]);
    const uint32_t height = MatrixSide(data[1]);
    // A side of 0 leaves the kernels nothing to index (they take the row
    // modulo the height and mask the column with width - 1).
    if (width == 0 || height == 0) return TK_ERR_RESOURCE;
    // At most 256 * 256 = 65536 cells, so the 32-bit product cannot wrap.
    const uint32_t cells = width * height;
    if (!matrixResource.Has(kMatrixValuesOffset, 2 * static_cast<uint64_t>(cells))) return TK_ERR_RESOURCE;
    ctx->matrixWidth = width;
    ctx->matrixHeight = height;
    ctx->matrixCells = cells;
    // The size is rounded up to whole 4-byte units: a 3 x 3 matrix needs 18 bytes and gets 20.
    const TkStatus st = AllocContextBlock(ctx, kBlockMatrix, (2 * cells + 3) / 4 * 4, false);
    if (st != TK_OK) return st;
    uint16_t *matrix = BlockData<uint16_t>(ctx, kBlockMatrix);
    for (uint32_t i = 0; i < cells; ++i) matrix[i] = LoadU16(data + kMatrixValuesOffset + 2 * i);
    return TK_OK;
}

}  // namespace tk
