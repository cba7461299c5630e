// Operations shared by the resource series of every mode: the resource
// formats, the working blocks, the screening tables and the resampling of a
// colour table onto a new grid.
//
// Call counting: HalftoneSetResourceCall adds 1 to setResourceCalls before
// it hands the call to the series of the mode, so a series acts on the new
// value and never counts itself.  It also sets seriesComplete when the last
// call of a series succeeds after every earlier call succeeded; a series
// does not set it.
#pragma once

#include <cstdint>

#include "frame/grid_axis.h"
#include "halftone/dispatch.h"
#include "tintkern/formats.h"

namespace tk {

// ---- Working blocks -------------------------------------------------------

// Allocates block `index` of the context with `bytes` bytes.  A size that
// does not fit the 32-bit block layer fails as an allocation (257).
TkStatus AllocContextBlock(HalftoneContext *ctx, int index, uint64_t bytes, bool zeroFill);

// Makes block `index` a view of `bytes` bytes at `offset` into block `owner`.
void ViewContextBlock(HalftoneContext *ctx, int index, int owner, uint32_t offset, uint32_t bytes);

template <typename T>
T *BlockData(HalftoneContext *ctx, int index) {
    return static_cast<T *>(ctx->blocks[index].data);
}

// n zeroed error rows from block `first`: one shared allocation with views
// when n rows fit 65535 bytes, else one allocation per row.
TkStatus AllocErrorRows(HalftoneContext *ctx, int first, uint32_t count);

// ---- Resource formats -----------------------------------------------------

constexpr uint16_t kIdListEnd = TK_FMT_ID_LIST_END;
constexpr int kMaxResourceIds = 14;

// Identifier list into resourceIds; 768 when no end mark stands within the
// first 15 values or within the resource.
TkStatus ParseResourceIds(HalftoneContext *ctx, ResourceBytes list);

// Writes the dither matrix identifier for the resolution pair to *nextId
// (sign-extended); 768 when that identifier is the end mark.
TkStatus PickMatrixId(const HalftoneContext *ctx, int32_t *nextId);

// Position in resourceIds of the dither matrix for a resolution class.
int PickMatrixPosition(ResolutionClass resolution);

// Sets lutKind from the screening header of lut[0]; 768 for an unknown kind.
TkStatus ScreeningHeaderKind(HalftoneContext *ctx);

// Fields of a kind-2 screening header.
constexpr uint32_t kHeaderVariantOffset = TK_FMT_HEADER_VARIANT;
constexpr uint32_t kHeaderFirstIdOffset = TK_FMT_HEADER_FIRST_ID;
constexpr uint32_t kHeaderSecondIdOffset = TK_FMT_HEADER_SECOND_ID;

// Screening data block (the fourth resource of modes 3, 6 and 7): true when
// the header is valid and the resource holds the whole block with its N
// byte triples; *count receives the entry count N.
constexpr uint32_t kScreeningEntriesOffset = TK_FMT_BLOCK_ENTRIES;
constexpr uint32_t kScreeningEntryBytes = TK_FMT_BLOCK_ENTRY_BYTES;
bool ReadScreeningBlockHeader(ResourceBytes block, int32_t *count);

// Dither matrix resource into its block and matrixWidth/Height/Cells; 768
// for an empty side or a resource shorter than its values.
TkStatus LoadDitherMatrix(HalftoneContext *ctx, ResourceBytes matrix);

// ---- Screening tables -----------------------------------------------------

// The screening tables with dotValue, thresholds, levelMap and, when
// k >= 1, k dot tables (laid out as screen_state.h describes).
TkStatus AllocScreenTables(HalftoneContext *ctx, uint32_t k);

inline uint16_t *DotValues(HalftoneContext *ctx) { return BlockData<uint16_t>(ctx, kBlockScreenTables); }
inline int16_t *Thresholds(HalftoneContext *ctx) { return BlockData<int16_t>(ctx, kBlockThresholds); }
inline uint8_t *LevelMap(HalftoneContext *ctx) { return BlockData<uint8_t>(ctx, kBlockLevelMap); }

// A host's table the series may read as a cube of gridCount[0] points per
// axis, `entryBytes` or more bytes an entry: the table is present, the three
// grid counts are equal and at most 64, a fourth count (a four-input table)
// is 1 or equal to them, and the record's entries are wide enough.  Such a
// record's table holds at least N x N x N x channels bytes.
bool CubeTableReadable(const LutRecord &record, uint32_t entryBytes);

// levelMap from axis1 of lut[0]; 513 when that axis is not walkable.
TkStatus BuildLevelMap(HalftoneContext *ctx);

// screenTuning for L dot levels (1 in mode 8, 2 otherwise); 513 for a
// resolution pair without constants, 768 for an ink weight without them.
TkStatus ChooseScreenTuning(HalftoneContext *ctx, uint32_t levels);

void BuildDotValues(HalftoneContext *ctx, uint32_t levels);

// thresholds from dotValue.
void BuildThresholds(HalftoneContext *ctx);

// ---- Resampling a colour table --------------------------------------------

// Fractions of the source lookup and the tetrahedral weights are in 128ths.
constexpr int32_t kFractionOne = 128;

// For every level 0..255 the source segment and the fraction into it.
struct SourceLookup {
    uint8_t segment[256];
    uint8_t fraction[256];
};

// 513 when the first axis of the source is not walkable.
TkStatus BuildSourceLookup(const LutRecord &source, SourceLookup *lookup);

// The four source entries around the levels (x0, x1, x2) and their weights
// (adding up to 128), chosen by the order of the three fractions.
struct Tetrahedron {
    const uint8_t *corner[4];
    int32_t weight[4];
};
Tetrahedron LocateTetrahedron(const LutRecord &source, const SourceLookup &lookup, uint8_t x0,
                              uint8_t x1, uint8_t x2);

// Weighted sum of byte `b` of the four entries.
inline int32_t TetrahedronSum(const Tetrahedron &t, uint32_t b) {
    return t.corner[0][b] * t.weight[0] + t.corner[1][b] * t.weight[1] +
           t.corner[2][b] * t.weight[2] + t.corner[3][b] * t.weight[3];
}

// Maps one weighted sum to the byte stored in the new table.
using SumToByte = uint8_t (*)(int32_t sum);
// Finishing step applied to every new entry of `channels` bytes.
using EntryFinish = void (*)(uint8_t *entry, uint32_t channels);

// Rebuilds `record` on a grid of `count` points at `positions` (all three
// axes) into block `block`, with every byte mapped by toByte and every entry
// passed to finish (may be null).  513 when the record lacks its table, is
// not a readable cube or its grid cannot be walked, 768 for a count outside
// 1..64; the record takes the
// new grid and points to the block, its tableHandle set to null.
TkStatus ResampleColourTable(HalftoneContext *ctx, LutRecord &record, uint32_t count,
                             const uint8_t *positions, int block, SumToByte toByte,
                             EntryFinish finish);

}  // namespace tk
