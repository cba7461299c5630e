// Shared steps of the table rebuilds: rows of grid points handed to
// TableInterpolate, and the swap of the rebuilt table into the record.
#pragma once

#include <cstdint>

#include "colour/table.h"
#include "frame/memblock.h"
#include "tintkern/tintkern.h"

namespace tk {

// Grid pixels are laid out as the context's sampleLayout during the build.
constexpr uint32_t kGridPixelBytes = static_cast<uint32_t>(kBuildSampleLayout[0]);
constexpr uint32_t kGridRed = static_cast<uint32_t>(kBuildSampleLayout[1]);
constexpr uint32_t kGridGreen = static_cast<uint32_t>(kBuildSampleLayout[2]);
constexpr uint32_t kGridBlue = static_cast<uint32_t>(kBuildSampleLayout[3]);

// Bytes of one row of grid pixels.
constexpr uint32_t kGridRowBytes = kMaxGridPoints * kGridPixelBytes;

// A three-input grid the rebuilds can take row by row: every axis has from
// 1 to 64 points.
inline bool GridFits(const LutRecord &lut) {
    for (int a = 0; a < 3; ++a) {
        if (lut.gridCount[a] == 0 || lut.gridCount[a] > kMaxGridPoints) return false;
    }
    return true;
}

// Bytes of a three-input table.
inline uint32_t GridTableBytes(const LutRecord &lut) {
    return lut.channels * lut.gridCount[0] * lut.gridCount[1] * lut.gridCount[2];
}

// Fills pixels with the grid points (i, j, k) for k from 0 to N3 - 1.
inline void GridRowFill(const LutRecord &lut, uint32_t i, uint32_t j, uint8_t *pixels) {
    for (uint32_t k = 0; k < lut.gridCount[2]; ++k) {
        uint8_t *p = pixels + k * kGridPixelBytes;
        p[0] = 0;
        p[kGridRed] = lut.axis1[i];
        p[kGridGreen] = lut.axis2[j];
        p[kGridBlue] = lut.axis3[k];
    }
}

// Makes `table` (an owned block) the record's table and releases the
// present one: 0, 259 or 260.
inline TkStatus GridTableReplace(LutRecord &lut, uint8_t *table) {
    void *old = lut.tableHandle;
    lut.table = table;
    lut.tableHandle = table;
    return ReleaseLocked(old);
}

}  // namespace tk
