// Fixtures of the band-kernel tests: a hand-filled mode-7 context and a
// probe that runs the units of one pair on tables the test controls.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "frame/memblock.h"
#include "halftone/band/band_kernel.h"
#include "halftone/band/band_units.h"
#include "halftone/halftone_context.h"

namespace tktest {

// Runs fn on a new thread, whose generator starts at 1.
inline void OnFreshThread(const std::function<void()> &fn) {
    std::thread worker(fn);
    worker.join();
}

// A mode-7 context whose blocks are filled by the test: 17 error rows,
// thresholds, level map, dot tables and (on request) two colour tables.
class BandContext {
public:
    static constexpr uint32_t kTableBytes = 64 * 64 * 64 * 8;

    BandContext(uint32_t maxPixels, uint32_t pixelFormat, bool colourTables = false) {
        ctx_.version = 1;
        ctx_.pixelFormat = pixelFormat;
        ctx_.colourMode = 4;
        ctx_.xResolution = 720;
        ctx_.yResolution = 720;
        ctx_.dotBits = 2;
        ctx_.maxPixels = maxPixels;
        ctx_.mode = 7;
        ctx_.lutCount = 2;
        ctx_.seriesComplete = 1;
        for (int k = 0; k < tk::kUnitCount; ++k)
            Alloc(tk::kBlockErrorRows + k, 4 * (maxPixels + 60));
        Alloc(tk::kBlockScreenTables, 2048 + 8192);
        uint8_t *screen = static_cast<uint8_t *>(ctx_.blocks[tk::kBlockScreenTables].data);
        tk::MemBlockView(ctx_.blocks[tk::kBlockThresholds], screen + 512, nullptr, 512);
        tk::MemBlockView(ctx_.blocks[tk::kBlockLevelMap], screen + 1536, nullptr, 512);
        tk::MemBlockView(ctx_.blocks[tk::kBlockDotTables], screen + 2048, nullptr, 8192);
        if (colourTables) {
            Alloc(tk::kBlockTable0, kTableBytes);
            Alloc(tk::kBlockTable1, kTableBytes);
            ctx_.lut[0].table = static_cast<uint8_t *>(ctx_.blocks[tk::kBlockTable0].data);
            ctx_.lut[1].table = static_cast<uint8_t *>(ctx_.blocks[tk::kBlockTable1].data);
            // Grid index v / 4, exact on every fourth level and from 252 on.
            for (int v = 0; v < 256; ++v) {
                const bool exact = v % 4 == 0 || v >= 252;
                LevelMap()[2 * v] = static_cast<uint8_t>(std::min(v / 4, 63));
                LevelMap()[2 * v + 1] = static_cast<uint8_t>(exact ? 255 : 255 - 64 * (v % 4));
            }
        }
        ctx_.resolution = tk::ClassifyResolution(ctx_.xResolution, ctx_.yResolution);
        tk::BindScreenState(ctx_);
    }
    ~BandContext() {
        for (tk::MemBlock &b : ctx_.blocks) tk::ReleaseLocked(b.handle);
    }
    BandContext(const BandContext &) = delete;
    BandContext &operator=(const BandContext &) = delete;

    tk::HalftoneContext *ctx() { return &ctx_; }
    int32_t *ErrorRow(int k) {
        return static_cast<int32_t *>(ctx_.blocks[tk::kBlockErrorRows + k].data) + 30;
    }
    int16_t *Thresholds() { return static_cast<int16_t *>(ctx_.blocks[tk::kBlockThresholds].data); }
    uint8_t *LevelMap() { return static_cast<uint8_t *>(ctx_.blocks[tk::kBlockLevelMap].data); }
    int16_t *Cumulative() { return static_cast<int16_t *>(ctx_.blocks[tk::kBlockDotTables].data); }
    int16_t *Direct() { return Cumulative() + 2048; }
    uint8_t *ColourTable(int k) { return ctx_.lut[k].table; }

    void SetThresholds(int16_t value) {
        for (int i = 0; i < 256; ++i) Thresholds()[i] = value;
    }
    // Entry e of the cumulative (two-size) or direct (three-size) table.
    void SetEntry(bool direct, int e, int16_t c0, int16_t c1, int16_t c2) {
        int16_t *entry = (direct ? Direct() : Cumulative()) + 4 * e;
        entry[0] = c0;
        entry[1] = c1;
        entry[2] = c2;
        entry[3] = static_cast<int16_t>(c0 + c1 + c2);
    }
    // Every entry gives each column the same share of the level: a plain ramp.
    void SetRampTables() {
        for (int e = 0; e < 512; ++e) {
            const auto third = static_cast<int16_t>(e / 6);
            SetEntry(false, e, third, third, static_cast<int16_t>(255 - e / 2));
            SetEntry(true, e, third, third, third);
        }
    }
    void FillErrorRows(int32_t value) {
        for (int k = 0; k < tk::kUnitCount; ++k)
            std::fill(ErrorRow(k) - 30, ErrorRow(k) + ctx_.maxPixels + 30, value);
    }

private:
    void Alloc(int index, uint32_t size) { tk::MemBlockAlloc(ctx_.blocks[index], size, true); }
    tk::HalftoneContext ctx_{};
};

// Input and output rows of one kernel call.
struct BandCall {
    std::vector<uint8_t> colour[2];
    std::vector<uint8_t> selector[2];
    std::vector<uint8_t> out[2];
    uint32_t planeStride = 0;

    BandCall(uint32_t pixels, uint32_t pixelBytes, uint32_t stride, uint8_t outFill = 0)
        : planeStride(stride) {
        for (int k = 0; k < 2; ++k) {
            colour[k].assign(static_cast<size_t>(pixels + 8) * pixelBytes, 0);
            selector[k].assign(pixels + 8, 1);
            out[k].assign(7 * stride, outFill);
        }
    }
    TkStatus Run(tk::BandKernel kernel, tk::HalftoneContext *ctx, int32_t dotOffset,
                     uint32_t pixelCount, uint32_t firstColumn, uint32_t rowIndex) {
        const uint8_t *slots[4] = {colour[0].data(), colour[1].data(), selector[0].data(),
                                   selector[1].data()};
        uint8_t *rows[2] = {out[0].data(), out[1].data()};
        return kernel(ctx, slots, rows, planeStride, dotOffset, pixelCount, firstColumn, 2,
                      rowIndex);
    }
    // Two-bit code of pixel i (dot position dotOffset + i) of a plane row.
    uint32_t Code(int row, int plane, uint32_t position) const {
        const uint8_t byte = out[row][static_cast<size_t>(plane) * planeStride + position / 4];
        return (byte >> (6 - 2 * (position % 4))) & 3u;
    }
};

// The seventeen units of one kernel on tables, error rows and ink amounts
// that the test sets directly.
class UnitProbe {
public:
    static constexpr int kColumns = 64;
    static constexpr int kX = 24;  // left column of the probed pair

    UnitProbe() : thresholds_(256, 0), dotTables_(4096, 0) {
        for (auto &row : cells_) row.assign(kColumns + 60, 0);
        tables_.thresholds = thresholds_.data();
        tables_.dotTable[tk::kCumulative] = dotTables_.data();
        tables_.dotTable[tk::kDirect] = dotTables_.data() + 2048;
        for (int k = 0; k < tk::kUnitCount; ++k) tables_.errorRow[k] = cells_[k].data() + 30;
        tables_.poolBonus = true;
        inks_ = {};
    }

    tk::BandUnits units{};
    void Start(uint32_t activity) {
        for (tk::UnitState &u : units.unit) u.activity = activity;
    }

    void SetThresholds(int16_t value) { std::fill(thresholds_.begin(), thresholds_.end(), value); }
    // The pool bonus of a double-grid pair with horizontal resolution x.
    void SetXResolution(uint32_t x) {
        tables_.poolBonus =
            tk::ChooseKernels(tk::ClassifyResolution(x, x / 2), tk::KernelVariant::kPlain).bandPoolBonus;
    }

    // Gives pixel p (0 to 3 for A to D) of unit index `unit` the column
    // values of its own table entry, so that its density for that unit
    // is 4 x (the sum of the unit's columns).
    void SetPixel(int unit, int p, int16_t c0, int16_t c1, int16_t c2) {
        const tk::UnitDef &unitDef = tk::kUnits[unit];
        const int entry = 1 + 4 * unit + p;
        int16_t *e = dotTables_.data() + (unitDef.table == tk::kDirect ? 2048 : 0) + 4 * entry;
        e[0] = c0;
        e[1] = c1;
        e[2] = c2;
        e[3] = static_cast<int16_t>(c0 + c1 + c2);
        inks_.amount[p][unitDef.ink] = 2 * entry;
    }
    // The unit's four densities, each 4 x column for a single-column unit.
    void SetDensities(int unit, int column, const int16_t (&values)[4]) {
        for (int p = 0; p < 4; ++p) {
            int16_t c[3] = {0, 0, 0};
            c[column] = values[p];
            SetPixel(unit, p, c[0], c[1], c[2]);
        }
    }
    // Pool bits seen by unit index `unit` at its pool step.
    void SetPool(int unit, uint32_t bits) { units.pool = bits << (4 * (unit + 1)); }

    int32_t &E(int unit, int k) { return tables_.errorRow[tk::kUnits[unit].errorRow][kX + k]; }

    void Run(tk::BandUnitsFn fn) { fn(units, tables_, inks_, kX); }

    tk::PairInks &inks() { return inks_; }

private:
    std::vector<int16_t> thresholds_;
    std::vector<int16_t> dotTables_;
    std::vector<int32_t> cells_[tk::kUnitCount];
    tk::BandTables tables_{};
    tk::PairInks inks_{};
};

}  // namespace tktest
