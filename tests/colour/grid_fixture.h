// Hand-built colour contexts for the table rebuild and calibration tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "colour/colour_context.h"
#include "frame/memblock.h"
#include "support/options.h"

namespace tktest {

// Positions 0, step, 2 x step, ..., 255 (step divides 255).
inline std::vector<uint8_t> StepAxis(uint32_t step) {
    std::vector<uint8_t> axis;
    for (uint32_t v = 0; v <= 255; v += step) axis.push_back(static_cast<uint8_t>(v));
    return axis;
}

// A context holding a three-input table on a cube grid, its data in an
// owned block as the table loader leaves it.
struct GridContext {
    tk::ColourContext ctx{};
    LutRecord lut{};

    using EntryFill = std::function<void(uint8_t r, uint8_t g, uint8_t b, uint8_t *entry)>;

    GridContext(const std::vector<uint8_t> &axis, uint32_t channels, const EntryFill &fill) {
        const auto n = static_cast<uint32_t>(axis.size());
        lut.channels = channels;
        lut.gridCount[0] = lut.gridCount[1] = lut.gridCount[2] = n;
        lut.gridCount[3] = 1;
        std::memcpy(lut.axis1, axis.data(), n);
        std::memcpy(lut.axis2, axis.data(), n);
        std::memcpy(lut.axis3, axis.data(), n);
        void *block = nullptr;
        tk::AllocLocked(n * n * n * channels, true, &block);
        lut.table = static_cast<uint8_t *>(block);
        lut.tableHandle = block;
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < n; ++j)
                for (uint32_t k = 0; k < n; ++k) fill(axis[i], axis[j], axis[k], Entry(i, j, k));
        ctx.lut = &lut;
        ctx.sampleLayout[0] = 4;
        ctx.sampleLayout[1] = 1;
        ctx.sampleLayout[2] = 2;
        ctx.sampleLayout[3] = 3;
    }
    ~GridContext() {
        tk::ReleaseLocked(lut.tableHandle);
        if (ctx.greyValuesHandle != nullptr) tk::ReleaseLocked(ctx.greyValuesHandle);
    }
    GridContext(const GridContext &) = delete;
    GridContext &operator=(const GridContext &) = delete;

    uint32_t Points() const { return lut.gridCount[0]; }
    uint8_t *Entry(uint32_t i, uint32_t j, uint32_t k) const {
        const uint32_t n = lut.gridCount[0];
        return lut.table + ((i * n + j) * n + k) * lut.channels;
    }
    // Entry of the grid point whose levels are r, g, b (each on the grid).
    uint8_t *EntryAt(uint8_t r, uint8_t g, uint8_t b) const {
        return Entry(Index(lut.axis1, r), Index(lut.axis2, g), Index(lut.axis3, b));
    }
    std::vector<uint8_t> Table() const {
        const uint32_t n = lut.gridCount[0];
        return std::vector<uint8_t>(lut.table, lut.table + n * n * n * lut.channels);
    }

  private:
    uint32_t Index(const uint8_t *axis, uint8_t v) const {
        uint32_t i = 0;
        while (axis[i] != v) ++i;
        return i;
    }
};

// Three channels that repeat the grid point's red, green and blue: on an
// even grid the interpolation reproduces any input exactly, so a rebuilt
// entry shows the point it was looked up at.
inline void IdentityEntry(uint8_t r, uint8_t g, uint8_t b, uint8_t *entry) {
    entry[0] = r;
    entry[1] = g;
    entry[2] = b;
}

}  // namespace tktest
