// A mode 3 context filled by hand, with small tables a test can shape.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/memblock.h"
#include "halftone/rows/row_frame.h"
#include "halftone/rows/two_bit_kernels.h"
#include "halftone/halftone_context.h"

namespace tk::rowtest {

// Levels of the default tables: input value v maps to level v (spread 1);
// these levels print one dot size whatever the error.
constexpr uint8_t kLargeLevel = 0;
constexpr uint8_t kMediumLevel = 1;
constexpr uint8_t kSmallLevel = 2;
constexpr uint8_t kEmptyLevel = 3;
// Threshold that no value reaches and one that every value passes.
constexpr int16_t kNeverThreshold = 30000;
constexpr int16_t kAlwaysThreshold = -30000;

class RowContext {
public:
    explicit RowContext(uint32_t maxPixels, uint32_t xResolution = 720, uint32_t yResolution = 720,
                        int32_t xExpand = 0, uint32_t replicate = 1) {
        ctx.version = 1;
        ctx.mode = 3;
        ctx.dotBits = 2;
        ctx.xResolution = xResolution;
        ctx.yResolution = yResolution;
        ctx.xExpand = xExpand;
        ctx.replicate = replicate;
        ctx.maxPixels = maxPixels;
        ctx.screenTuning[0] = 15;
        ctx.screenTuning[1] = 3;
        ctx.screenTuning[2] = 1;
        ctx.seriesComplete = 1;
        const uint32_t rowBytes = 4 * (maxPixels + 2 * kErrorRowMarginCells);
        for (int k = 0; k < kDotSizes; ++k) Alloc(kBlockErrorRows + k, rowBytes);
        Alloc(kBlockScreenTables, 2048 + 4096);
        auto *base = static_cast<uint8_t *>(ctx.blocks[kBlockScreenTables].data);
        MemBlockView(ctx.blocks[kBlockThresholds], base + 512, nullptr, 512);
        MemBlockView(ctx.blocks[kBlockLevelMap], base + 1536, nullptr, 512);
        MemBlockView(ctx.blocks[kBlockDotTables], base + 2048, nullptr, 4096);
        if (replicate != 1) Alloc(kBlockReplicate0, maxPixels);
        SetSpread(1);
        SetMatrix(1, 1, {0});
        for (int d = 0; d < 256; ++d) SetThreshold(d, 128);
        SetSplit(kLargeLevel, 0, 0, 255);
        SetSplit(kMediumLevel, 0, 255, 0);
        SetSplit(kSmallLevel, 255, 0, 0);
        // Amounts of 255 always set their dot; amounts of 0 never do.
        SetThreshold(0, kNeverThreshold);
    }
    ~RowContext() {
        for (MemBlock &b : ctx.blocks) {
            if (b.handle != nullptr) ReleaseLocked(b.handle);
        }
    }
    RowContext(const RowContext &) = delete;
    RowContext &operator=(const RowContext &) = delete;

    // Padded tone table with spread n around the identity table t[v] = v.
    void SetSpread(uint16_t n) {
        std::array<uint8_t, 256> t{};
        for (int v = 0; v < 256; ++v) t[v] = static_cast<uint8_t>(v);
        SetTone(n, t);
    }
    void SetTone(uint16_t n, const std::array<uint8_t, 256> &t) {
        if (ctx.blocks[kBlockTable0].handle != nullptr) ReleaseLocked(ctx.blocks[kBlockTable0].handle);
        Alloc(kBlockTable0, 2 * (n + 256u) + 4);
        uint16_t *p = Tone();
        p[0] = n;
        const int h = n / 2;
        for (int i = 1; i <= h; ++i) p[i] = t[0];
        for (int j = 0; j < 256; ++j) p[h + 1 + j] = t[j];
        for (int i = h + 257; i <= n + 255; ++i) p[i] = t[255];
        Bind();
    }
    void SetMatrix(uint32_t width, uint32_t height, const std::vector<uint16_t> &values) {
        if (ctx.blocks[kBlockMatrix].handle != nullptr) ReleaseLocked(ctx.blocks[kBlockMatrix].handle);
        Alloc(kBlockMatrix, static_cast<uint32_t>(2 * values.size() + 4));
        std::memcpy(ctx.blocks[kBlockMatrix].data, values.data(), 2 * values.size());
        ctx.matrixWidth = width;
        ctx.matrixHeight = height;
        ctx.matrixCells = width * height;
        Bind();
    }
    void SetSplit(uint32_t level, uint16_t small, uint16_t medium, uint16_t large) {
        uint16_t *e = static_cast<uint16_t *>(ctx.blocks[kBlockDotTables].data) + 4 * level;
        e[0] = small;
        e[1] = medium;
        e[2] = large;
        e[3] = static_cast<uint16_t>(small + medium + large);
    }
    void SetThreshold(uint32_t amount, int16_t value) {
        static_cast<int16_t *>(ctx.blocks[kBlockThresholds].data)[amount] = value;
    }
    uint16_t *Tone() { return static_cast<uint16_t *>(ctx.blocks[kBlockTable0].data); }
    // Entry of column 0 of the error row of a dot size.
    int32_t *Row(int size) { return ctx.screen.errorRow[size]; }
    // The whole error row of a size, margins included.
    std::vector<int32_t> RowCopy(int size) {
        const int32_t *first = Row(size) - kErrorRowMarginCells;
        return std::vector<int32_t>(first, first + ctx.maxPixels + 2 * kErrorRowMarginCells);
    }
    uint8_t *Replication() { return static_cast<uint8_t *>(ctx.blocks[kBlockReplicate0].data); }

    // Screens one row with `kernel`; the output starts as `output`.
    TkStatus Screen(RowKernel kernel, const std::vector<uint8_t> &input, std::vector<uint8_t> &output,
                    uint32_t pixelCount, uint32_t firstColumn = 0, uint32_t rowIndex = 0,
                    uint32_t dotOffset = 0) {
        return kernel(&ctx, input.data(), output.data(), 0, dotOffset, pixelCount, firstColumn, 1,
                      rowIndex, 0, 0);
    }

    HalftoneContext ctx{};

private:
    // What the context's creation and the end of its series store.
    void Bind() {
        ctx.resolution = ClassifyResolution(ctx.xResolution, ctx.yResolution);
        BindScreenState(ctx);
    }
    void Alloc(int block, uint32_t size) { ASSERT_EQ(MemBlockAlloc(ctx.blocks[block], size, true), TK_OK); }
};

// Dot code of dot i of a packed two-bit row.
inline int DotCode(const std::vector<uint8_t> &row, uint32_t i) {
    return (row[i / 4] >> (6 - 2 * (i % 4))) & 3;
}

}  // namespace tk::rowtest
