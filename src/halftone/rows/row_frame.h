// Pieces shared by the row kernels of modes 3, 6 and 8: error rows and their
// upkeep between calls, the dither offset rule and the packing of dot codes.
#pragma once

#include <array>
#include <cstdint>

#include "frame/arith.h"
#include "halftone/dot_scale.h"
#include "halftone/dispatch.h"

namespace tk {

// An entry holds kErrorScale times an error.
constexpr int32_t kErrorScaleShift = 5;
constexpr int32_t kErrorScale = 1 << kErrorScaleShift;
// Rounding term added before an entry is scaled back to an error.
constexpr int32_t kErrorRound = kErrorScale / 2;
// Input value that marks a blank (white) dot.
constexpr uint8_t kBlankInput = 255;

// Error of an entry, rounded to nearest (halves up): (entry + 16) >> 5.
constexpr int32_t RoundedError(int32_t entry) {
    return Asr(WrapAdd(entry, kErrorRound), kErrorScaleShift);
}

// Clears the columns of one error row (`row` points at column 0) that the
// previous kernel call did not leave error for, so that consecutive calls
// continue one another.  Row indices compare as unsigned numbers.
void ClearErrorRows(uint32_t previousRow, uint32_t row, uint32_t previousEnd,
                    uint32_t firstColumn, uint32_t maxPixels, int32_t *errorRow);

// Start of a row: refuses a column range ending beyond maxPixels (518,
// nothing changed), then advances lastRow / lastRowEnd and clears the first
// `count` error rows.
TkStatus RowPreamble(HalftoneContext *ctx, uint32_t firstColumn, uint32_t pixelCount,
                     uint32_t rowIndex, uint32_t count);

// True when firstColumn + pixelCount (without wrapping) exceeds maxPixels.
constexpr bool ColumnRangeExceeds(uint32_t firstColumn, uint32_t pixelCount, uint32_t maxPixels) {
    return static_cast<uint64_t>(firstColumn) + pixelCount > maxPixels;
}

// Dither offset of a threshold for a matrix byte x (0 to 255).
constexpr int32_t DitherOffsetOf(uint32_t x) {
    if (x < 8) return 24;
    if (x <= 128) return 20;
    if (x <= 247) return -20;
    return -24;
}
inline constexpr std::array<int32_t, 256> kDitherOffset = [] {
    std::array<int32_t, 256> t{};
    for (uint32_t x = 0; x < 256; ++x) t[x] = DitherOffsetOf(x);
    return t;
}();

// Row of the dither matrix used by the row with index rowIndex.
inline const uint16_t *MatrixRow(const ScreenState &screen, uint32_t rowIndex) {
    return screen.matrix.data() + (rowIndex % screen.matrixHeight) * screen.matrixWidth;
}

// Packs dots of kBits bits each into output bytes, the first dot of a byte
// in its top bits.  Dots before dotOffset in the first byte survive.
template <unsigned kBits>
class DotPacker {
public:
    static constexpr uint8_t kTopMask = static_cast<uint8_t>(0xFF00u >> kBits);
    static constexpr uint32_t kDotsPerByte = 8 / kBits;

    DotPacker(uint8_t *out, uint32_t dotOffset) : out_(out) {
        if (dotOffset < kDotsPerByte) {
            const unsigned used = kBits * dotOffset;
            mask_ = static_cast<uint8_t>(kTopMask >> used);
            byte_ = used == 0 ? 0 : static_cast<uint8_t>(out[0] & ~(0xFFu >> used));
        } else {
            // Past the first byte: no dot lands in it and it is kept whole.
            mask_ = 0;
            byte_ = out[0];
        }
    }

    // ORs the pattern (a dot code repeated over the byte) into the current
    // dot's bits and moves to the next dot.
    void Put(uint8_t pattern) {
        byte_ = static_cast<uint8_t>(byte_ | (pattern & mask_));
        mask_ = static_cast<uint8_t>(mask_ >> kBits);
        if (mask_ == 0) {
            *out_++ = byte_;
            mask_ = kTopMask;
            byte_ = 0;
        }
    }

    // True when the next dot starts an output byte.
    bool AtByteStart() const { return mask_ == kTopMask; }

    // Stores a whole byte of dots; only where AtByteStart().
    void PutByte(uint8_t dots) { *out_++ = dots; }

    // Puts n one-bit dots (n at most 8), given as the low n bits of `dots`,
    // the first dot in the highest of them; a dot is a set bit.
    void PutDots(uint32_t dots, uint32_t n)
        requires(kBits == 1)
    {
        if (n == 8 && AtByteStart()) return PutByte(static_cast<uint8_t>(dots));
        for (uint32_t i = n; i-- > 0;) Put((dots >> i) & 1u ? 0xFF : 0);
    }

    // Stores a partly filled last byte (its later dots are 0).
    void Finish() {
        if (mask_ != kTopMask) *out_ = byte_;
    }

private:
    uint8_t *out_;
    uint8_t mask_;
    uint8_t byte_;
};

// Bit patterns of the two-bit dot codes: none, small, medium, large.
inline constexpr std::array<uint8_t, 4> kTwoBitPattern = {0x00, 0x55, 0xAA, 0xFF};

}  // namespace tk
