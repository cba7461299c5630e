// Throughput of the band kernels of mode 7 on a context filled by hand.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "frame/memblock.h"
#include "halftone/band/band_kernel.h"

namespace tk {
namespace {

// Times the band kernels, each call turning two rows of 5760 pixels into seven output planes per
// row. BandBenchContext fills a HalftoneContext with synthetic tables, with no negotiation
// involved, and releases its blocks after the run. ScreenRowPairs builds the rows around it and
// calls the kernel in the timed loop. One context serves the whole loop, so state a kernel keeps
// there carries over between iterations.
constexpr uint32_t kRowPixels = 5760;
constexpr uint32_t kGrid = 64;
constexpr uint32_t kEntryBytes = 8;
// Four pixels share a byte at two bits per dot, so a plane row takes 5760 / 4 = 1440 bytes.
constexpr uint32_t kPlaneStride = kRowPixels / 4;

// A mode-7 context with tables shaped like the resource series builds them.
class BandBenchContext {
public:
    BandBenchContext(uint32_t pixelFormat, uint32_t x, uint32_t y) {
        ctx.mode = 7;
        ctx.colourMode = 4;
        ctx.pixelFormat = pixelFormat;
        ctx.xResolution = x;
        ctx.yResolution = y;
        ctx.dotBits = 2;
        ctx.maxPixels = kRowPixels;
        ctx.replicate = 1;
        ctx.lutCount = 1;
        ctx.seriesComplete = 1;
        for (int k = 0; k < 17; ++k)
            MemBlockAlloc(ctx.blocks[kBlockErrorRows + k], 4 * (kRowPixels + 60), true);
        MemBlockAlloc(ctx.blocks[kBlockScreenTables], 2048 + 8192, true);
        auto *base = static_cast<uint8_t *>(ctx.blocks[kBlockScreenTables].data);
        // The three views point into the block allocated above and are valid only as long as it
        // is.
        MemBlockView(ctx.blocks[kBlockThresholds], base + 512, nullptr, 512);
        MemBlockView(ctx.blocks[kBlockLevelMap], base + 1536, nullptr, 512);
        MemBlockView(ctx.blocks[kBlockDotTables], base + 2048, nullptr, 8192);
        auto *thresholds = reinterpret_cast<int16_t *>(base + 512);
        auto *levelMap = base + 1536;
        auto *cumulative = reinterpret_cast<int16_t *>(base + 2048);
        // Each dot table holds 512 entries of four int16_t, 4096 bytes, so the two exactly fill
        // the 8192-byte view.
        auto *direct = cumulative + 2048;
        for (uint32_t k = 0; k < 256; ++k) {
            thresholds[k] = static_cast<int16_t>(105 + (545 * k) / 255);
            levelMap[2 * k] = static_cast<uint8_t>(k * 63 / 255);
            // The k == 255 case gives the last level full weight, where the general formula would
            // give 75. For k = 5 the pair is level 1, weight 195.
            levelMap[2 * k + 1] = static_cast<uint8_t>(k % 4 == 0 || k == 255 ? 255 : 255 - 60 * (k % 4));
        }
        // For v = 400, a = 92, b = 68 and c = 26, so direct holds 92, 68, 26, 186 and cumulative
        // holds 118, 94, 24, 186.
        for (int v = 0; v < 512; ++v) {
            const auto a = static_cast<int16_t>(v < 256 ? v / 2 : 128 - (v - 256) / 4);
            const auto b = static_cast<int16_t>(v < 128 ? 0 : (v - 128) / 4);
            const auto c = static_cast<int16_t>(v < 320 ? 0 : (v - 320) / 3);
            int16_t *d = direct + 4 * v;
            d[0] = a, d[1] = b, d[2] = c, d[3] = static_cast<int16_t>(a + b + c);
            int16_t *k = cumulative + 4 * v;
            k[0] = static_cast<int16_t>(a + c), k[1] = static_cast<int16_t>(b + c);
            k[2] = static_cast<int16_t>(v < 320 ? 255 : 40 - (v - 320) / 5), k[3] = d[3];
        }
        MemBlockAlloc(ctx.blocks[kBlockTable0], kGrid * kGrid * kGrid * kEntryBytes, false);
        auto *table = static_cast<uint8_t *>(ctx.blocks[kBlockTable0].data);
        for (uint32_t i = 0; i < kGrid * kGrid * kGrid * kEntryBytes; ++i)
            table[i] = static_cast<uint8_t>((i * 37 + (i >> 3) * 11) % 160);
        // Both records share one table, which is still released once, through its block.
        ctx.lut[0].table = ctx.lut[1].table = table;
        ctx.resolution = ClassifyResolution(x, y);
        BindScreenState(ctx);
    }
    // Only blocks with a handle are released; the handle test skips unused entries.
    ~BandBenchContext() {
        for (MemBlock &b : ctx.blocks)
            if (b.handle != nullptr) ReleaseLocked(b.handle);
    }
    HalftoneContext ctx{};
};

void ScreenRowPairs(benchmark::State &state, BandKernel kernel, uint32_t pixelFormat, uint32_t x,
                    uint32_t y) {
    BandBenchContext bench(pixelFormat, x, y);
    const uint32_t pixelBytes = pixelFormat == 8 ? 8 : 3;
    std::vector<uint8_t> colour[2], selector(kRowPixels, 1), out[2];
    for (int row = 0; row < 2; ++row) {
        colour[row].resize(static_cast<size_t>(kRowPixels) * pixelBytes);
        // A ramp along the row, offset by channel and row: pixel 2880, channel 2, row 1 gives 127
        // + 14 + 1 = 142. Sums above 255 wrap.
        for (uint32_t i = 0; i < colour[row].size(); ++i)
            colour[row][i] = static_cast<uint8_t>((i / pixelBytes) * 255 / kRowPixels + 7 * (i % pixelBytes) + row);
        out[row].assign(7 * kPlaneStride, 0);
    }
    const uint8_t *slots[4] = {colour[0].data(), colour[1].data(), selector.data(), selector.data()};
    uint8_t *rows[2] = {out[0].data(), out[1].data()};
    // Counts row pairs, not rows, so it grows by one per call.
    uint32_t rowIndex = 0;
    for (auto _ : state) {
        const TkStatus status =
            kernel(&bench.ctx, slots, rows, kPlaneStride, 0, kRowPixels, 0, 2, rowIndex++);
        benchmark::DoNotOptimize(status);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2 * kRowPixels);
}

void BM_BandSquareColour(benchmark::State &state) { ScreenRowPairs(state, BandKernelSquare, 1, 720, 720); }
// Eight-byte pixels make each input row 46080 bytes instead of 17280.
void BM_BandSquareDirect(benchmark::State &state) { ScreenRowPairs(state, BandKernelSquare, 8, 720, 720); }
void BM_BandDoubleColour(benchmark::State &state) { ScreenRowPairs(state, BandKernelDouble, 1, 1440, 720); }
void BM_Band2880Colour(benchmark::State &state) { ScreenRowPairs(state, BandKernel2880, 1, 2880, 720); }

BENCHMARK(BM_BandSquareColour);
BENCHMARK(BM_BandSquareDirect);
BENCHMARK(BM_BandDoubleColour);
BENCHMARK(BM_Band2880Colour);

}  // namespace
}  // namespace tk
