// The working blocks of a halftone context: what each one holds, its
// element type and layout, and the typed view of them that the row drivers,
// the row kernels and the band kernels read.
//
// The resource series allocate and fill the blocks by number; when a series
// completes, BindScreenState fills ScreenState from them.  Screening code
// reads ScreenState only, never a block by number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "halftone/kernels.h"

namespace tk {

struct HalftoneContext;

constexpr int kBlockCount = 32;

// Working blocks of the context, by number.
enum BlockIndex : int {
    kBlockOnesRow = 0,            // uint8_t, 1 per pixel of a row (two in the extended form)
    kBlockTable0 = 1,             // padded tone table, tone curve or resampled table of lut[0]
    kBlockTable1 = 2,             // resampled table of lut[1]
    kBlockErrorRows = 3,          // 3 .. 3 + kMaxErrorRows - 1: int32_t error rows
    kBlockMatrix = 20,            // uint16_t dither matrix, row by row
    kBlockScreenTables = 22,      // the screening tables: layout below
    kBlockThresholds = 23,        // view into block 22
    kBlockLevelMap = 24,          // view into block 22
    kBlockDotTables = 25,         // view into block 22
    kBlockReplicate0 = 26,        // replicated input row 0
    kBlockReplicate1 = 27,        // replicated input row 1
    kBlockWhiteRow = 28,          // white input row of the band mode
    kBlockSelectorReplicate0 = 29,
    kBlockSelectorReplicate1 = 30,  // view into block 29
    kBlockScratchOut = 31,        // output rows of the partner row of a single band row
};

// ---- Error rows ------------------------------------------------------------

// An error row holds one signed 32-bit cell per column with
// kErrorRowMarginCells spare cells on each side, which take the filter
// shares pushed past the row ends; column c lives in cell
// c + kErrorRowMarginCells.
constexpr uint32_t kErrorRowMarginCells = 30;
// The bytes of both margins of one row.
constexpr uint32_t kErrorRowMarginBytes = 2 * kErrorRowMarginCells * sizeof(int32_t);
// Rows of the mode that keeps the most: the band mode's seventeen units.
constexpr int kMaxErrorRows = 17;

// ---- The screening tables: block 22 and its views ----------------------------

constexpr uint32_t kLevels = 256;

// Block 22 starts with dotValue (kLevels uint16_t) and holds the thresholds
// (kLevels int16_t), the level map (kLevels pairs of bytes: lower grid
// index, weight of that point on 0..255) and, from kDotTablesOffset, the
// dot tables of the two-bit modes, kDotTablesUnitBytes for each table.
constexpr uint32_t kLevelTableBytes = kLevels * sizeof(uint16_t);
constexpr uint32_t kDotValuesOffset = 0;
constexpr uint32_t kThresholdsOffset = 512;
constexpr uint32_t kLevelMapOffset = 1536;
constexpr uint32_t kDotTablesOffset = 2048;
constexpr uint32_t kDotTablesUnitBytes = 4096;
static_assert(kThresholdsOffset >= kDotValuesOffset + kLevelTableBytes &&
              kLevelMapOffset >= kThresholdsOffset + kLevelTableBytes &&
              kDotTablesOffset >= kLevelMapOffset + kLevelTableBytes);

// Every dot table entry is four 16-bit words: three dot sizes and a sum.
constexpr uint32_t kDotEntryWords = 4;

// Modes 3 and 6: the dot split table, one entry per level, unsigned words
// (small, medium, large, sum).
constexpr uint32_t kDotSplitEntries = kLevels;

// Band mode: the cumulative table, then the direct table one unit further,
// each kBandDotEntries entries of signed words.
constexpr uint32_t kBandDotEntries = 512;
constexpr uint32_t kBandDotTableBytes = kBandDotEntries * kDotEntryWords * sizeof(int16_t);
static_assert(kBandDotTableBytes == kDotTablesUnitBytes);
constexpr uint32_t kBandDotTableCount = 2;

// ---- Resampled colour tables: blocks 1 and 2 -----------------------------------

// Entries of kColourEntryBytes (seven ink amounts and a spare byte) on a
// cube of grid points, the third axis fastest: kOneBitGridPoints a side in
// mode 8, kBandGridPoints in the band mode.
constexpr uint32_t kColourEntryBytes = 8;
constexpr uint32_t kOneBitGridPoints = 32;
constexpr uint32_t kBandGridPoints = 64;

// ---- What the kernels rely on ------------------------------------------------
//
// The resource series guarantee the following of every complete series; the
// fast kernels lay out their per-call tables on the strength of it and keep
// no fallback for its breach.  CheckKernelContract checks it (debug builds)
// when a series completes; each kernel checks its own reach against the
// error rows' margins when it is compiled.
//
// - The dither matrix is 1 to kMaxMatrixWidth values wide (a side byte of
//   255 reads 256).  The kernels mask a column with width - 1;
//   matrixWidthPowerOfTwo says whether that is the column modulo the width,
//   which a per-column table that pairs column c with column c + 24 needs.
// - Every error row holds maxPixels cells and kErrorRowMarginCells more on
//   each side; no kernel reaches farther than that from the columns of its
//   call.
// - Modes 3 and 6: the padded tone table holds its spread n, 1 to
//   kMaxToneSpread, and n + 256 entries after it, each a level below
//   kLevels; the three amounts of every dot split entry are below kLevels.
// - Mode 8 with colour: each entry of the two colour tables is
//   kColourEntryBytes bytes, seven ink amounts of a byte each, so that an
//   amount (and the mean of two) indexes the kLevels thresholds; every
//   level's grid cell, rounded up or not, is at most kOneBitGridPoints - 1:
//   the level map's lower point is below the last, or the last with the
//   full weight kFullLevelWeight, which no rounding weight reaches.

// The widest dither matrix, and the widest row the fast kernels lay out
// per column.
constexpr uint32_t kMaxMatrixWidth = 256;
// The widest spread of a padded tone table: a step down to a light dot at
// its very start, from the lightest tone above it (2 x 255 / 4, rounded up
// to even).
constexpr uint32_t kMaxToneSpread = 128;
// The weight of a level map's lower point when the level lies on it.
constexpr uint8_t kFullLevelWeight = 255;

static_assert(kColourEntryBytes == 8, "the AVX2 colour kernel reads an entry as one 64-bit word");
static_assert(kLevels == 256, "an amount of a byte, or the mean of two, indexes the thresholds");

// ---- The view ----------------------------------------------------------------

// What the screening code reads; a table a mode does not build stays empty.
struct ScreenState {
    // Dither matrix: matrixHeight rows of matrixWidth values.
    std::span<const uint16_t> matrix;
    uint32_t matrixWidth;
    uint32_t matrixHeight;
    bool matrixWidthPowerOfTwo;

    std::span<const uint16_t> dotValues;   // modes 3, 6 and 8
    std::span<const int16_t> thresholds;
    std::span<const uint8_t> levelMap;     // 2 bytes a level

    // Modes 3 and 6: the padded tone table (entry 0 the spread) and the
    // dot split table.
    std::span<const uint16_t> paddedTone;
    std::span<const uint16_t> dotSplit;
    // Mode 8 without colour: the tone curve.
    std::span<const int16_t> toneCurve;
    // Band mode: cumulative and direct dot tables.
    std::span<const int16_t> cumulativeDots;
    std::span<const int16_t> directDots;
    // Modes 7 and 8 with colour: the colour tables of lut[0] and lut[1].
    const uint8_t *colourTable[2];

    // Column 0 of each error row; errorRowCount rows, each
    // errorRowCells cells with its margins.
    int32_t *errorRow[kMaxErrorRows];
    uint32_t errorRowCount;
    uint32_t errorRowCells;

    // Row buffers: replicated input rows and selector rows, the band mode's
    // row of ones (first table everywhere), white row and scratch output.
    std::span<uint8_t> replicate[2];
    std::span<uint8_t> selectorReplicate[2];
    const uint8_t *onesRow;
    const uint8_t *whiteRow;
    std::span<uint8_t> scratchOut;

    // The kernels of the context's resolution class.
    ScreenKernels kernels;
};

// Fills ctx.screen from the working blocks, as the context's mode lays them
// out, and stores the kernels of the context's resolution class.
void BindScreenState(HalftoneContext &ctx);

// Asserts what the kernels rely on (above) of a context whose series has
// just completed; nothing in a build without assertions (NDEBUG).
void CheckKernelContract(const HalftoneContext &ctx);

}  // namespace tk
