// The unit step of the 2880 by 720 grid: a light regime whose single dot
// spreads far along the row, and a medium or dense wide pass chosen by a
// random bound.
#include "halftone/band/band_unit_step.h"

namespace tk {

namespace {

constexpr uint32_t kActivityTop = k2880Kernel.activityStart << 1;
constexpr int32_t kLightEnd = 273;        // S below this: at most one dot
constexpr int32_t kBoundBase = 21;        // medium/dense bound: ((pool & 15) + 21) x 16
constexpr int32_t kWindowLow = 2048;      // last units between these take the dense
constexpr int32_t kWindowHigh = 2881;     // pass of the square grid

// Pass-down of first and middle units.
void DownF(UnitFrame &f, Wrap32 v) {
    UnitState &u = f.u;
    const Wrap32 q = v >> 2, o = v >> 3;
    f.E[-3] += q;
    f.E[-2] = u.pending[0];
    f.E[-1] = u.pending[1] + o;
    u.pending[0] = u.pending[2] + o;
    u.pending[1] = 0;
    u.pending[2] = o;
    f.E[4] += q;
    u.carryTop = o;
    u.carryBottom = 0;
}

// Pass-down of last units.
void DownL(UnitFrame &f, Wrap32 v) {
    UnitState &u = f.u;
    const Wrap32 o = v >> 3, m = (v >> 4) + o;
    f.E[-4] += m;
    f.E[-2] = u.pending[0] + m;
    f.E[-1] = u.pending[1];
    u.pending[0] = u.pending[2] + o;
    u.pending[1] = 0;
    u.pending[2] = o;
    f.E[4] += m;
    u.carryTop = m;
    u.carryBottom = 0;
}

void DownByKind(UnitFrame &f, Wrap32 v) {
    if (f.Last())
        DownL(f, v);
    else
        DownF(f, v);
}

uint32_t LightDotPixel(const UnitFrame &f) {
    if (!f.Last()) return kDotB;
    const bool freeChoice = (f.units.pool & 2) == 0;
    if ((f.units.pool & 1) == 0) return freeChoice && !FollowedHas(f, kDotA) ? kDotA : kDotC;
    return freeChoice && !FollowedHas(f, kDotB) ? kDotB : kDotD;
}

// ---- the wide spread of a single dot, by the block's density -----------------------

// The shares of r = v - 1020 that the spread hands out.
enum Share : uint8_t {
    kF,         // r >> 5
    kT,         // (e + f) >> 2
    kW,         // f + (f >> 1)
    kH,         // r >> 4
    kFG,        // f + g
    kGH,        // g + h
    kHalfGH,    // (g + h) >> 1
    kHmG,       // h - g
    kHmK,       // h - k
    kKH,        // k + h
    kFH,        // f + h
    kKGH,       // k + g + h
    kE,         // r >> 3
    kEmG,       // e - g
    kGE,        // g + e
    kFE,        // f + e
    kEmF,       // e - f
    kHEmF,      // h + e - f
    kHmHalfF,   // h - (f >> 1)
    kShareCount
};

struct ShareAdd {
    int8_t column;  // relative to the pair's left column
    Share share;
};

struct WideSpreadRow {
    int32_t lastS;          // the row serves S up to this value
    ShareAdd adds[16];
    uint8_t addCount;
    Share right;            // E[x - 1] := P1 + right
    Share pending0;         // pending := (P2 + pending0, pending1, pending2)
    Share pending1;
    Share pending2;
    Share carryTop;
    Share carryBottom;
};

constexpr WideSpreadRow kWideSpread[] = {
    {16,
     {{-17, kF}, {-15, kF}, {-13, kF}, {-11, kT}, {-9, kT}, {-7, kW}, {-5, kW}, {-3, kW},
      {4, kH}, {6, kH}, {8, kW}, {10, kT}, {12, kT}, {14, kF}, {16, kF}, {18, kF}},
     16, kH, kH, kHmHalfF, kH, kH, kHmHalfF},
    {32,
     {{-15, kF}, {-13, kF}, {-11, kW}, {-9, kW}, {-7, kW}, {-5, kW}, {-3, kW},
      {4, kH}, {6, kH}, {8, kW}, {10, kW}, {12, kW}, {14, kF}, {16, kF}},
     14, kH, kH, kH, kH, kH, kH},
    {48,
     {{-13, kF}, {-11, kFG}, {-9, kFG}, {-7, kFG}, {-5, kFG}, {-3, kFG},
      {4, kGH}, {6, kGH}, {8, kH}, {10, kH}, {12, kFG}, {14, kF}},
     12, kH, kH, kH, kH, kH, kH},
    {64,
     {{-11, kHalfGH}, {-9, kHmG}, {-7, kHmG}, {-5, kHmK}, {-3, kH},
      {4, kFH}, {6, kKGH}, {8, kGH}, {10, kH}, {12, kHmK}},
     10, kH, kH, kH, kH, kH, kH},
    {80,
     {{-9, kHmG}, {-7, kHmK}, {-5, kH}, {-3, kKH}, {4, kFH}, {6, kFH}, {8, kGH}, {10, kH}},
     8, kH, kGH, kH, kH, kEmG, kH},
    {112,
     {{-7, kF}, {-5, kHmG}, {-3, kH}, {4, kGE}, {6, kEmG}, {8, kGH}},
     6, kGH, kFH, kGH, kGH, kE, kGH},
    {176,
     {{-5, kF}, {-3, kH}, {4, kFE}, {6, kE}, {8, kH}},
     5, kFH, kGH, kGH, kGH, kGE, kGH},
    {kLightEnd - 1,
     {{-3, kH}, {4, kHEmF}, {6, kE}},
     3, kEmF, kE, kEmF, kE, kE, kEmF},
};

void WideSpread(UnitFrame &f, Wrap32 r) {
    const Wrap32 h = r >> 4, e = r >> 3, fs = r >> 5, g = r >> 6, k = r >> 7;
    Wrap32 share[kShareCount];
    share[kF] = fs;
    share[kT] = (e + fs) >> 2;
    share[kW] = fs + (fs >> 1);
    share[kH] = h;
    share[kFG] = fs + g;
    share[kGH] = g + h;
    share[kHalfGH] = (g + h) >> 1;
    share[kHmG] = h - g;
    share[kHmK] = h - k;
    share[kKH] = k + h;
    share[kFH] = fs + h;
    share[kKGH] = k + g + h;
    share[kE] = e;
    share[kEmG] = e - g;
    share[kGE] = g + e;
    share[kFE] = fs + e;
    share[kEmF] = e - fs;
    share[kHEmF] = h + e - fs;
    share[kHmHalfF] = h - (fs >> 1);

    const WideSpreadRow *row = kWideSpread;
    while (f.S > row->lastS) ++row;

    UnitState &u = f.u;
    for (int i = 0; i < row->addCount; ++i) f.E[row->adds[i].column] += share[row->adds[i].share];
    f.E[-2] = u.pending[0];
    f.E[-1] = u.pending[1] + share[row->right];
    u.pending[0] = u.pending[2] + share[row->pending0];
    u.pending[1] = share[row->pending1];
    u.pending[2] = share[row->pending2];
    u.carryTop = share[row->carryTop];
    u.carryBottom = share[row->carryBottom];
}

// ---- the wide pass's thresholds ------------------------------------------------------

constexpr HistoryMasks kMasksMedium = {0x1FF, 0x3FF, 0x4FF, 0xCFF};
constexpr HistoryMasks kMasksWideDense = {0x1F, 0x3F, 0x4F, 0xCF};

PassRule WideRule(const UnitFrame &f, bool dense) {
    const HistoryMasks &masks = dense ? kMasksWideDense : kMasksMedium;
    switch (f.unitDef.kind) {
        case UnitKind::kFirst:
            return RuleWith(masks);
        case UnitKind::kMiddle:
            return dense ? ForcedRule(f, masks) : RuleWith(masks);
        case UnitKind::kLast:
            break;
    }
    return dense && !f.TwoSize() ? ForcedRule(f, masks) : PenaltyRule(f, masks);
}

template <bool kFast>
struct WideStep {
    static constexpr bool kBranchFree = kFast;
    static constexpr int32_t kOffsetBase = 96;
    static void ShortcutDown(UnitFrame &f, Wrap32 v) { DownL(f, v); }

    static void Step(UnitFrame &f) {
        UnitState &u = f.u;
        if (f.S == 0) {
            WhiteStep(f, DownByKind);
            return;
        }
        u.activity = (u.activity | kActivityTop) >> 1;

        if (f.S < kLightEnd) {
            const Wrap32 v = f.IncomingError() + f.S;
            if (v <= f.thr + f.PoolBits(15)) {
                DownByKind(f, v);
                return;
            }
            u.dots = LightDotPixel(f);
            WideSpread(f, v - kFullDotBand);
            return;
        }

        const Wrap32 bound = static_cast<int32_t>(((f.units.pool & 15) + kBoundBase) * 16);
        const bool dense = f.S > bound;
        if (dense && f.S == kFullBlock) {
            FullBlock(f, DownByKind);
            return;
        }
        if (dense && f.Last() && f.S > kWindowLow && f.S < kWindowHigh) {
            DensePass<kBranchFree>(f);
            return;
        }
        RunWidePass<kBranchFree>(f, WideRule(f, dense), f.e0() + u.carryTop + f.d[0]);
    }
};

}  // namespace

void BandUnits2880(BandUnits &units, const BandTables &tables, const PairInks &inks, uint32_t x) {
    RunUnits<WideStep<false>>(units, tables, inks, x);
}

[[gnu::flatten]] void BandUnits2880Fast(BandUnits &units, const BandTables &tables, const PairInks &inks,
                                        uint32_t x) {
    RunUnitsUnrolled<WideStep<true>>(units, tables, inks, x, std::make_index_sequence<kUnitCount>());
}

}  // namespace tk
