// Error filters of the one-bit kernels, as data, and the one operation that
// applies a filter to an error row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "frame/arith.h"

namespace tk::onebit {

// An error row holds 32 times an error; column c lives in cell c + 30, so a
// filter may reach 30 columns either way without a bounds test.
constexpr uint32_t kErrorRowMargin = 30;
constexpr int32_t kErrorScaleShift = 5;

// Weight marking a tap that receives h = e >> 1 instead of a multiple of e.
constexpr int8_t kHalf = -1;

struct FilterTap {
    int8_t offset;   // columns right (+, current row) or left (-, next row)
    uint8_t weight;  // multiplier of the tap's share
    uint8_t half;    // 1: the share is h, 0: the share is e
};

constexpr size_t kMaxFilterTaps = 48;

struct ErrorFilter {
    uint32_t tapCount = 0;
    FilterTap taps[kMaxFilterTaps] = {};
    uint8_t centre = 0;  // next-row weight at offset 0
    uint8_t centreHalf = 0;
    uint8_t carry = 0;   // next-row weight one column to the right, delivered by the next column
    uint8_t carryHalf = 0;
};

// A filter whose taps depend on bit 0 of the pixel's matrix value.
struct ParityFilter {
    ErrorFilter even;
    ErrorFilter odd;
};

// Builds a filter from its weights listed nearest first: `current` for the
// columns +1, +2, ... of the row being screened, `next` for the columns -1,
// -2, ... of the next row.  A weight of 0 leaves that column out; kHalf
// gives the column h.
constexpr ErrorFilter MakeFilter(std::initializer_list<int8_t> current,
                                 std::initializer_list<int8_t> next, int8_t centre,
                                 int8_t carry) {
    ErrorFilter f;
    int8_t offset = 1;
    for (const int8_t w : current) {
        if (w != 0) f.taps[f.tapCount++] = FilterTap{offset, uint8_t(w == kHalf ? 1 : w), uint8_t(w == kHalf)};
        ++offset;
    }
    offset = -1;
    for (const int8_t w : next) {
        if (w != 0) f.taps[f.tapCount++] = FilterTap{offset, uint8_t(w == kHalf ? 1 : w), uint8_t(w == kHalf)};
        --offset;
    }
    f.centre = uint8_t(centre == kHalf ? 1 : centre);
    f.centreHalf = uint8_t(centre == kHalf);
    f.carry = uint8_t(carry == kHalf ? 1 : carry);
    f.carryHalf = uint8_t(carry == kHalf);
    return f;
}

constexpr ParityFilter Either(const ErrorFilter &f) { return ParityFilter{f, f}; }

// Spreads error e from the cell at `cell` (column c of an error row): adds
// the tap shares, replaces the cell by the centre share plus the arriving
// carry, and leaves the filter's carry share for the next column.
inline void ApplyFilter(const ErrorFilter &f, int32_t *cell, int32_t e, int32_t &carry) {
    const int32_t share[2] = {e, Asr(e, 1)};
    for (uint32_t k = 0; k < f.tapCount; ++k) {
        const FilterTap t = f.taps[k];
        cell[t.offset] = WrapAdd(cell[t.offset], WrapMul(share[t.half], t.weight));
    }
    cell[0] = WrapAdd(WrapMul(share[f.centreHalf], f.centre), carry);
    carry = WrapMul(share[f.carryHalf], f.carry);
}

// The diffusion filters shared with the two-bit kernels.
inline constexpr ParityFilter kFilterD1 = Either(MakeFilter({8, 4}, {4, 4}, 8, 4));
inline constexpr ParityFilter kFilterD2 = {MakeFilter({4, 4, 2, 2, 2}, {4, 2, 2, 2}, 4, 4),
                                           MakeFilter({4, 4, 2, 2}, {4, 2, 2, 2}, 6, 4)};
inline constexpr ParityFilter kFilterD3 =
    Either(MakeFilter({3, 3, 3, 1, 1, 1, 1}, {3, 2, 2, 2, 2, 1, 1}, 3, 3));
inline constexpr ParityFilter kFilterD4 = {
    MakeFilter({2, 2, 2, 2, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 1, 1, 1, 1, 1, 1}, 2, 2),
    MakeFilter({2, 2, 2, 2, 1, 1, 1, 1, 1, 0, 1}, {2, 2, 2, 2, 1, 1, 1, 1, 1, 1}, 2, 2)};
inline constexpr ParityFilter kFilterN1 = Either(MakeFilter({8, 4}, {8, 4}, 8, 0));
inline constexpr ParityFilter kFilterG1 = Either(MakeFilter({4, 4, 2, 2}, {4, 4, 2, 2}, 4, 4));
inline constexpr ParityFilter kFilterG3 =
    Either(MakeFilter({2, 2, 2, 2, 2, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 1, 1, 1, 1, 1}, 2, 0));
inline constexpr ParityFilter kFilterGP = {MakeFilter({8, 4}, {4, 4, 4}, 8, 0),
                                           MakeFilter({4, 4, 4}, {8, 4}, 8, 0)};
// Band 2 dot filter of the double-width two-bit kernel.
inline constexpr ParityFilter kFilterDoubleBand2 =
    Either(MakeFilter({3, 3, 3, 2, 2, 1, 1}, {3, 3, 3, 2, 2, 1, 1}, 2, 0));

// Dither offset of a matrix value's byte: +24, +20, -20 or -24.
constexpr int32_t DitherOffset(uint32_t x) {
    return x < 8 ? 24 : x <= 128 ? 20 : x <= 247 ? -20 : -24;
}

struct DitherOffsetTable {
    int32_t value[256];
};
constexpr DitherOffsetTable MakeDitherOffsetTable() {
    DitherOffsetTable t{};
    for (uint32_t x = 0; x < 256; ++x) t.value[x] = DitherOffset(x);
    return t;
}
inline constexpr DitherOffsetTable kDitherOffset = MakeDitherOffsetTable();

// Packs one-bit dots into output bytes, the first dot of a byte in bit 7.
// The dots before dotOffset in the first byte survive; a dotOffset past the
// first byte keeps that byte whole and starts the dots in the next one.
class BitPacker {
public:
    static constexpr uint8_t kTopMask = 0x80;

    BitPacker(uint8_t *out, uint32_t dotOffset) : out_(out) {
        if (dotOffset < 8) {
            mask_ = uint8_t(kTopMask >> dotOffset);
            byte_ = dotOffset == 0 ? 0 : uint8_t(out[0] & ~(0xFFu >> dotOffset));
        } else {
            mask_ = 0;
            byte_ = out[0];
        }
    }
    void Put(bool dot) {
        if (dot) byte_ = uint8_t(byte_ | mask_);
        mask_ = uint8_t(mask_ >> 1);
        if (mask_ == 0) {
            *out_++ = byte_;
            mask_ = kTopMask;
            byte_ = 0;
        }
    }
    void Finish() {
        if (mask_ != kTopMask) *out_ = byte_;
    }

private:
    uint8_t *out_;
    uint8_t mask_;
    uint8_t byte_;
};

constexpr int32_t FilterTotal(const ErrorFilter &f, uint8_t half) {
    int32_t total = 0;
    for (uint32_t k = 0; k < f.tapCount; ++k)
        if (f.taps[k].half == half) total += f.taps[k].weight;
    if (f.centreHalf == half) total += f.centre;
    if (f.carryHalf == half) total += f.carry;
    return total;
}
constexpr bool SpreadsWhole(const ParityFilter &f, int32_t total) {
    return FilterTotal(f.even, 0) == total && FilterTotal(f.odd, 0) == total &&
           FilterTotal(f.even, 1) == 0 && FilterTotal(f.odd, 1) == 0;
}
static_assert(SpreadsWhole(kFilterD1, 32) && SpreadsWhole(kFilterD2, 32) &&
              SpreadsWhole(kFilterD3, 32) && SpreadsWhole(kFilterD4, 32) &&
              SpreadsWhole(kFilterN1, 32) && SpreadsWhole(kFilterG1, 32) &&
              SpreadsWhole(kFilterG3, 32) && SpreadsWhole(kFilterGP, 32) &&
              SpreadsWhole(kFilterDoubleBand2, 32));

}  // namespace tk::onebit
