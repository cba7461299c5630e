// The typed view of a context's working blocks.
#include "halftone/screen_state.h"

#include <algorithm>
#include <bit>
#include <cassert>

#include "halftone/halftone_context.h"

namespace tk {
namespace {

// `count` elements of type T at byte `offset` of a block, bounded by the
// block's size; empty for a block that does not exist.
template <typename T>
std::span<T> BlockSpan(const MemBlock &block, uint32_t offset = 0, size_t count = SIZE_MAX) {
    // An offset past the end yields an empty span, and this test also keeps the unsigned
    // subtraction below from wrapping.
    if (block.data == nullptr || block.size < offset) return {};
    // The default count, SIZE_MAX, takes everything after the offset. A short block gives a
    // shorter span, and a trailing partial element is dropped by the division.
    count = std::min<size_t>(count, (block.size - offset) / sizeof(T));
    return {reinterpret_cast<T *>(static_cast<uint8_t *>(block.data) + offset), count};
}

// Binds rows up to the first missing block, so a row after a gap stays unbound. Each stored
// pointer is moved past the left margin, which lets a kernel index columns from
// -kErrorRowMarginCells without an adjustment.
void BindErrorRows(HalftoneContext &ctx, ScreenState &s) {
    s.errorRowCount = 0;
    // Measured on the first row only and including both margins: a block of 4240 bytes gives 1060
    // cells, which is 1000 columns and 60 margin cells.
    s.errorRowCells = ctx.blocks[kBlockErrorRows].size / sizeof(int32_t);
    for (int k = 0; k < kMaxErrorRows; ++k) {
        const MemBlock &row = ctx.blocks[kBlockErrorRows + k];
        if (row.data == nullptr) break;
        s.errorRow[k] = static_cast<int32_t *>(row.data) + kErrorRowMarginCells;
        s.errorRowCount = static_cast<uint32_t>(k + 1);
    }
}

}  // namespace

void BindScreenState(HalftoneContext &ctx) {
    ScreenState &s = ctx.screen;
    // Clearing first leaves the tables that this mode does not build empty or null, instead of
    // pointing at what an earlier binding set.
    s = ScreenState{};
    const MemBlock *blocks = ctx.blocks;

    s.matrix = BlockSpan<const uint16_t>(blocks[kBlockMatrix]);
    s.matrixWidth = ctx.matrixWidth;
    s.matrixHeight = ctx.matrixHeight;
    // False for a width such as 24, where masking with width - 1 is not the column modulo the
    // width.
    s.matrixWidthPowerOfTwo = std::has_single_bit(ctx.matrixWidth);

    s.dotValues = BlockSpan<const uint16_t>(blocks[kBlockScreenTables], kDotValuesOffset, kLevels);
    s.thresholds = BlockSpan<const int16_t>(blocks[kBlockThresholds], 0, kLevels);
    s.levelMap = BlockSpan<const uint8_t>(blocks[kBlockLevelMap], 0, 2 * kLevels);

    // Block 1 holds unsigned words in the two-bit modes and signed ones for the tone curve, so the
    // mode must decide which view is made.
    switch (ctx.mode) {
        case kModeTwoBit3:
        case kModeTwoBit6:
            // No count is given because the length depends on the spread in entry 0.
            s.paddedTone = BlockSpan<const uint16_t>(blocks[kBlockTable0]);
            s.dotSplit = BlockSpan<const uint16_t>(blocks[kBlockDotTables], 0, kDotSplitEntries * kDotEntryWords);
            break;
        case kModeBand:
            s.cumulativeDots = BlockSpan<const int16_t>(blocks[kBlockDotTables], 0, kBandDotEntries * kDotEntryWords);
            // The direct table starts one unit in: 512 entries of 4 two-byte words are 4096 bytes.
            s.directDots = BlockSpan<const int16_t>(blocks[kBlockDotTables], kBandDotTableBytes,
                                                    kBandDotEntries * kDotEntryWords);
            s.colourTable[0] = ctx.lut[0].table;
            s.colourTable[1] = ctx.lut[1].table;
            break;
        case kModeOneBit:
            if (ctx.colourMode == 0) {
                s.toneCurve = BlockSpan<const int16_t>(blocks[kBlockTable0], 0, kLevels);
            } else {
                s.colourTable[0] = ctx.lut[0].table;
                s.colourTable[1] = ctx.lut[1].table;
            }
            break;
        default: break;
    }

    BindErrorRows(ctx, s);

    s.replicate[0] = BlockSpan<uint8_t>(blocks[kBlockReplicate0]);
    s.replicate[1] = BlockSpan<uint8_t>(blocks[kBlockReplicate1]);
    s.selectorReplicate[0] = BlockSpan<uint8_t>(blocks[kBlockSelectorReplicate0]);
    s.selectorReplicate[1] = BlockSpan<uint8_t>(blocks[kBlockSelectorReplicate1]);
    s.onesRow = ctx.onesRow;
    s.whiteRow = ctx.whiteRow;
    if (ctx.scratchOut != nullptr) s.scratchOut = {ctx.scratchOut, blocks[kBlockScratchOut].size};

    // Uses the stored variant, so one chosen before the series completed takes effect here.
    s.kernels = ChooseKernels(ctx.resolution, ctx.kernelVariant);
}

#ifdef NDEBUG
void CheckKernelContract(const HalftoneContext &) {}
#else
namespace {

void CheckTwoBitTables(const ScreenState &s) {
    assert(!s.paddedTone.empty());
    const uint32_t spread = s.paddedTone[0];
    // The spread is bounded before it sizes the table: a spread of 128 needs 1 + 128 + 256 = 385
    // entries.
    assert(spread >= 1 && spread <= kMaxToneSpread);
    assert(s.paddedTone.size() >= 1 + spread + 256);
    for (uint32_t i = 1; i <= spread + 256; ++i) assert(s.paddedTone[i] < kLevels);
    assert(s.dotSplit.size() >= kDotSplitEntries * kDotEntryWords);
    for (uint32_t level = 0; level < kDotSplitEntries; ++level)
        for (uint32_t size = 0; size < 3; ++size) assert(s.dotSplit[kDotEntryWords * level + size] < kLevels);
}

void CheckColourGrid(const HalftoneContext &ctx) {
    const ScreenState &s = ctx.screen;
    for (int t = 0; t < 2; ++t) {
        assert(s.colourTable[t] != nullptr);
        assert(ctx.lut[t].gridCount[0] == kOneBitGridPoints);
    }
    assert(s.levelMap.size() == 2 * kLevels);
    for (uint32_t level = 0; level < kLevels; ++level) {
        const uint32_t lower = s.levelMap[2 * level];
        const bool full = s.levelMap[2 * level + 1] == kFullLevelWeight;
        // Without full weight the next grid point is needed too: lower point 31 passes with weight
        // 255, but fails with 254 because it would reach 32.
        assert(lower + (full ? 0 : 1) <= kOneBitGridPoints - 1);
    }
}

}  // namespace

void CheckKernelContract(const HalftoneContext &ctx) {
    const ScreenState &s = ctx.screen;
    assert(s.matrixWidth >= 1 && s.matrixWidth <= kMaxMatrixWidth);
    assert(s.matrix.size() >= size_t{s.matrixWidth} * s.matrixHeight);
    // BlockSpan caps this view at kLevels, so equality means that the block holds at least that
    // many.
    assert(s.thresholds.size() == kLevels);
    assert(s.errorRowCount >= 1);
    // Every bound row is measured, since errorRowCells describes the first alone; the 64-bit sum
    // cannot wrap for a large maxPixels.
    for (int k = 0; k < int(s.errorRowCount); ++k)
        assert(ctx.blocks[kBlockErrorRows + k].size >=
               (uint64_t{ctx.maxPixels} + 2 * kErrorRowMarginCells) * sizeof(int32_t));
    if (ctx.mode == kModeTwoBit3 || ctx.mode == kModeTwoBit6) CheckTwoBitTables(s);
    if (ctx.mode == kModeOneBit && ctx.colourMode != 0) CheckColourGrid(ctx);
}
#endif

// The variant is stored in either case. On a complete series only the kernels are replaced, and
// the bound tables stay as they are.
void ChooseKernelVariant(HalftoneContext &ctx, KernelVariant variant) {
    ctx.kernelVariant = variant;
    if (ctx.seriesComplete) ctx.screen.kernels = ChooseKernels(ctx.resolution, variant);
}

}  // namespace tk
