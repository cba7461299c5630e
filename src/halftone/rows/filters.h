// Error filters of the row kernels, as data, and the three operations on an
// error row at the current column: apply a filter, pass, drop.
//
// A filter spreads an error e over the error row around column c: current-row
// taps at c + 1, c + 2, ... (still to be screened in this row), next-row taps
// at c - 1, c - 2, ... (already screened, now holding error for the next row),
// a centre weight that replaces the consumed entry at c together with the
// arriving carry, and a carry weight delivered to the next row one column to
// the right.  Every weight multiplies either e or h = e >> 1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "frame/arith.h"
#include "halftone/screen_state.h"

namespace tk {

enum class ErrorUnit : uint8_t { kError = 0, kHalf = 1 };

struct FilterTap {
    int8_t offset;
    uint8_t weight;
    ErrorUnit unit;
};

constexpr int kMaxFilterTaps = 48;
// Weights of a filter that spreads the whole error (the entries hold 32 times
// an error).
constexpr int kErrorWeightTotal = 32;

struct FilterTaps {
    // Taps on e, then taps on h, each run kept apart so that applying a
    // filter needs no per-tap choice.
    std::array<FilterTap, kMaxFilterTaps> taps{};
    uint8_t errorCount = 0;
    uint8_t count = 0;
    FilterTap centre{};
    FilterTap carry{};

    constexpr void Add(int offset, int weight, ErrorUnit unit) {
        if (weight == 0) return;
        const FilterTap tap{static_cast<int8_t>(offset), static_cast<uint8_t>(weight), unit};
        if (unit == ErrorUnit::kError) {
            for (int k = count; k > errorCount; --k) taps[k] = taps[k - 1];
            taps[errorCount++] = tap;
        } else {
            taps[count] = tap;
        }
        ++count;
    }
    constexpr int Total(ErrorUnit unit) const {
        int total = 0;
        for (int k = 0; k < count; ++k)
            if (taps[k].unit == unit) total += taps[k].weight;
        if (centre.unit == unit) total += centre.weight;
        if (carry.unit == unit) total += carry.weight;
        return total;
    }
};

// A filter has taps for an even and for an odd matrix value m (bit 0 of m);
// most filters use the same taps for both.
struct Filter {
    std::array<FilterTaps, 2> parity;
    constexpr const FilterTaps &For(uint32_t m) const { return parity[m & 1u]; }
};

// Taps from weight lists: right[k] at +(k + 1), left[k] at -(k + 1), all on e.
// A weight of 0 places nothing.
constexpr FilterTaps Taps(std::initializer_list<int> right, std::initializer_list<int> left,
                          int centre, int carry) {
    FilterTaps f;
    int offset = 1;
    for (int w : right) f.Add(offset++, w, ErrorUnit::kError);
    offset = -1;
    for (int w : left) f.Add(offset--, w, ErrorUnit::kError);
    f.centre = FilterTap{0, static_cast<uint8_t>(centre), ErrorUnit::kError};
    f.carry = FilterTap{0, static_cast<uint8_t>(carry), ErrorUnit::kError};
    return f;
}

// Taps of e itself out to the columns +eRight and -eLeft, then of h out to
// +hRight and -hLeft; centre and carry take h.
constexpr FilterTaps SplitTaps(int eRight, int hRight, int eLeft, int hLeft) {
    FilterTaps f;
    for (int j = 1; j <= hRight; ++j) f.Add(j, 1, j <= eRight ? ErrorUnit::kError : ErrorUnit::kHalf);
    for (int j = 1; j <= hLeft; ++j) f.Add(-j, 1, j <= eLeft ? ErrorUnit::kError : ErrorUnit::kHalf);
    f.centre = FilterTap{0, 1, ErrorUnit::kHalf};
    f.carry = FilterTap{0, 1, ErrorUnit::kHalf};
    return f;
}

constexpr Filter Same(const FilterTaps &taps) { return Filter{{taps, taps}}; }
constexpr Filter ByParity(const FilterTaps &even, const FilterTaps &odd) {
    return Filter{{even, odd}};
}

// Applies filter taps with error e at column c; `carry` is the carry of the
// row, consumed and replaced.
inline void ApplyFilter(int32_t *row, uint32_t c, const FilterTaps &f, int32_t e, int32_t &carry) {
    const int32_t units[2] = {e, Asr(e, 1)};
    int32_t *at = row + c;
    int k = 0;
    for (; k < f.errorCount; ++k) at[f.taps[k].offset] = WrapAdd(at[f.taps[k].offset], WrapMul(f.taps[k].weight, e));
    for (; k < f.count; ++k) at[f.taps[k].offset] = WrapAdd(at[f.taps[k].offset], WrapMul(f.taps[k].weight, units[1]));
    *at = WrapAdd(WrapMul(f.centre.weight, units[static_cast<int>(f.centre.unit)]), carry);
    carry = WrapMul(f.carry.weight, units[static_cast<int>(f.carry.unit)]);
}

// A filter's weights by offset for both parities, so that a filter whose
// parities differ can be applied without a branch: each weight is the even
// one plus, under a mask of the odd parity, the odd one's difference.
// Every filter is compiled densely by its kernel's fast sibling, and a tap
// beyond kDenseReach fails that compilation.
constexpr int kDenseReach = 24;
static_assert(kDenseReach <= int(kErrorRowMarginCells), "a filter reaches past the error rows' margins");
constexpr int kDenseColumns = 2 * kDenseReach + 1;
struct DenseFilter {
    // [parity][unit][kDenseReach + offset]; offset 0 holds no tap.
    std::array<std::array<std::array<int32_t, kDenseColumns>, 2>, 2> taps{};
    std::array<std::array<int32_t, 2>, 2> centre{};  // [parity][unit]
    std::array<std::array<int32_t, 2>, 2> carry{};

    friend constexpr bool operator==(const DenseFilter &, const DenseFilter &) = default;
};

constexpr DenseFilter Dense(const Filter &f) {
    DenseFilter d;
    for (int p = 0; p < 2; ++p) {
        const FilterTaps &t = f.parity[p];
        for (int k = 0; k < t.count; ++k)
            d.taps[p][static_cast<int>(t.taps[k].unit)][kDenseReach + t.taps[k].offset] += t.taps[k].weight;
        d.centre[p][static_cast<int>(t.centre.unit)] += t.centre.weight;
        d.carry[p][static_cast<int>(t.carry.unit)] += t.carry.weight;
    }
    return d;
}
template <const Filter &F>
inline constexpr DenseFilter kDense = Dense(F);

// True when two filters spread an error alike, whichever the parity.
constexpr bool SameWeights(const Filter &a, const Filter &b) { return Dense(a) == Dense(b); }

// Weights (even e, odd e, even h, odd h) applied to e and h; the odd ones
// only where oddMask is all ones.
template <int32_t kE0, int32_t kE1, int32_t kH0, int32_t kH1>
[[gnu::always_inline]] inline int32_t Blended(int32_t e, int32_t h, int32_t oddMask) {
    int32_t sum = 0;
    if constexpr (kE0 != 0) sum = WrapAdd(sum, WrapMul(kE0, e));
    if constexpr (kE1 != kE0) sum = WrapAdd(sum, WrapMul(kE1 - kE0, e) & oddMask);
    if constexpr (kH0 != 0) sum = WrapAdd(sum, WrapMul(kH0, h));
    if constexpr (kH1 != kH0) sum = WrapAdd(sum, WrapMul(kH1 - kH0, h) & oddMask);
    return sum;
}

template <const DenseFilter &D, std::size_t J>
[[gnu::always_inline]] inline void AddBlended(int32_t *at, int32_t e, int32_t h, int32_t oddMask) {
    if constexpr (D.taps[0][0][J] != 0 || D.taps[1][0][J] != 0 || D.taps[0][1][J] != 0 ||
                  D.taps[1][1][J] != 0)
        at[static_cast<int>(J) - kDenseReach] =
            WrapAdd(at[static_cast<int>(J) - kDenseReach],
                    Blended<D.taps[0][0][J], D.taps[1][0][J], D.taps[0][1][J], D.taps[1][1][J]>(e, h, oddMask));
}

template <const DenseFilter &D, std::size_t... J>
[[gnu::always_inline]] inline void ApplyDense(int32_t *at, int32_t e, int32_t oddMask, int32_t &carry,
                                             std::index_sequence<J...>) {
    const int32_t h = Asr(e, 1);
    (AddBlended<D, J>(at, e, h, oddMask), ...);
    *at = WrapAdd(Blended<D.centre[0][0], D.centre[1][0], D.centre[0][1], D.centre[1][1]>(e, h, oddMask), carry);
    carry = Blended<D.carry[0][0], D.carry[1][0], D.carry[0][1], D.carry[1][1]>(e, h, oddMask);
}

// ApplyFilter at `at` (the entry of the current column) for a filter known
// when the kernel is compiled, both parities at once: oddMask is all ones
// for an odd matrix value, else 0.
template <const Filter &F>
[[gnu::always_inline]] inline void ApplyFilterBlended(int32_t *at, int32_t oddMask, int32_t e, int32_t &carry) {
    ApplyDense<kDense<F>>(at, e, oddMask, carry, std::make_index_sequence<kDenseColumns>());
}

// Passing (a larger dot was set): half the entry goes right, half stays.
inline void PassErrorRow(int32_t *row, uint32_t c, int32_t &carry) {
    const int32_t h = Asr(row[c], 1);
    row[c + 1] = WrapAdd(row[c + 1], h);
    row[c] = WrapAdd(h, carry);
    carry = 0;
}

// Dropping: the error standing at column c is discarded.
inline void DropErrorRow(int32_t *row, uint32_t c, int32_t &carry) {
    row[c] = carry;
    carry = 0;
}

// ---- Filters of the two-bit square kernel (also used by mode 8) --------

inline constexpr Filter kFilterD1 = Same(Taps({8, 4}, {4, 4}, 8, 4));
inline constexpr Filter kFilterD2 =
    ByParity(Taps({4, 4, 2, 2, 2}, {4, 2, 2, 2}, 4, 4), Taps({4, 4, 2, 2}, {4, 2, 2, 2}, 6, 4));
inline constexpr Filter kFilterD3 = Same(Taps({3, 3, 3, 1, 1, 1, 1}, {3, 2, 2, 2, 2, 1, 1}, 3, 3));
inline constexpr Filter kFilterD4 =
    ByParity(Taps({2, 2, 2, 2, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 1, 1, 1, 1, 1, 1}, 2, 2),
             Taps({2, 2, 2, 2, 1, 1, 1, 1, 1, 0, 1}, {2, 2, 2, 2, 1, 1, 1, 1, 1, 1}, 2, 2));
inline constexpr Filter kFilterN1 = Same(Taps({8, 4}, {8, 4}, 8, 0));
inline constexpr Filter kFilterN2 = Same(Taps({8, 4}, {4, 4}, 12, 0));

// ---- Filters shared by the kernels of other resolution pairs -----------

inline constexpr Filter kFilterG1 = Same(Taps({4, 4, 2, 2}, {4, 4, 2, 2}, 4, 4));
inline constexpr Filter kFilterG2 =
    Same(Taps({2, 2, 2, 2, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1}, 2, 2));
inline constexpr Filter kFilterG3 =
    Same(Taps({2, 2, 2, 2, 2, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 1, 1, 1, 1, 1}, 2, 0));
inline constexpr Filter kFilterGP = ByParity(Taps({8, 4}, {4, 4, 4}, 8, 0), Taps({4, 4, 4}, {8, 4}, 8, 0));
// Band 2 dot filter of the double-width kernel.
inline constexpr Filter kFilterDoubleBand2 =
    Same(Taps({3, 3, 3, 2, 2, 1, 1}, {3, 3, 3, 2, 2, 1, 1}, 2, 0));

// ---- Filters of single kernels ------------------------------------------

// Vertical resolution twice the horizontal.
inline constexpr Filter kFilterHalfBand1 = Same(Taps({4, 4}, {8}, 8, 8));
inline constexpr Filter kFilterHalfBand2 = Same(Taps({4, 2}, {4, 2}, 16, 4));
inline constexpr Filter kFilterHalfBand3 = Same(Taps({2, 2, 2, 2}, {4, 2, 2, 2}, 8, 6));
inline constexpr Filter kFilterHalfBand4 =
    Same(Taps({2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 1, 1, 1, 1, 1}, 2, 2));
inline constexpr Filter kFilterHalfN = Same(Taps({8}, {8}, 16, 0));

// 720 by 360.  Its band 2 filter spreads 34/32 of the error.
inline constexpr Filter kFilter720x360Band2 = Same(Taps({4, 4, 2, 2, 2, 2}, {4, 2, 2, 2, 2, 2}, 4, 0));
inline constexpr Filter kFilter720x360N = Same(Taps({16, 2, 2}, {2, 2, 2}, 4, 2));

// 2880 by 720.  Band 4 weighs e near the column and h = e >> 1 further out.
inline constexpr Filter kFilter2880Band3 =
    Same(Taps({2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 2, 2));
inline constexpr Filter kFilter2880Band4 = Same(SplitTaps(9, 21, 9, 23));
inline constexpr Filter kFilter2880N1 = Same(Taps({8, 8, 4, 2}, {2, 2, 2, 2}, 2, 0));
inline constexpr Filter kFilter2880N2 = Same(Taps({16, 2, 2}, {2, 2, 2, 2}, 4, 0));

// Weights of a whole filter on e, both parities.
constexpr bool SpreadsWhole(const Filter &f, int total) {
    return f.parity[0].Total(ErrorUnit::kError) == total &&
           f.parity[1].Total(ErrorUnit::kError) == total;
}
static_assert(SpreadsWhole(kFilterD1, kErrorWeightTotal) && SpreadsWhole(kFilterD2, kErrorWeightTotal) &&
              SpreadsWhole(kFilterD3, kErrorWeightTotal) && SpreadsWhole(kFilterD4, kErrorWeightTotal) &&
              SpreadsWhole(kFilterN1, kErrorWeightTotal) && SpreadsWhole(kFilterN2, kErrorWeightTotal) &&
              SpreadsWhole(kFilterG1, kErrorWeightTotal) && SpreadsWhole(kFilterG2, kErrorWeightTotal) &&
              SpreadsWhole(kFilterG3, kErrorWeightTotal) && SpreadsWhole(kFilterGP, kErrorWeightTotal) &&
              SpreadsWhole(kFilterDoubleBand2, kErrorWeightTotal) &&
              SpreadsWhole(kFilterHalfBand1, kErrorWeightTotal) && SpreadsWhole(kFilterHalfBand2, kErrorWeightTotal) &&
              SpreadsWhole(kFilterHalfBand3, kErrorWeightTotal) && SpreadsWhole(kFilterHalfBand4, kErrorWeightTotal) &&
              SpreadsWhole(kFilterHalfN, kErrorWeightTotal) && SpreadsWhole(kFilter720x360N, kErrorWeightTotal) &&
              SpreadsWhole(kFilter2880Band3, kErrorWeightTotal) && SpreadsWhole(kFilter2880N1, kErrorWeightTotal) &&
              SpreadsWhole(kFilter2880N2, kErrorWeightTotal));
static_assert(SpreadsWhole(kFilter720x360Band2, 34));
static_assert(kFilter2880Band4.parity[0].Total(ErrorUnit::kError) == 18 &&
              kFilter2880Band4.parity[0].Total(ErrorUnit::kHalf) == 28);

}  // namespace tk
