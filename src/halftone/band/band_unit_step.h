// The pieces of the unit step that the three band kernels share: densities
// and the pool step, the white-pair regimes, pass-down, dot placement, the
// pixel passes and their ends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>

#include "halftone/band/band_rand.h"
#include "halftone/band/band_units.h"

namespace tk {

// Thresholds of the pixel pass: the history mask of each pixel, what is added
// to each pixel's threshold, and the pixels that get a dot without a test.
struct PassRule {
    uint32_t mask[4];
    Wrap32 adjust[4];
    uint32_t forced;
};

using HistoryMasks = uint32_t[4];
constexpr HistoryMasks kMasksNear = {0x111, 0x222, 0x444, 0x888};  // regimes 6 and 7
constexpr HistoryMasks kMasksDense = {0x11, 0x22, 0x44, 0x88};     // regime 9
constexpr int32_t kPoolBonus = 480;  // regime 6's alternative to the penalty

// Values of the four pixels after the pass (less 1020 where a dot was set).
struct PassValues {
    Wrap32 a, b, c, d;
};

// The fast siblings pass kBranchFree: the same values by selects, with no
// branch on the random bits or on a pixel's test (those branches are taken
// at random, and a mispredicted one costs more than the few instructions).
// All bits set when c holds, none otherwise: a select the compiler keeps
// branch-free.
inline uint32_t AllOnesIf(bool c) { return 0u - static_cast<uint32_t>(c); }

// a when c holds, otherwise b, by masks.
inline Wrap32 SelectIf(bool c, Wrap32 a, Wrap32 b) {
    const uint32_t ua = static_cast<uint32_t>(a.raw()), ub = static_cast<uint32_t>(b.raw());
    return static_cast<int32_t>(ub ^ ((ua ^ ub) & AllOnesIf(c)));
}

template <bool kBranchFree = false>
inline void PoolStep(BandUnits &units) {
    if constexpr (kBranchFree) {
        const uint32_t shifted = units.pool >> 4;
        const uint32_t old = *units.rand;
        uint32_t state = old;
        const uint32_t drawn = NextBandRand(state);
        const uint32_t draw = AllOnesIf(shifted == 0);
        *units.rand = old ^ ((state ^ old) & draw);
        units.pool = shifted | (drawn & draw);
        return;
    }
    units.pool >>= 4;
    if (units.pool == 0) units.pool = NextBandRand(*units.rand);
}

// ---- pass-down -------------------------------------------------------------

// The incoming error handed on in quarters: three to the row, one to the next pair.
inline void Down(UnitFrame &f, Wrap32 v) {
    const Wrap32 q = v >> 2;
    UnitState &u = f.u;
    f.E[-2] = u.pending[0];
    f.E[-1] = u.pending[1] + q;
    u.pending[0] = u.pending[2] + q;
    u.pending[1] = 0;
    u.pending[2] = q;
    u.carryTop = q;
    u.carryBottom = 0;
}

// Regimes 1 and 2: a pair without density.
template <class DownFn>
inline void WhiteStep(UnitFrame &f, DownFn down) {
    UnitState &u = f.u;
    if (u.activity == 0) {
        f.E[-2] = u.pending[0];
        f.E[-1] = u.pending[1];
        u.pending[0] = u.pending[2];
        u.pending[2] = 0;
        u.carryTop = 0;
        return;
    }
    u.activity >>= 1;
    down(f, f.IncomingError());
}

// Regime 8 and its kin: every pixel at full density.
template <class DownFn>
inline void FullBlock(UnitFrame &f, DownFn down) {
    f.u.dots = kDotAll;
    down(f, f.IncomingError());
}

// ---- placement of a single dot ----------------------------------------------

inline bool FollowedHas(const UnitFrame &f, uint32_t bit) { return (f.followed & bit) != 0; }

// Regime 4.
inline uint32_t SingleDotPixel(const UnitFrame &f) {
    if (!f.Last()) return kDotD;
    if (!FollowedHas(f, kDotD) && (f.units.pool & 3) != 0) return kDotD;
    if (!FollowedHas(f, kDotC)) return kDotB;
    return kDotC;
}

// Regime 5.
inline uint32_t SecondDotPixel(const UnitFrame &f) {
    if (!f.Last()) return (f.units.pool & 1) == 0 ? kDotD : kDotB;
    if (!FollowedHas(f, kDotA) && (f.units.pool & 3) != 0) return kDotA;
    if (!FollowedHas(f, kDotB)) return kDotB;
    return kDotC;
}

// ---- threshold rules of the pixel pass ---------------------------------------

inline PassRule RuleWith(const HistoryMasks &masks) {
    PassRule rule{{masks[0], masks[1], masks[2], masks[3]}, {0, 0, 0, 0}, 0};
    return rule;
}

// Every pixel on which the followed unit has a dot: + its penalty.
inline PassRule PenaltyRule(const UnitFrame &f, const HistoryMasks &masks) {
    PassRule rule = RuleWith(masks);
    for (int p = 0; p < 4; ++p) rule.adjust[p] = SelectIf(FollowedHas(f, 1u << p), f.penalty[p], 0);
    return rule;
}

// Every pixel on which the followed unit has a dot gets one too.
inline PassRule ForcedRule(const UnitFrame &f, const HistoryMasks &masks) {
    PassRule rule = RuleWith(masks);
    rule.forced = f.followed;
    return rule;
}

// Regimes 6 and 7 of the square grid.
inline PassRule NearRule(const UnitFrame &f, bool poolBonus) {
    if (!f.Last()) return RuleWith(kMasksNear);
    PassRule rule = PenaltyRule(f, kMasksNear);
    if (poolBonus) {
        rule.adjust[0] = SelectIf((f.units.pool & 1) != 0, kPoolBonus, rule.adjust[0]);
        rule.adjust[1] = SelectIf((f.units.pool & 2) != 0, kPoolBonus, rule.adjust[1]);
    }
    return rule;
}

// Regime 9.
inline PassRule DenseRule(const UnitFrame &f) {
    if (f.unitDef.kind == UnitKind::kFirst) return RuleWith(kMasksDense);
    if (f.unitDef.kind == UnitKind::kLast && f.TwoSize()) return PenaltyRule(f, kMasksDense);
    return ForcedRule(f, kMasksDense);
}

// ---- the pixel passes ---------------------------------------------------------

template <bool kBranchFree>
inline void TestPixel(UnitFrame &f, const PassRule &rule, int pixel, Wrap32 &v) {
    const uint32_t bit = 1u << pixel;
    if constexpr (kBranchFree) {
        const uint32_t near = AllOnesIf((f.u.history & rule.mask[pixel]) != 0);
        const Wrap32 offset = static_cast<int32_t>(static_cast<uint32_t>(f.units.offset.raw()) & near);
        const Wrap32 threshold = f.thr + rule.adjust[pixel] + offset;
        const uint32_t dot = AllOnesIf(((rule.forced & bit) != 0) | (v > threshold));
        f.u.dots |= bit & dot;
        v -= static_cast<int32_t>(kFullDotBand & dot);
        return;
    }
    if ((rule.forced & bit) == 0) {
        Wrap32 threshold = f.thr + rule.adjust[pixel];
        if ((f.u.history & rule.mask[pixel]) != 0) threshold += f.units.offset;
        if (v <= threshold) return;
    }
    f.u.dots |= bit;
    v -= kFullDotBand;
}

// The pass of the square grid.  With splitC the error of C leans right.
struct StandardPass {
    PassValues v;
    Wrap32 eb, cDown, cRight;
};

template <bool kBranchFree>
inline StandardPass RunStandardPass(UnitFrame &f, const PassRule &rule, Wrap32 a, bool splitC) {
    StandardPass r;
    r.v.a = a;
    TestPixel<kBranchFree>(f, rule, 0, r.v.a);
    const Wrap32 ea = (r.v.a >> 3) + (r.v.a >> 2);
    r.v.b = f.e1() + ea + f.d[1];
    TestPixel<kBranchFree>(f, rule, 1, r.v.b);
    r.eb = r.v.b >> 2;
    r.v.c = ea + r.eb + f.u.carryBottom + f.d[2];
    TestPixel<kBranchFree>(f, rule, 2, r.v.c);
    r.cDown = r.v.c >> 2;
    r.cRight = r.v.c >> 2;
    if (splitC) {
        r.cDown -= r.v.c >> 5;
        r.cRight += r.v.c >> 5;
    }
    r.v.d = r.cRight + r.eb + (r.v.a >> 2) + f.d[3];
    TestPixel<kBranchFree>(f, rule, 3, r.v.d);
    return r;
}

inline void StandardEnd(UnitFrame &f, const StandardPass &r) {
    UnitState &u = f.u;
    const Wrap32 ed = r.v.d >> 2;
    u.carryTop = r.eb + (r.v.d >> 3);
    u.carryBottom = ed + r.eb;
    u.history = (u.history << 4) | u.dots;
    f.E[-2] = u.pending[0];
    f.E[-1] = u.pending[1] + r.cDown;
    u.pending[0] = u.pending[2] + r.cRight + (r.v.d >> 3);
    u.pending[1] = ed + r.cDown;
    u.pending[2] = ed;
}

// The block residual of units 5 and 10 in regime 6.
inline Wrap32 BlockResidual(const PassValues &v) { return (v.b >> 1) - (v.c >> 2) + v.c + v.d; }

// The wide pass: used by last units of the double grid in regime 7 and by the
// 2880 grid.
template <bool kBranchFree>
inline void RunWidePass(UnitFrame &f, const PassRule &rule, Wrap32 a) {
    UnitState &u = f.u;
    TestPixel<kBranchFree>(f, rule, 0, a);
    Wrap32 b = f.e1() + (a >> 1) + f.d[1];
    TestPixel<kBranchFree>(f, rule, 1, b);
    Wrap32 c = (a >> 2) + (b >> 2) + u.carryBottom + f.d[2];
    TestPixel<kBranchFree>(f, rule, 2, c);
    Wrap32 cD, cL;
    if constexpr (kBranchFree) {
        const bool split = ((u.dots & kDotC) != 0) & ((f.units.pool & 2) != 0);
        const Wrap32 even = (c >> 2) + (c >> 3);
        cD = SelectIf(split, even, c >> 1);
        cL = SelectIf(split, even, c >> 2);
    } else if ((u.dots & kDotC) == 0 || (f.units.pool & 2) == 0) {
        cD = c >> 1;
        cL = c >> 2;
    } else {
        cD = cL = (c >> 2) + (c >> 3);
    }
    Wrap32 d = cD + (b >> 3) + (a >> 2) + f.d[3];
    TestPixel<kBranchFree>(f, rule, 3, d);

    u.history = (u.history << 4) | u.dots;
    u.carryBottom = (d >> 2) + (b >> 2);
    u.carryTop = (b >> 3) + u.carryBottom;
    f.E[-2] = u.pending[0];
    f.E[-1] = u.pending[1] + cL;
    u.pending[0] = u.pending[2] + (c >> 3) + (d >> 2);
    u.pending[1] = (c >> 3) + (d >> 3);
    u.pending[2] = d >> 3;
}

// Regime 9 of the square grid (also the 2880 grid's window for last units).
template <bool kBranchFree>
inline void DensePass(UnitFrame &f) {
    const StandardPass r =
        RunStandardPass<kBranchFree>(f, DenseRule(f), f.e0() + f.u.carryTop + f.d[0], f.Last());
    StandardEnd(f, r);
}

// ---- the unit loop ------------------------------------------------------------

// Kernel hooks: Rules::Step(UnitFrame&) makes the unit step of a unit with
// density, Rules::kBranchFree picks the branch-free forms of the random and
// pixel decisions, Rules::kOffsetBase is the base of the drawn threshold offset and
// Rules::ShortcutDown is the pass-down of unit 13 in a smooth pair without
// ink 6.  One unit, unit i with description unitDef:
template <class Rules>
[[gnu::always_inline]] inline void RunUnit(const UnitDef &unitDef, int i, BandUnits &units,
                                           const BandTables &tables, const PairInks &inks, uint32_t x) {
    UnitState &u = units.unit[i];
    u.dots = 0;
    UnitFrame f{unitDef, u, units, ErrorCells(tables.errorRow[unitDef.errorRow] + x),
                {},   {},    {},    unitDef.follows < 0 ? 0u : units.unit[unitDef.follows].dots,
                {},   tables.poolBonus};

    // Inks 5 and 6 at 0 in a smooth pair: one pool step for the plane, no
    // table, no offset, and the white-pair regimes.
    if (inks.smooth && (unitDef.ink == 5 || unitDef.ink == 6) && inks.amount[0][unitDef.ink] == 0) {
        if (unitDef.kind == UnitKind::kFirst) PoolStep<Rules::kBranchFree>(units);
        const bool threeSizeLast = unitDef.kind == UnitKind::kLast && !f.TwoSize();
        if (threeSizeLast)
            WhiteStep(f, Rules::ShortcutDown);
        else
            WhiteStep(f, Down);
        return;
    }

    const int16_t *table = tables.dotTable[unitDef.table];
    const auto density = [&](int p) {
        const int16_t *entry = table + 4 * (inks.amount[p][unitDef.ink] >> 1);
        int32_t sum = 0;
        for (int c = 0; c < 3; ++c)
            if ((unitDef.columns >> c) & 1) sum += entry[c];
        f.d[p] = 4 * sum;
        f.penalty[p] = 4 * entry[2];
    };
    if (Rules::kBranchFree && inks.smooth) {
        // The four pixels of a smooth pair share their amounts: one entry.
        density(0);
        for (int p = 1; p < 4; ++p) {
            f.d[p] = f.d[0];
            f.penalty[p] = f.penalty[0];
        }
        f.S = f.d[0] + f.d[0] + f.d[0] + f.d[0];
    } else {
        for (int p = 0; p < 4; ++p) density(p);
        for (int p = 0; p < 4; ++p) f.S += f.d[p];
    }
    PoolStep<Rules::kBranchFree>(units);
    if (unitDef.drawsOffset) units.offset = static_cast<int32_t>(units.pool & 31) * 8 + Rules::kOffsetBase;
    // Densities of the dot tables keep S within 0 to 4080; the index is
    // bounded all the same.
    f.thr = tables.thresholds[std::min<uint32_t>(static_cast<uint32_t>(f.S.raw()) >> 4, 255)];
    Rules::Step(f);
}

template <class Rules>
void RunUnits(BandUnits &units, const BandTables &tables, const PairInks &inks, uint32_t x) {
    for (int i = 0; i < kUnitCount; ++i) RunUnit<Rules>(kUnits[i], i, units, tables, inks, x);
}

// The same units unrolled, each unit's description a constant: the fast
// siblings' loop, built with everything it calls inlined.
template <class Rules, std::size_t... I>
[[gnu::always_inline]] inline void RunUnitsUnrolled(BandUnits &units, const BandTables &tables,
                                                    const PairInks &inks, uint32_t x,
                                                    std::index_sequence<I...>) {
    (RunUnit<Rules>(kUnits[I], static_cast<int>(I), units, tables, inks, x), ...);
}

}  // namespace tk
