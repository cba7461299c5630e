// Throughput of the one-bit kernels of mode 8 on a context filled by hand.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "frame/memblock.h"
#include "halftone/rows/colour_kernel.h"
#include "halftone/rows/mono_kernel.h"
#include "halftone/rows/row_frame.h"

namespace tk {
namespace {

// Times the one-bit kernels on single rows of 5760 pixels, for mono and for colour input.
// OneBitBenchContext fills a HalftoneContext with synthetic tables, and its colourMode decides
// which set of tables is built. MonoRows and BM_ColourKernel then call a kernel repeatedly with
// the same input and an advancing row number. The context lives through the whole loop, so state a
// kernel keeps there carries over from row to row.
constexpr uint32_t kRowPixels = 5760;
constexpr uint32_t kGrid = 32;

// A mode 8 context with tables shaped like the resource series builds them.
class OneBitBenchContext {
public:
    // Zero selects the mono set-up and any other colourMode the colour one. The choice must match
    // the kernel being timed, because the two branches fill kBlockTable0 with different layouts.
    OneBitBenchContext(uint32_t colourMode, uint32_t x, uint32_t y) {
        ctx.mode = 8;
        ctx.colourMode = colourMode;
        ctx.xResolution = x;
        ctx.yResolution = y;
        ctx.maxPixels = kRowPixels;
        ctx.replicate = 1;
        ctx.lutCount = 1;
        ctx.seriesComplete = 1;
        ctx.screenTuning[0] = colourMode == 0 ? 32 : 16;
        ctx.screenTuning[1] = colourMode == 0 ? 9 : 4;
        ctx.screenTuning[2] = colourMode == 0 ? 4 : 2;
        ctx.screenTuning[3] = colourMode == 0 ? 2 : 0;
        const int rows = colourMode == 0 ? 1 : 7;
        for (int k = 0; k < rows; ++k)
            MemBlockAlloc(ctx.blocks[kBlockErrorRows + k], 4 * (kRowPixels + 2 * kErrorRowMarginCells), true);
        ctx.matrixWidth = 64;
        ctx.matrixHeight = 64;
        // Must stay the product of width and height; the matrix block holds two bytes for each of
        // these 4096 cells.
        ctx.matrixCells = 64 * 64;
        MemBlockAlloc(ctx.blocks[kBlockMatrix], 2 * 64 * 64, false);
        auto *matrix = static_cast<uint16_t *>(ctx.blocks[kBlockMatrix].data);
        // The product wraps modulo 2^32 and its upper 16 bits become the cell, which scatters
        // neighbouring values: cell 1 gets 40503, cell 2 gets 15470.
        for (uint32_t i = 0; i < 64 * 64; ++i) matrix[i] = static_cast<uint16_t>((i * 2654435761u) >> 16);
        MemBlockAlloc(ctx.blocks[kBlockScreenTables], 2048, true);
        auto *base = static_cast<uint8_t *>(ctx.blocks[kBlockScreenTables].data);
        MemBlockView(ctx.blocks[kBlockThresholds], base + 512, nullptr, 512);
        MemBlockView(ctx.blocks[kBlockLevelMap], base + 1536, nullptr, 512);
        auto *dotValue = reinterpret_cast<uint16_t *>(base);
        auto *thresholds = reinterpret_cast<uint16_t *>(base + 512);
        auto *levelMap = base + 1536;
        for (uint32_t k = 0; k < 256; ++k) {
            dotValue[k] = 255;
            // The end values get the fixed threshold 128; between them it rises from 43 at k = 1
            // to 212 at k = 254.
            thresholds[k] = static_cast<uint16_t>(k == 0 || k == 255 ? 128 : (128 + 2 * k) / 3);
            // Levels sit 8 apart, except that the last interval runs from 240 to 255. The second
            // byte is the weight of the lower level: k = 100 gives level 12, weight 127, and k =
            // 250 gives level 30, weight 85. For k = 255 level 31 is stored with full weight.
            const uint32_t j = k < 248 ? k / 8 : 30;
            const uint32_t lower = 8 * j;
            const uint32_t upper = j == 30 ? 255 : lower + 8;
            levelMap[2 * k] = static_cast<uint8_t>(k == 255 ? 31 : j);
            levelMap[2 * k + 1] = static_cast<uint8_t>(k == 255 ? 255 : 255 * (upper - k) / (upper - lower));
        }
        if (colourMode == 0) {
            MemBlockAlloc(ctx.blocks[kBlockTable0], 512, false);
            auto *tone = static_cast<int16_t *>(ctx.blocks[kBlockTable0].data);
            // An inverting tone curve: 0 maps to 255 and 255 to 0.
            for (int v = 0; v < 256; ++v) tone[v] = static_cast<int16_t>(255 - v);
        } else {
            MemBlockAlloc(ctx.blocks[kBlockTable0], kGrid * kGrid * kGrid * kColourEntryBytes, false);
            auto *table = static_cast<uint8_t *>(ctx.blocks[kBlockTable0].data);
            for (uint32_t i = 0; i < kGrid * kGrid * kGrid * kColourEntryBytes; ++i)
                table[i] = static_cast<uint8_t>((i * 37 + (i >> 3) * 11) % 200);
            ctx.lut[0].table = ctx.lut[1].table = table;
            ctx.lut[0].channels = ctx.lut[1].channels = kColourEntryBytes;
            MemBlockAlloc(ctx.blocks[kBlockOnesRow], kRowPixels, false);
            std::memset(ctx.blocks[kBlockOnesRow].data, 1, kRowPixels);
            // Borrowed from the block above, so it must not be used once the context is destroyed.
            ctx.onesRow = static_cast<uint8_t *>(ctx.blocks[kBlockOnesRow].data);
        }
        ctx.resolution = ClassifyResolution(x, y);
        // Called last, when the blocks, table pointers and resolution are all in place.
        BindScreenState(ctx);
    }
    ~OneBitBenchContext() {
        for (MemBlock &b : ctx.blocks)
            if (b.handle != nullptr) ReleaseLocked(b.handle);
    }
    HalftoneContext ctx{};
};

void MonoRows(benchmark::State &state, uint32_t x, uint32_t y, RowKernel kernel) {
    OneBitBenchContext bc(0, x, y);
    std::vector<uint8_t> input(kRowPixels);
    // Values stay within 0 to 254, and the pattern shifts by 13 every 64 pixels, so it does not
    // simply repeat.
    for (uint32_t i = 0; i < kRowPixels; ++i) input[i] = static_cast<uint8_t>((i * 7 + (i >> 6) * 13) % 255);
    std::vector<uint8_t> output(kRowPixels / 8 + 1);
    uint32_t row = 0;
    for (auto _ : state) {
        kernel(&bc.ctx, input.data(), output.data(), 0, 0, kRowPixels, 0, 1, row++, 0, 0);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRowPixels);
}

void BM_MonoKernel(benchmark::State &state) { MonoRows(state, 720, 720, MonoKernel); }
void BM_MonoKernelDouble(benchmark::State &state) { MonoRows(state, 1440, 720, MonoKernelDouble); }

void BM_ColourKernel(benchmark::State &state) {
    OneBitBenchContext bc(4, 720, 720);
    std::vector<uint8_t> input(3 * kRowPixels);
    for (uint32_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>((i * 5 + (i >> 7) * 3) % 256);
    // One bit per pixel needs 720 bytes; the extra byte makes the stride 721, and seven planes
    // take 5047 bytes.
    const uint32_t stride = kRowPixels / 8 + 1;
    std::vector<uint8_t> output(7 * stride);
    uint32_t row = 0;
    for (auto _ : state) {
        ColourKernel(&bc.ctx, input.data(), bc.ctx.onesRow, output.data(), stride, 0, kRowPixels, 0, row++);
        benchmark::DoNotOptimize(output.data());
    }
    // Counts input pixels, so the seven planes written for each pixel do not multiply the rate.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRowPixels);
}

BENCHMARK(BM_MonoKernel);
BENCHMARK(BM_MonoKernelDouble);
BENCHMARK(BM_ColourKernel);

}  // namespace
}  // namespace tk

