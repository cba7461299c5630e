// A mode-8 context filled by hand: the tables the kernels read, in blocks
// obtained from the memory-block layer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/memblock.h"
#include "halftone/halftone_context.h"

namespace tktest {

// Builds a mode-8 HalftoneContext by hand, so that kernels can run without the public creation
// calls. The constructor allocates the blocks, fills them with neutral tables and binds the
// context through SetMatrix; tests then overwrite single entries through the accessors. Changes to
// the matrix, the table count or the resolution need a new Bind, which SetMatrix and UseTwoTables
// run themselves. The destructor gives the blocks back.
constexpr uint32_t kFixturePixels = 64;
// Spare cells on each side of an error row, for error spread past the first or last column. A
// 64-pixel row therefore has 124 cells.
constexpr uint32_t kMargin = 30;
constexpr uint32_t kGrid = 32;

// Owns the blocks that ctx points into. A copy would release the same handles a second time, so
// copying is deleted.
class OneBitContext {
public:
    // colourMode 0: tone curve and one error row; 4: two 32-point tables,
    // seven error rows and the row of ones.
    explicit OneBitContext(uint32_t colourMode, uint32_t maxPixels = kFixturePixels) {
        ctx.version = 1;
        ctx.colourMode = colourMode;
        ctx.pixelFormat = colourMode == 0 ? 0 : 1;
        ctx.xResolution = 720;
        ctx.yResolution = 720;
        ctx.dotBits = 1;
        ctx.maxPixels = maxPixels;
        ctx.mode = 8;
        ctx.replicate = 1;
        ctx.lutCount = 1;
        const uint32_t errorRows = colourMode == 0 ? 1 : 7;
        for (uint32_t k = 0; k < errorRows; ++k)
            Alloc(tk::kBlockErrorRows + int(k), 4 * (maxPixels + 2 * kMargin), true);
        // One block holds three tables at byte offsets: dot values from 0, thresholds from 512 and
        // the level map from 1536. It must exist before the two views into it are made.
        Alloc(tk::kBlockScreenTables, 2048, true);
        View(tk::kBlockThresholds, 512, 512);
        View(tk::kBlockLevelMap, 1536, 512);
        if (colourMode == 0) {
            // The tone curve starts as the identity, so an input byte is its own level until a
            // test changes Tone().
            Alloc(tk::kBlockTable0, 512, false);
            for (int v = 0; v < 256; ++v) Tone()[v] = int16_t(v);
        } else {
            const uint32_t tableBytes = kGrid * kGrid * kGrid * 8;
            Alloc(tk::kBlockTable0, tableBytes, true);
            Alloc(tk::kBlockTable1, tableBytes, true);
            Alloc(tk::kBlockOnesRow, maxPixels, false);
            std::memset(ctx.blocks[tk::kBlockOnesRow].data, 1, maxPixels);
            ctx.onesRow = static_cast<uint8_t *>(ctx.blocks[tk::kBlockOnesRow].data);
            // Both entries read table 0 until UseTwoTables points the second at table 1.
            ctx.lut[0].table = Table(0);
            ctx.lut[1].table = Table(0);
            ctx.lut[0].channels = ctx.lut[1].channels = 8;
            // Every level on its own grid point, levels 248 and up on the last.
            for (int v = 0; v < 256; ++v) SetLevel(uint8_t(v), uint8_t(v < 248 ? v / 8 : 31), 255);
        }
        for (int k = 0; k < 256; ++k) {
            Thresholds()[k] = 128;
            DotValue()[k] = 255;
        }
        // Even cells of 64 mean a dither offset of +20, so with thresholds of 128 a pixel without
        // stored error prints from 148 up. This has to follow the table allocations because it
        // ends in Bind.
        SetMatrix(8, 1, std::vector<uint16_t>(8, 64));
        ctx.screenTuning[0] = 200;
        ctx.screenTuning[1] = 150;
        ctx.screenTuning[2] = 100;
        ctx.screenTuning[3] = 50;
    }
    ~OneBitContext() {
        for (tk::MemBlock &b : ctx.blocks) {
            // Blocks never allocated have a null handle from ctx{}. Views own no memory; their
            // bytes go with the screen-table block.
            if (b.handle != nullptr) {
                EXPECT_EQ(tk::ReleaseLocked(b.handle), 0u);
            }
        }
    }
    OneBitContext(const OneBitContext &) = delete;
    OneBitContext &operator=(const OneBitContext &) = delete;

    // values must hold at least width * height entries, as that many are copied.
    void SetMatrix(uint32_t width, uint32_t height, const std::vector<uint16_t> &values) {
        tk::MemBlock &b = ctx.blocks[tk::kBlockMatrix];
        if (b.handle != nullptr) {
            EXPECT_EQ(tk::ReleaseLocked(b.handle), 0u);
        }
        b = {};
        // The size is rounded up to whole 4-byte words: a 1 x 3 matrix needs 6 bytes and gets 8.
        Alloc(tk::kBlockMatrix, ((2 * width * height + 3) / 4) * 4, false);
        std::memcpy(b.data, values.data(), 2 * width * height);
        ctx.matrixWidth = width;
        ctx.matrixHeight = height;
        ctx.matrixCells = width * height;
        // The block has been replaced, so anything bound to the old one has to be set again.
        Bind();
    }
    // A one-row matrix whose first values are given and the rest 64.
    void SetMatrixRow(const std::vector<uint16_t> &first, uint32_t width = 32) {
        // first may not be longer than width, or the loop below would write past the row.
        std::vector<uint16_t> row(width, 64);
        for (size_t i = 0; i < first.size(); ++i) row[i] = first[i];
        SetMatrix(width, 1, row);
    }
    void SetTuning(uint32_t t1, uint32_t t2, uint32_t t3, uint32_t t4) {
        ctx.screenTuning[0] = t1;
        ctx.screenTuning[1] = t2;
        ctx.screenTuning[2] = t3;
        ctx.screenTuning[3] = t4;
    }
    void SetAllThresholds(int16_t t) {
        for (int k = 0; k < 256; ++k) Thresholds()[k] = t;
    }
    void SetLevel(uint8_t level, uint8_t gridIndex, uint8_t weight) {
        // Two bytes per level, grid index then weight: the default for level 100 puts 12 and 255
        // at bytes 200 and 201.
        LevelMap()[2 * level] = gridIndex;
        LevelMap()[2 * level + 1] = weight;
    }
    // Entry (i2, i1, i0) of colour table t.
    uint8_t *Entry(int t, uint32_t i2, uint32_t i1, uint32_t i0) {
        // Eight bytes per grid point with i0 running fastest: entry (1, 2, 3) is point 1091, at
        // byte 8728.
        return Table(t) + 8 * ((i2 * kGrid + i1) * kGrid + i0);
    }
    // Needs a context with a non-zero colourMode, since the monochrome one allocates no table 1.
    void UseTwoTables() {
        ctx.lutCount = 2;
        ctx.lut[1].table = Table(1);
        Bind();
    }

    // Shares its block with Table(0); colourMode decides which of the two readings holds.
    int16_t *Tone() { return static_cast<int16_t *>(ctx.blocks[tk::kBlockTable0].data); }
    int16_t *Thresholds() { return static_cast<int16_t *>(ctx.blocks[tk::kBlockThresholds].data); }
    uint16_t *DotValue() { return static_cast<uint16_t *>(ctx.blocks[tk::kBlockScreenTables].data); }
    uint8_t *LevelMap() { return static_cast<uint8_t *>(ctx.blocks[tk::kBlockLevelMap].data); }
    uint8_t *Table(int t) { return static_cast<uint8_t *>(ctx.blocks[tk::kBlockTable0 + t].data); }
    // Cell of column c (which may lie in the margins) of error row k.
    int32_t &Error(uint32_t k, int32_t c) {
        // Valid for c from -30 to maxPixels + 29.
        return static_cast<int32_t *>(ctx.blocks[tk::kBlockErrorRows + int(k)].data)[int32_t(kMargin) + c];
    }
    // Returns a copy with both margins, so comparing two rows also catches error spread outside
    // the pixels.
    std::vector<int32_t> ErrorRow(uint32_t k) {
        const auto *p = static_cast<const int32_t *>(ctx.blocks[tk::kBlockErrorRows + int(k)].data);
        return std::vector<int32_t>(p, p + ctx.maxPixels + 2 * kMargin);
    }

    tk::HalftoneContext ctx{};

private:
    // What the context's creation and the end of its series store.
    void Bind() {
        // Uses the resolution as it stands now; a test that changes it afterwards has to bind
        // again.
        ctx.resolution = tk::ClassifyResolution(ctx.xResolution, ctx.yResolution);
        tk::BindScreenState(ctx);
    }
    // A void helper because ASSERT_ macros return from the function they stand in and cannot be
    // used in a constructor.
    void Alloc(int block, uint32_t size, bool zero) {
        ASSERT_EQ(tk::MemBlockAlloc(ctx.blocks[block], size, zero), 0u);
    }
    void View(int block, uint32_t offset, uint32_t size) {
        tk::MemBlockView(ctx.blocks[block],
                         static_cast<uint8_t *>(ctx.blocks[tk::kBlockScreenTables].data) + offset,
                         nullptr, size);
    }
};

}  // namespace tktest
