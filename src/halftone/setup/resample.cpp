// Resampling a colour table onto a new grid by tetrahedral interpolation.
#include <cstddef>
#include <cstdint>

#include "halftone/setup/screen_tables.h"

namespace tk {
namespace {

enum Axis : int { kAxis0 = 0, kAxis1 = 1, kAxis2 = 2 };

// One row per order of the fractions: the axes of the first and second
// step, and which fraction each weight takes.
struct TetrahedronCase {
    int firstStep;
    int secondStep;
    int high;    // largest fraction
    int middle;
    int low;
};

constexpr TetrahedronCase kCases[6] = {
    {kAxis0, kAxis1, 0, 1, 2},  // f0 >= f1 >= f2
    {kAxis0, kAxis2, 0, 2, 1},  // f0 >= f2 >  f1
    {kAxis2, kAxis0, 2, 0, 1},  // f2 >  f0 >= f1
    {kAxis1, kAxis0, 1, 0, 2},  // f1 >  f0 >= f2
    {kAxis1, kAxis2, 1, 2, 0},  // f1 >= f2 >  f0
    {kAxis2, kAxis1, 2, 1, 0},  // f2 >  f1 >  f0
};

// A level on a grid point starts the segment above it with fraction 0
// (level 255 alone takes the last segment's full fraction), where the colour
// half's interpolation puts it at the top of the cell below: each lookup
// suits its own arithmetic, as the colour half's interpolation explains.
// Equal fractions give the vertices on which two cases differ no weight.
int CaseOf(int32_t f0, int32_t f1, int32_t f2) {
    if (f0 >= f1 && f1 >= f2) return 0;
    if (f0 >= f2 && f2 > f1) return 1;
    if (f2 > f0 && f0 >= f1) return 2;
    if (f1 > f0 && f0 >= f2) return 3;
    if (f1 >= f2 && f2 > f0) return 4;
    return 5;
}

}  // namespace

TkStatus BuildSourceLookup(const LutRecord &source, SourceLookup *lookup) {
    const uint8_t *axis = source.axis1;
    if (!AxisWalkable(axis, source.gridCount[0])) return TK_ERR_PARAM;
    uint32_t c = 1;
    for (int32_t v = 0; v < 256;) {
        if (v < axis[c] || v == 255) {
            const int32_t d = axis[c] - axis[c - 1];
            lookup->segment[v] = static_cast<uint8_t>(c - 1);
            lookup->fraction[v] =
                static_cast<uint8_t>(((v - axis[c - 1]) * kFractionOne + d / 2) / d);
            ++v;
        } else {
            ++c;
        }
    }
    return TK_OK;
}

Tetrahedron LocateTetrahedron(const LutRecord &source, const SourceLookup &lookup, uint8_t x0,
                              uint8_t x1, uint8_t x2) {
    const size_t n = source.gridCount[0];
    const size_t w = source.channels;
    const size_t step[3] = {n * n * w, n * w, w};
    const int32_t f[3] = {lookup.fraction[x0], lookup.fraction[x1], lookup.fraction[x2]};
    const uint8_t *base = source.table +
        ((lookup.segment[x0] * n + lookup.segment[x1]) * n + lookup.segment[x2]) * w;

    const TetrahedronCase &k = kCases[CaseOf(f[0], f[1], f[2])];
    Tetrahedron t;
    t.corner[0] = base;
    t.corner[1] = base + step[k.firstStep];
    t.corner[2] = t.corner[1] + step[k.secondStep];
    t.corner[3] = base + step[0] + step[1] + step[2];
    t.weight[0] = kFractionOne - f[k.high];
    t.weight[1] = f[k.high] - f[k.middle];
    t.weight[2] = f[k.middle] - f[k.low];
    t.weight[3] = f[k.low];
    return t;
}

TkStatus ResampleColourTable(HalftoneContext *ctx, LutRecord &record, uint32_t count,
                             const uint8_t *positions, int block, SumToByte toByte,
                             EntryFinish finish) {
    if (record.tableHandle == nullptr || !CubeTableReadable(record, 0)) return TK_ERR_PARAM;
    const LutRecord source = record;

    // The record's axes hold at most 64 positions.
    if (count > kMaxGridPoints) return TK_ERR_RESOURCE;
    for (int axis = 0; axis < 3; ++axis) record.gridCount[axis] = count;
    if (count < 1) return TK_ERR_RESOURCE;
    for (uint32_t i = 0; i < count; ++i) {
        record.axis1[i] = positions[i];
        record.axis2[i] = positions[i];
        record.axis3[i] = positions[i];
    }

    const uint32_t w = source.channels;
    const uint64_t bytes = static_cast<uint64_t>(count) * count * count * w;
    const TkStatus st = AllocContextBlock(ctx, block, (bytes + 3) / 4 * 4, false);
    if (st != TK_OK) return st;
    record.tableHandle = nullptr;
    record.table = BlockData<uint8_t>(ctx, block);

    SourceLookup lookup;
    const TkStatus lookupStatus = BuildSourceLookup(source, &lookup);
    if (lookupStatus != TK_OK) return lookupStatus;

    uint8_t *entry = record.table;
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t j = 0; j < count; ++j) {
            for (uint32_t k = 0; k < count; ++k) {
                const Tetrahedron t =
                    LocateTetrahedron(source, lookup, record.axis1[i], record.axis2[j], record.axis3[k]);
                for (uint32_t b = 0; b < w; ++b) entry[b] = toByte(TetrahedronSum(t, b));
                if (finish != nullptr) finish(entry, w);
                entry += w;
            }
        }
    }
    return TK_OK;
}

}  // namespace tk
