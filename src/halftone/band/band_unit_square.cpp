// The unit step of the square grid and of the double horizontal grid: the
// same regimes, with the double grid's own bounds, pass-down and spreads.
#include "halftone/band/band_unit_step.h"

namespace tk {

namespace {

// Regime 6 without a dot in the block test (first and middle units of both
// grids, and last units of the square grid).
void QuietBlock(UnitFrame &f, Wrap32 t) {
    // The shares of t add up to t: with t = 160, E[-2], E[-1] and E[3] get 10, 20 and 20, pending
    // 20, 20 and 10, the carries 40 and 20. On entry pending holds what is gathered for columns x
    // - 2, x - 1 and x, on exit for x, x + 1 and x + 2, so the slots must be read in this order
    // before they are overwritten.
    UnitState &u = f.u;
    f.E[-2] = u.pending[0] + (t >> 4);
    f.E[-1] = u.pending[1] + (t >> 3);
    // Column x + 3 is the next pair's e1, so this share is still read in the current pass along
    // the row.
    f.E[3] += t >> 3;
    u.pending[0] = u.pending[2] + (t >> 3);
    u.pending[1] = t >> 3;
    u.pending[2] = t >> 4;
    u.carryTop = t >> 2;
    u.carryBottom = t >> 3;
    // An empty pair takes a history nibble too. The near masks test one pixel over three nibbles
    // (0x111 is A), so skipping the shift would keep old dots in view for longer.
    u.history <<= 4;
}

// ---- the square grid ------------------------------------------------------------

struct SquareRules {
    // The step ORs this bit in and shifts right once, which leaves activityStart as the top bit.
    // From 0x10, five white pairs in a row still pass error down before WhiteStep finds activity
    // at 0.
    static constexpr uint32_t kActivityTop = kSquareKernel.activityStart << 1;
    // The drawn offset is this plus 8 times the pool's low five bits, so 48 to 296.
    static constexpr int32_t kOffsetBase = 48;
    // Lower bounds on S, the density sum of the four pixels: 96 is still regime 4, 100 is regime
    // 5, 320 is the end of regime 6.
    static constexpr int32_t kRegime5 = 97, kRegime6 = 193, kRegime7 = 321, kRegime9 = 577;
    static constexpr bool kWideLastRegime7 = false;

    // The qualifier is required: a plain Down here would name this member and call itself.
    static void Down(UnitFrame &f, Wrap32 v) { tk::Down(f, v); }
    static void ShortcutDown(UnitFrame &f, Wrap32 v) { tk::Down(f, v); }
    static bool PoolBonus(const UnitFrame &) { return true; }

    // Regime 4's dot: its error spread wider the lighter the block.
    static void SingleDotSpread(UnitFrame &f, Wrap32 r) {
        // The shares add up to r, short only of what the shifts round off: for r = -800, h is -50
        // and e is -100, and four h plus six e give -800.
        UnitState &u = f.u;
        const Wrap32 h = r >> 4, e = r >> 3;
        f.E[-5] += h;
        f.E[-3] += e;
        f.E[-2] = u.pending[0];
        f.E[-1] = u.pending[1] + e;
        u.pending[0] = u.pending[2] + e;
        u.pending[1] = e;
        u.pending[2] = e;
        f.E[4] += h;
        f.E[6] += h;
        u.carryTop = e;
        u.carryBottom = h;
        // Widening moves error without adding any: the two outer h come out of carryBottom and
        // pending[1], and at 16 or less the remaining h of pending[1] is split between columns x -
        // 9 and x + 10.
        if (f.S <= 32) {
            f.E[-7] += h;
            f.E[8] += h;
            u.carryBottom = 0;
            u.pending[1] = h;
            if (f.S <= 16) {
                f.E[-9] += h >> 1;
                f.E[10] += h >> 1;
                u.pending[1] = 0;
            }
        }
    }

    static void SecondDotSpread(UnitFrame &f, Wrap32 r) {
        UnitState &u = f.u;
        f.E[-3] += r >> 4;
        f.E[-2] = u.pending[0];
        f.E[-1] = u.pending[1] + (r >> 3);
        u.pending[0] = u.pending[2] + (r >> 4) + (r >> 2);
        u.pending[1] = 0;
        u.pending[2] = r >> 3;
        u.carryTop = r >> 2;
        u.carryBottom = 0;
        f.E[4] += r >> 3;
        if (!f.Last()) {
            if (f.S < 145) {
                f.E[-5] += r >> 4;
                f.E[6] += r >> 4;
            }
        } else if (f.S < 145 || (f.units.pool & 3) == 0) {
            // One sixteenth moves from column x to column x + 6, so the total is unchanged. From S
            // = 145 on this happens only when the pool's low two bits are 0.
            f.E[6] += r >> 4;
            u.pending[0] -= r >> 4;
        }
    }

    static void QuietBlockLast(UnitFrame &f, Wrap32 t) { QuietBlock(f, t); }

    static void BlockResidualEnd(UnitFrame &f, const PassValues &v) {
        UnitState &u = f.u;
        // R is the error the pass has not used up: A gives all of its error to B, C and D, B keeps
        // a half, C three quarters and D everything.
        const Wrap32 R = BlockResidual(v);
        u.carryBottom = R >> 3;
        // Passing the block test does not ensure a dot, as each pixel has its own threshold. This
        // path leaves the history unshifted.
        if (u.dots == 0) {
            u.carryTop = R >> 2;
            f.E[-2] = u.pending[0];
            f.E[-1] = u.pending[1] + (R >> 3);
            u.pending[0] = u.pending[2] + (R >> 2);
            u.pending[1] = R >> 3;
            u.pending[2] = R >> 3;
            return;
        }
        u.history = (u.history << 4) | u.dots;
        f.E[-2] = u.pending[0] + (R >> 3);
        f.E[3] += R >> 3;
        u.carryTop = R >> 3;
        // A and C are the left column. A dot there moves a sixteenth of R from column x + 2 to
        // column x - 1.
        if ((u.dots & (kDotA | kDotC)) == 0) {
            f.E[-1] = u.pending[1] + (R >> 3);
            u.pending[0] = u.pending[2] + (R >> 3);
            u.pending[1] = R >> 3;
            u.pending[2] = R >> 3;
        } else {
            f.E[-1] = u.pending[1] + (R >> 4) + (R >> 3);
            u.pending[0] = u.pending[2] + (R >> 3);
            u.pending[1] = R >> 3;
            u.pending[2] = R >> 4;
        }
    }
};

// ---- the double horizontal grid -------------------------------------------------

// Pass-down of the double grid: more of the error goes to the next pair.
void Down2(UnitFrame &f, Wrap32 v) {
    // For v = 80, q is 10: carryTop and column x - 1 get 30 each, columns x and x + 2 get 10 each.
    UnitState &u = f.u;
    const Wrap32 q = v >> 3;
    u.carryTop = (v >> 2) + q;
    f.E[-2] = u.pending[0];
    f.E[-1] = u.pending[1] + u.carryTop;
    u.pending[0] = u.pending[2] + q;
    u.pending[1] = 0;
    u.pending[2] = q;
    u.carryBottom = 0;
}

constexpr int32_t kDoubleNarrowLast = 81;  // last units from here on spread regime 4 narrow

struct DoubleRules {
    // Starting from 0x40, seven white pairs in a row still pass error down.
    static constexpr uint32_t kActivityTop = kDoubleKernel.activityStart << 1;
    static constexpr int32_t kOffsetBase = 48;
    static constexpr int32_t kRegime5 = 129, kRegime6 = 209, kRegime7 = 449, kRegime9 = 769;
    static constexpr bool kWideLastRegime7 = true;

    static void Down(UnitFrame &f, Wrap32 v) { Down2(f, v); }
    static void ShortcutDown(UnitFrame &f, Wrap32 v) { Down2(f, v); }
    static bool PoolBonus(const UnitFrame &f) { return f.poolBonus; }

    static void SingleDotSpread(UnitFrame &f, Wrap32 r) {
        UnitState &u = f.u;
        const Wrap32 h = r >> 4, e = r >> 3;
        // Both spreads hand out sixteen sixteenths of r. This one reaches from x - 7 to x + 8, the
        // narrow one from x - 5 to x + 6 with five sixteenths on column x + 2.
        if (!f.Last() || f.S < kDoubleNarrowLast) {
            f.E[-7] += h;
            f.E[-5] += e;
            f.E[-3] += h;
            f.E[-2] = u.pending[0];
            f.E[-1] = u.pending[1] + e;
            u.pending[0] = u.pending[2] + h;
            u.pending[1] = h;
            u.pending[2] = h;
            f.E[4] += e;
            f.E[6] += h;
            f.E[8] += h;
            u.carryTop = e;
            u.carryBottom = h;
            return;
        }
        f.E[-5] += h;
        f.E[-3] += e;
        f.E[-2] = u.pending[0];
        f.E[-1] = u.pending[1] + e;
        u.pending[0] = u.pending[2] + e;
        u.pending[1] = 0;
        u.pending[2] = h + e + e;
        f.E[4] += h;
        f.E[6] += h;
        u.carryTop = e;
        u.carryBottom = 0;
    }

    static void SecondDotSpread(UnitFrame &f, Wrap32 r) {
        UnitState &u = f.u;
        const Wrap32 h = r >> 4, e = r >> 3;
        if (!f.Last()) {
            f.E[-5] += h;
            f.E[-3] += e;
            f.E[-2] = u.pending[0];
            f.E[-1] = u.pending[1] + h + e;
            u.pending[0] = u.pending[2] + e;
            u.pending[1] = 0;
            u.pending[2] = h + e;
            f.E[4] += e;
            f.E[6] += h;
            u.carryTop = e;
            u.carryBottom = 0;
            return;
        }
        // The two g shares make one sixteenth together, which completes the whole of r.
        const Wrap32 g = r >> 5;
        f.E[4] += h + e;
        f.E[3] += e;
        f.E[-3] += e;
        f.E[-2] = u.pending[0] + e;
        f.E[-1] = u.pending[1] + e;
        u.pending[0] = u.pending[2] + g;
        u.pending[1] = g;
        u.pending[2] = h;
        u.carryTop = e;
        u.carryBottom = h;
    }

    static void QuietBlockLast(UnitFrame &f, Wrap32 t) {
        UnitState &u = f.u;
        // Unlike QuietBlock, nothing is added to columns x - 2 and x + 3; column x - 1 gets a
        // quarter instead.
        f.E[-2] = u.pending[0];
        u.carryTop = t >> 2;
        f.E[-1] = u.pending[1] + (t >> 2);
        u.pending[0] = u.pending[2] + (t >> 3);
        u.pending[1] = t >> 3;
        u.pending[2] = t >> 3;
        u.carryBottom = t >> 3;
        u.history <<= 4;
    }

    static void BlockResidualEnd(UnitFrame &f, const PassValues &v) {
        UnitState &u = f.u;
        const Wrap32 R = BlockResidual(v);
        const Wrap32 r8 = R >> 3, r16 = R >> 4;
        if (u.dots == 0) {
            f.E[-2] = u.pending[0];
            u.carryTop = R >> 2;
            f.E[-1] = u.pending[1] + (R >> 2);
            u.pending[0] = u.pending[2] + r8;
            u.pending[1] = r8;
            u.pending[2] = r8;
            u.carryBottom = r8;
            return;
        }
        u.history = (u.history << 4) | u.dots;
        f.E[-2] = u.pending[0] + r16 + r8;
        f.E[3] += r16 + r8;
        u.carryBottom = r16;
        u.carryTop = r8;
        // The same pool bit that can give pixel B the bonus in NearRule decides here whether a
        // sixteenth of R goes to column x + 2 or to x - 1.
        if ((f.units.pool & 2) == 0) {
            f.E[-1] = u.pending[1] + r8;
            u.pending[0] = u.pending[2] + r16;
            u.pending[1] = r16;
            u.pending[2] = r16 + r8;
        } else {
            f.E[-1] = u.pending[1] + r16 + r8;
            u.pending[0] = u.pending[2] + r16;
            u.pending[1] = r16;
            u.pending[2] = r8;
        }
    }
};

// ---- the step ---------------------------------------------------------------------

template <class Rules>
void SquareGridStep(UnitFrame &f) {
    UnitState &u = f.u;
    // This must come before the activity update: WhiteStep ages activity itself, and marking the
    // pair active would keep the pass-down from ever running out.
    if (f.S == 0) {
        WhiteStep(f, Rules::Down);
        return;
    }
    u.activity = (u.activity | Rules::kActivityTop) >> 1;

    if (f.S < Rules::kRegime6) {  // regimes 4 and 5: at most one dot
        const Wrap32 v = f.IncomingError() + f.S;
        // The pool's low four bits add 0 to 15 of noise to the threshold. Without a dot the whole
        // of v is passed on.
        if (v <= f.thr + f.PoolBits(15)) {
            Rules::Down(f, v);
        } else if (f.S < Rules::kRegime5) {
            u.dots = SingleDotPixel(f);
            // A dot takes a full 1020 from v, so v = 220 leaves -800 to spread as a debt on the
            // neighbours.
            Rules::SingleDotSpread(f, v - kFullDotBand);
        } else {
            u.dots = SecondDotPixel(f);
            Rules::SecondDotSpread(f, v - kFullDotBand);
        }
        return;
    }

    if (f.S < Rules::kRegime7) {  // regime 6: a block test first
        // carryTop now includes e0, so the pass below starts from d[0] + carryTop; adding e0 again
        // would count it twice. Each way out of this regime overwrites carryTop.
        u.carryTop += f.e0();
        const Wrap32 t = u.carryTop + f.e1() + u.carryBottom + f.S;
        if (t <= f.thr) {
            if (f.Last())
                Rules::QuietBlockLast(f, t);
            else
                QuietBlock(f, t);
            return;
        }
        const StandardPass r =
            RunStandardPass<Rules::kBranchFree>(f, NearRule(f, Rules::PoolBonus(f)), f.d[0] + u.carryTop, false);
        if (f.unitDef.blockResidual)
            Rules::BlockResidualEnd(f, r.v);
        else
            StandardEnd(f, r);
        return;
    }

    // Only the top-left pixel's input is summed here; the passes add e1 and carryBottom
    // themselves.
    const Wrap32 a = f.e0() + u.carryTop + f.d[0];
    if (f.S < Rules::kRegime9) {  // regime 7
        if (Rules::kWideLastRegime7 && f.Last()) {
            RunWidePass<Rules::kBranchFree>(f, PenaltyRule(f, kMasksNear), a);
        } else {
            StandardEnd(f, RunStandardPass<Rules::kBranchFree>(f, NearRule(f, false), a, false));
        }
        return;
    }

    // The density of 4080 and four dots of 1020 cancel out, so just the incoming error is passed
    // on.
    if (f.S == kFullBlock) {  // regime 8
        FullBlock(f, Rules::Down);
        return;
    }
    // First units test plainly and two-size last units add the penalty; the others repeat the
    // followed unit's dots.
    DensePass<Rules::kBranchFree>(f);  // regime 9
}

template <class GridRules, bool kFast>
struct GridStep : GridRules {
    // SquareGridStep sees this constant and the inherited grid rules through one type, so the
    // plain and fast kernels share one step.
    static constexpr bool kBranchFree = kFast;
    static void Step(UnitFrame &f) { SquareGridStep<GridStep>(f); }
};
using SquareStep = GridStep<SquareRules, false>;
using DoubleStep = GridStep<DoubleRules, false>;
using SquareStepFast = GridStep<SquareRules, true>;
using DoubleStepFast = GridStep<DoubleRules, true>;

}  // namespace

void BandUnitsSquare(BandUnits &units, const BandTables &tables, const PairInks &inks, uint32_t x) {
    RunUnits<SquareStep>(units, tables, inks, x);
}

void BandUnitsDouble(BandUnits &units, const BandTables &tables, const PairInks &inks, uint32_t x) {
    RunUnits<DoubleStep>(units, tables, inks, x);
}

[[gnu::flatten]] void BandUnitsSquareFast(BandUnits &units, const BandTables &tables, const PairInks &inks,
                                          uint32_t x) {
    // The expansion keeps the order of kUnits, which the step relies on: a unit reads the dots its
    // followed unit has just set for this pair.
    RunUnitsUnrolled<SquareStepFast>(units, tables, inks, x, std::make_index_sequence<kUnitCount>());
}

[[gnu::flatten]] void BandUnitsDoubleFast(BandUnits &units, const BandTables &tables, const PairInks &inks,
                                          uint32_t x) {
    RunUnitsUnrolled<DoubleStepFast>(units, tables, inks, x, std::make_index_sequence<kUnitCount>());
}

}  // namespace tk
