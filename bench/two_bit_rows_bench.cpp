// Throughput of the two-bit row kernels on a context filled by hand.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "frame/memblock.h"
#include "halftone/rows/row_frame.h"
#include "halftone/rows/two_bit_kernels.h"

namespace tk {
namespace {

// A multiple of four, so a row of two-bit codes fills whole bytes.
constexpr uint32_t kRowPixels = 5760;

// A mode 3 context with tables shaped like the resource series builds them.
class BenchContext {
public:
    BenchContext(uint32_t x, uint32_t y) {
        ctx.mode = 3;
        ctx.xResolution = x;
        ctx.yResolution = y;
        ctx.maxPixels = kRowPixels;
        ctx.replicate = 1;
        ctx.screenTuning[0] = 15;
        ctx.screenTuning[1] = 3;
        ctx.screenTuning[2] = 1;
        ctx.seriesComplete = 1;
        // Three separate error rows of four bytes per cell, with a margin at both ends.
        for (int k = 0; k < 3; ++k)
            MemBlockAlloc(ctx.blocks[kBlockErrorRows + k], 4 * (kRowPixels + 2 * kErrorRowMarginCells), true);
        const uint16_t spread = 4;
        MemBlockAlloc(ctx.blocks[kBlockTable0], 2 * (spread + 256) + 4, true);
        auto *tone = static_cast<uint16_t *>(ctx.blocks[kBlockTable0].data);
        // Entry 0 holds the spread itself; the curve starts at entry 1.
        tone[0] = spread;
        for (int i = 1; i <= spread + 255; ++i) {
            // The curve is shifted by half the spread and held at its ends: entries 1 to 3 give
            // 255, entry 103 gives 155, and entries 258 and 259 give 0.
            const int v = i - 1 - spread / 2;
            tone[i] = static_cast<uint16_t>(255 - (v < 0 ? 0 : (v > 255 ? 255 : v)));
        }
        ctx.matrixWidth = 64;
        ctx.matrixHeight = 64;
        ctx.matrixCells = 64 * 64;
        MemBlockAlloc(ctx.blocks[kBlockMatrix], 2 * 64 * 64, false);
        auto *matrix = static_cast<uint16_t *>(ctx.blocks[kBlockMatrix].data);
        // The product wraps at 32 bits and its top half is kept, which scatters the values yet
        // repeats them exactly on every run.
        for (uint32_t i = 0; i < 64 * 64; ++i) matrix[i] = static_cast<uint16_t>((i * 2654435761u) >> 16);
        MemBlockAlloc(ctx.blocks[kBlockScreenTables], 2048 + 4096, true);
        auto *base = static_cast<uint8_t *>(ctx.blocks[kBlockScreenTables].data);
        // Thresholds and dot tables are ranges of the one block above: bytes 512 to 1023, and 2048
        // to its end.
        MemBlockView(ctx.blocks[kBlockThresholds], base + 512, nullptr, 512);
        MemBlockView(ctx.blocks[kBlockDotTables], base + 2048, nullptr, 4096);
        auto *thresholds = reinterpret_cast<uint16_t *>(base + 512);
        auto *split = reinterpret_cast<uint16_t *>(base + 2048);
        for (uint32_t k = 0; k < 256; ++k) {
            thresholds[k] = static_cast<uint16_t>(k == 0 || k == 255 ? 128 : (128 + 2 * k) / 3);
            // Three ramps follow one another and add up to 3 * k: k = 100 gives 255, 45 and 0. The
            // fourth slot of each group is not written here.
            split[4 * k + 0] = static_cast<uint16_t>(k <= 85 ? 3 * k : 255);
            split[4 * k + 1] = static_cast<uint16_t>(k <= 85 ? 0 : (k <= 170 ? 3 * (k - 85) : 255));
            split[4 * k + 2] = static_cast<uint16_t>(k <= 170 ? 0 : 3 * (k - 170));
        }
        // These two steps come last, when the tables and settings are in place.
        ctx.resolution = ClassifyResolution(x, y);
        BindScreenState(ctx);
    }
    ~BenchContext() {
        // Only blocks that carry a handle are released.
        for (MemBlock &b : ctx.blocks)
            if (b.handle != nullptr) ReleaseLocked(b.handle);
    }
    HalftoneContext ctx{};
};

void ScreenRows(benchmark::State &state, uint32_t x, uint32_t y) {
    BenchContext bc(x, y);
    std::vector<uint8_t> input(kRowPixels);
    // The extra 13 every 64 pixels keeps the pattern from repeating in step with the 64-cell
    // matrix. Values stay within 0 to 254.
    for (uint32_t i = 0; i < kRowPixels; ++i) input[i] = static_cast<uint8_t>((i * 7 + (i >> 6) * 13) % 255);
    std::vector<uint8_t> output(kRowPixels / 4 + 1);
    // Chosen once, outside the timed loop, so the choice is not measured.
    const RowKernel kernel = SelectRowKernel(x, y);
    uint32_t row = 0;
    for (auto _ : state) {
        // The row number advances while the input stays the same, and the context carries over
        // from one iteration to the next.
        kernel(&bc.ctx, input.data(), output.data(), 0, 0, kRowPixels, 0, 1, row++, 0, 0);
        benchmark::DoNotOptimize(output.data());
    }
    // Items are input pixels, so the rates of all resolutions compare per pixel and not per
    // printed dot.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRowPixels);
}

void BM_RowKernelSquare(benchmark::State &state) { ScreenRows(state, 720, 720); }
void BM_RowKernelDouble(benchmark::State &state) { ScreenRows(state, 1440, 720); }
void BM_RowKernelHalf(benchmark::State &state) { ScreenRows(state, 360, 720); }
void BM_RowKernel720x360(benchmark::State &state) { ScreenRows(state, 720, 360); }
void BM_RowKernel2880(benchmark::State &state) { ScreenRows(state, 2880, 720); }

BENCHMARK(BM_RowKernelSquare);
BENCHMARK(BM_RowKernelDouble);
BENCHMARK(BM_RowKernelHalf);
BENCHMARK(BM_RowKernel720x360);
BENCHMARK(BM_RowKernel2880);

}  // namespace
}  // namespace tk

// Stands outside the namespaces because it defines main.
BENCHMARK_MAIN();
