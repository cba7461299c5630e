// The seventeen screening units of the band kernels: their table, their
// per-call state and the pieces of the unit step that the three kernels
// share.
#pragma once

#include <cassert>
#include <compare>
#include <cstdint>

#include "frame/arith.h"
#include "halftone/band/band_rand.h"
#include "halftone/dot_scale.h"
#include "halftone/screen_state.h"

namespace tk {

// A value of the screening arithmetic: 32-bit two's complement, + and -
// wrap, >> is the arithmetic shift.
class Wrap32 {
public:
    constexpr Wrap32() = default;
    constexpr Wrap32(int32_t v) : v_(v) {}  // plain integers mix freely
    constexpr int32_t raw() const { return v_; }

    friend constexpr Wrap32 operator+(Wrap32 a, Wrap32 b) { return WrapAdd(a.v_, b.v_); }
    friend constexpr Wrap32 operator-(Wrap32 a, Wrap32 b) { return WrapSub(a.v_, b.v_); }
    friend constexpr Wrap32 operator>>(Wrap32 a, int s) { return a.v_ >> s; }
    constexpr Wrap32 &operator+=(Wrap32 b) { return *this = *this + b; }
    constexpr Wrap32 &operator-=(Wrap32 b) { return *this = *this - b; }
    friend constexpr bool operator==(Wrap32, Wrap32) = default;
    friend constexpr auto operator<=>(Wrap32, Wrap32) = default;

private:
    int32_t v_ = 0;
};

// One cell of an error row.
class ErrorCell {
public:
    explicit ErrorCell(int32_t *cell) : cell_(cell) {}
    void operator=(Wrap32 v) { *cell_ = v.raw(); }
    void operator+=(Wrap32 v) { *cell_ = WrapAdd(*cell_, v.raw()); }
    operator Wrap32() const { return *cell_; }

private:
    int32_t *cell_;
};

// Columns a unit step reaches from its pair's left column, either way (the
// widest spread of the 2880 kernel).
constexpr int kBandUnitReach = 18;
static_assert(kBandUnitReach <= int(kErrorRowMarginCells), "a unit step reaches past the error rows' margins");

// An error row seen from the pair whose left column is x: E[k] is column x + k.
class ErrorCells {
public:
    explicit ErrorCells(int32_t *columnX) : x_(columnX) {}
    ErrorCell operator[](int k) const {
        assert(k >= -kBandUnitReach && k <= kBandUnitReach);
        return ErrorCell(x_ + k);
    }

private:
    int32_t *x_;
};

// Scales and sizes of the band screening.
constexpr int32_t kFullBlock = 4 * kFullDotBand;  // all four pixels of a pair at full density
constexpr int kUnitCount = 17;
constexpr int kInkCount = 7;
constexpr int kPlaneCount = 7;

// Dot flags of the four pixels of a pair (A, B top; C, D bottom).
enum PixelBit : uint32_t { kDotA = 1, kDotB = 2, kDotC = 4, kDotD = 8, kDotAll = 15 };

enum class UnitKind : uint8_t { kFirst, kMiddle, kLast };
// Dot tables: the cumulative table of the two-size inks and the direct table
// of the three-size inks.
enum DotTable : uint8_t { kCumulative = 0, kDirect = 1 };

struct UnitDef {
    uint8_t plane;
    uint8_t ink;
    DotTable table;
    uint8_t columns;       // bit c set when the unit's density takes column c
    UnitKind kind;
    int8_t follows;        // index of the unit whose dots it consults, -1 for none
    uint8_t errorRow;
    bool drawsOffset;
    bool blockResidual;    // ends regime 6 with the block residual
};

constexpr uint8_t kCol0 = 1, kCol1 = 2, kCol2 = 4;

// The units in the order they run for every pair.
constexpr UnitDef kUnits[kUnitCount] = {
    {0, 0, kCumulative, kCol1, UnitKind::kFirst, -1, 0, true, false},
    {0, 0, kCumulative, kCol0, UnitKind::kLast, 0, 1, true, false},
    {4, 1, kDirect, kCol2, UnitKind::kFirst, -1, 14, false, false},
    {4, 1, kDirect, kCol2 | kCol1, UnitKind::kMiddle, 2, 8, false, false},
    {4, 1, kDirect, kCol2 | kCol1 | kCol0, UnitKind::kLast, 3, 9, true, true},
    {1, 2, kCumulative, kCol1, UnitKind::kFirst, -1, 2, false, false},
    {1, 2, kCumulative, kCol0, UnitKind::kLast, 5, 3, true, false},
    {5, 3, kDirect, kCol2, UnitKind::kFirst, -1, 15, false, false},
    {5, 3, kDirect, kCol2 | kCol1, UnitKind::kMiddle, 7, 10, false, false},
    {5, 3, kDirect, kCol2 | kCol1 | kCol0, UnitKind::kLast, 8, 11, true, true},
    {6, 6, kDirect, kCol2, UnitKind::kFirst, -1, 16, false, false},
    {6, 6, kDirect, kCol2 | kCol1, UnitKind::kMiddle, 10, 12, false, false},
    {6, 6, kDirect, kCol2 | kCol1 | kCol0, UnitKind::kLast, 11, 13, true, false},
    {2, 4, kCumulative, kCol1, UnitKind::kFirst, -1, 4, false, false},
    {2, 4, kCumulative, kCol0, UnitKind::kLast, 13, 5, true, false},
    {3, 5, kCumulative, kCol1, UnitKind::kFirst, -1, 6, false, false},
    {3, 5, kCumulative, kCol0, UnitKind::kLast, 15, 7, true, false},
};

// The units of each plane: two-size planes have no middle unit (-1).
struct PlaneUnits {
    int8_t first;
    int8_t middle;
    int8_t last;
};
constexpr PlaneUnits kPlaneUnits[kPlaneCount] = {
    {0, -1, 1}, {5, -1, 6}, {13, -1, 14}, {15, -1, 16}, {2, 3, 4}, {7, 8, 9}, {10, 11, 12},
};

// Running state of one unit, reset at the start of every call.
struct UnitState {
    Wrap32 pending[3];
    Wrap32 carryTop;
    Wrap32 carryBottom;
    uint32_t activity;
    uint32_t history;
    uint32_t dots;
};

// State of all units of one call, and the random bits they share.
struct BandUnits {
    UnitState unit[kUnitCount];
    uint32_t pool;
    Wrap32 offset;
    // The generator the pool draws from: the state of the thread that
    // makes the call, taken once.
    uint32_t *rand = &BandRandState();
};

// What the units read from the context during a call.
struct BandTables {
    const int16_t *thresholds;       // 256 entries
    const int16_t *dotTable[2];      // cumulative and direct, 512 entries of 4 values
    int32_t *errorRow[kUnitCount];   // cell of column 0 of each error row
    bool poolBonus;                  // the double grid's regime 6 may take the pool bonus
};

// Ink amounts of the four pixels of a pair (0 to 1020), and whether the pair
// went through the colour path as a smooth pair.
struct PairInks {
    int32_t amount[4][kInkCount];
    bool smooth;
};

// One unit at the pair whose left column is x.
struct UnitFrame {
    const UnitDef &unitDef;
    UnitState &u;
    BandUnits &units;
    ErrorCells E;
    Wrap32 d[4];        // densities of A, B, C, D
    Wrap32 S;
    Wrap32 penalty[4];
    uint32_t followed;  // dots of the followed unit in this pair
    Wrap32 thr;
    bool poolBonus;

    bool Last() const { return unitDef.kind == UnitKind::kLast; }
    bool TwoSize() const { return unitDef.table == kCumulative; }
    Wrap32 e0() const { return E[0]; }
    Wrap32 e1() const { return E[1]; }
    Wrap32 IncomingError() const { return e0() + e1() + u.carryTop + u.carryBottom; }
    Wrap32 PoolBits(uint32_t mask) const { return static_cast<int32_t>(units.pool & mask); }
};

// Runs the seventeen units for one pair; one per kernel.
using BandUnitsFn = void (*)(BandUnits &units, const BandTables &tables, const PairInks &inks,
                             uint32_t x);

void BandUnitsSquare(BandUnits &units, const BandTables &tables, const PairInks &inks, uint32_t x);
void BandUnitsDouble(BandUnits &units, const BandTables &tables, const PairInks &inks, uint32_t x);
void BandUnits2880(BandUnits &units, const BandTables &tables, const PairInks &inks, uint32_t x);
// Their fast siblings: the units unrolled, each unit's description a constant.
void BandUnitsSquareFast(BandUnits &units, const BandTables &tables, const PairInks &inks, uint32_t x);
void BandUnitsDoubleFast(BandUnits &units, const BandTables &tables, const PairInks &inks, uint32_t x);
void BandUnits2880Fast(BandUnits &units, const BandTables &tables, const PairInks &inks, uint32_t x);

// A kernel as the pair loop sees it.
struct BandKernelRules {
    uint32_t activityStart;
    BandUnitsFn runUnits;
    bool planeBits;  // plane codes by bit operations (the fast siblings)
};

inline constexpr BandKernelRules kSquareKernel{0x10, BandUnitsSquare, false};
inline constexpr BandKernelRules kDoubleKernel{0x40, BandUnitsDouble, false};
inline constexpr BandKernelRules k2880Kernel{0x800, BandUnits2880, false};
inline constexpr BandKernelRules kSquareKernelFast{0x10, BandUnitsSquareFast, true};
inline constexpr BandKernelRules kDoubleKernelFast{0x40, BandUnitsDoubleFast, true};
inline constexpr BandKernelRules k2880KernelFast{0x800, BandUnits2880Fast, true};

}  // namespace tk
