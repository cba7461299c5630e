// Tetrahedral interpolation in the colour table on its non-uniform grid.
#include "colour/table.h"

namespace tk {
namespace {

// Ties: a level on a grid position above 0 falls in the cell below that
// position, with a full fraction.  The halftone half's resampling does the
// opposite: a grid level starts the segment above it with fraction 0, and
// only level 255 takes the last segment's full fraction.  Each suits its
// arithmetic: here the fractions are truncated in units of the red cell and
// the same walk must reach level 255, so the top of a cell belongs to it; the
// resampling rounds its fractions to 128ths in a lookup built once per
// table, where a grid level at fraction 0 copies the grid entry without any
// weighting.  At a grid point both give that point's entry; elsewhere their
// results differ by their rounding.  Equal fractions give the vertices on
// which the tetrahedra differ no weight, so either order of the cases gives
// the same sum.

// The cell of one axis that holds a level: grid points index - 1 and index.
struct Cell {
    uint32_t index;
    uint32_t offset;  // level - lower position
    uint32_t width;   // upper position - lower position
};

Cell CellFind(const uint8_t *axis, uint32_t points, uint32_t level) {
    uint32_t i = 1;
    while (i + 1 < points && level > axis[i]) ++i;
    const uint32_t lower = axis[i - 1];
    const uint32_t offset = level > lower ? level - lower : 0;
    return Cell{i, offset, static_cast<uint32_t>(axis[i] - lower)};
}

// Fraction of a cell in units of the first axis' cell width d.
uint32_t Scaled(const Cell &c, uint32_t d) { return c.width == 0 ? 0 : c.offset * d / c.width; }

// One row of the tetrahedron table: which axes step up at the second and
// third vertex (the fourth is always the far corner), and the fraction that
// each weight is taken from.
enum Axis : uint8_t { kR, kG, kB };
struct Tetrahedron {
    uint8_t step1;   // axis that steps to reach the second vertex
    uint8_t step2;   // further axis that steps to reach the third vertex
    uint8_t order[3];  // fractions from largest to smallest
};

constexpr Tetrahedron kTetrahedra[6] = {
    {kR, kG, {kR, kG, kB}},  // fr >= fg, fr >= fb, fg >= fb
    {kR, kB, {kR, kB, kG}},  // fr >= fg, fr >= fb, fg <  fb
    {kB, kR, {kB, kR, kG}},  // fr >= fg, fr <  fb
    {kG, kR, {kG, kR, kB}},  // fr <  fg, fr >= fb
    {kG, kB, {kG, kB, kR}},  // fr <  fg, fr <  fb, fg >= fb
    {kB, kG, {kB, kG, kR}},  // fr <  fg, fr <  fb, fg <  fb
};

uint32_t TetrahedronChoose(uint32_t fr, uint32_t fg, uint32_t fb) {
    if (fr >= fg) {
        if (fr >= fb) return fg >= fb ? 0 : 1;
        return 2;
    }
    if (fr >= fb) return 3;
    return fg >= fb ? 4 : 5;
}

// The four vertices (as entry offsets from the base vertex) and weights.
struct Weights {
    uint32_t offset[4];
    uint32_t weight[4];
};

// strides: entry distance of one grid step on axes 1, 2 and 3.
Weights WeightsFind(uint32_t d, const uint32_t f[3], const uint32_t strides[3]) {
    const Tetrahedron &t = kTetrahedra[TetrahedronChoose(f[kR], f[kG], f[kB])];
    const uint32_t hi = f[t.order[0]], mid = f[t.order[1]], lo = f[t.order[2]];
    Weights w{};
    w.offset[0] = 0;
    w.offset[1] = strides[t.step1];
    w.offset[2] = w.offset[1] + strides[t.step2];
    w.offset[3] = strides[kR] + strides[kG] + strides[kB];
    w.weight[0] = d - hi;
    w.weight[1] = hi - mid;
    w.weight[2] = mid - lo;
    w.weight[3] = lo;
    return w;
}

uint32_t WeightedSum(const uint8_t *base, const Weights &w, uint32_t channels, uint32_t c) {
    uint32_t sum = 0;
    for (int v = 0; v < 4; ++v) sum += w.weight[v] * base[w.offset[v] * channels + c];
    return sum;
}

}  // namespace

uint32_t TableInterpolate(const ColourContext *ctx, uint32_t count, const uint8_t *pixels,
                          uint8_t *out) {
    const LutRecord *lut = ctx->lut;
    const uint32_t n1 = lut->gridCount[0], n2 = lut->gridCount[1], n3 = lut->gridCount[2];
    const uint32_t channels = lut->channels;
    const uint32_t strides[3] = {n2 * n3, n3, 1};
    const auto stride = static_cast<uint32_t>(ctx->sampleLayout[0]);
    const auto rAt = static_cast<uint32_t>(ctx->sampleLayout[1]);
    const auto gAt = static_cast<uint32_t>(ctx->sampleLayout[2]);
    const auto bAt = static_cast<uint32_t>(ctx->sampleLayout[3]);

    for (uint32_t p = 0; p < count; ++p) {
        const uint8_t *px = pixels + p * stride;
        const Cell r = CellFind(lut->axis1, n1, px[rAt]);
        const Cell g = CellFind(lut->axis2, n2, px[gAt]);
        const Cell b = CellFind(lut->axis3, n3, px[bAt]);
        const uint32_t d = r.width;
        const uint32_t f[3] = {d == 0 ? 0 : r.offset, Scaled(g, d), Scaled(b, d)};
        const Weights w = WeightsFind(d, f, strides);
        const uint8_t *base =
            lut->table + ((r.index - 1) * strides[kR] + (g.index - 1) * n3 + (b.index - 1)) * channels;
        uint8_t *o = out + p * channels;
        for (uint32_t c = 0; c < channels; ++c) {
            o[c] = d == 0 ? base[c] : static_cast<uint8_t>(WeightedSum(base, w, channels, c) / d);
        }
    }
    return 0;
}

uint32_t TableInterpolate4(const LutRecord *lut, uint32_t u1, uint32_t u2, uint32_t u3, uint32_t k,
                           uint8_t *out) {
    const uint32_t n1 = lut->gridCount[0], n2 = lut->gridCount[1], n3 = lut->gridCount[2];
    const uint32_t n4 = lut->gridCount[3];
    const uint32_t channels = lut->channels;
    const uint32_t strides[3] = {n2 * n3 * n4, n3 * n4, n4};

    const Cell c1 = CellFind(lut->axis1, n1, u1);
    const Cell c2 = CellFind(lut->axis2, n2, u2);
    const Cell c3 = CellFind(lut->axis3, n3, u3);
    const Cell c4 = CellFind(lut->axis3, n4 < n3 ? n4 : n3, k);
    const uint32_t d = c1.width;
    const uint32_t f[3] = {d == 0 ? 0 : c1.offset, Scaled(c2, d), Scaled(c3, d)};
    const Weights w = WeightsFind(d, f, strides);
    const uint32_t width = c4.width;
    const uint32_t fk = width == 0 ? 0 : c4.offset;
    const uint32_t divisor = d * width;

    const uint8_t *slice0 = lut->table + ((c1.index - 1) * strides[0] + (c2.index - 1) * strides[1] +
                                          (c3.index - 1) * strides[2] + (c4.index - 1)) *
                                             channels;
    const uint8_t *slice1 = slice0 + channels;
    for (uint32_t c = 0; c < channels; ++c) {
        if (divisor == 0) {
            out[c] = slice0[c];
            continue;
        }
        const uint32_t s1 = WeightedSum(slice1, w, channels, c);
        const uint32_t s0 = WeightedSum(slice0, w, channels, c);
        out[c] = static_cast<uint8_t>((s1 * fk + s0 * (width - fk)) / divisor);
    }
    return 0;
}

}  // namespace tk
