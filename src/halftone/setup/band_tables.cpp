// Band-mode tables: tone curve, thresholds and dot tables.
#include "halftone/setup/band_tables.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <span>

#include "frame/arith.h"
#include "halftone/dot_scale.h"
#include "halftone/setup/screen_tables.h"

namespace tk {

const uint8_t kBandGrid[kBandGridPoints] = {
    0,   5,   10,  15,  20,  24,  28,  32,  37,  41,  45,  49,  54,  58,  62,  66,
    71,  75,  79,  83,  88,  92,  96,  100, 105, 109, 113, 117, 122, 126, 130, 134,
    139, 143, 147, 151, 156, 160, 164, 168, 173, 177, 181, 185, 190, 194, 198, 202,
    207, 211, 215, 219, 223, 227, 231, 234, 237, 240, 243, 246, 249, 251, 253, 255};

namespace {

constexpr int kToneKnots = 40;
constexpr double kToneMax = 255.0;

constexpr double kToneX[kToneKnots] = {
    0,   3,   6,   9,   12,  15,  18,  22,  26,  30,  34,  38,  42,  47,
    51,  55,  59,  64,  69,  74,  79,  84,  89,  94,  99,  104, 110, 116,
    123, 130, 138, 147, 157, 168, 180, 193, 207, 222, 238, 255};
constexpr double kToneY[kToneKnots] = {
    0.0,    12.18,  23.18,  33.24,  42.51,  51.10,  59.10,  68.94,  77.97,  86.29,
    93.99,  101.15, 107.83, 115.58, 121.37, 126.83, 132.00, 138.09, 143.81, 149.21,
    154.32, 159.17, 163.78, 168.19, 172.39, 176.43, 181.05, 185.47, 190.38, 195.06,
    200.14, 205.57, 211.28, 217.21, 223.30, 229.52, 235.83, 242.20, 248.59, 255.00};

// The knot that ends the segment of x: the first from index 1 with x <= from[j].
int KnotAfter(const double *from, double x) {
    int j = 1;
    while (j < kToneKnots - 1 && !(x <= from[j])) ++j;
    return j;
}

// The same for the curve's own knots, whose levels are whole numbers: the
// segment of x depends only on ceil(x).
struct ToneSegments {
    uint8_t after[256];
};
constexpr ToneSegments MakeToneSegments() {
    ToneSegments s{};
    int j = 1;
    for (int c = 0; c < 256; ++c) {
        while (kToneX[j] < c) ++j;
        s.after[c] = static_cast<uint8_t>(j);
    }
    return s;
}
constexpr ToneSegments kToneSegments = MakeToneSegments();

// Piecewise linear map through the knots (from[i], to[i]) with x in the
// segment that knot j ends; the operations run in the order difference,
// difference, product, quotient, sum.
constexpr double Interpolate(const double *from, const double *to, int j, double x) {
    const double dx = x - from[j - 1];
    const double dy = to[j] - to[j - 1];
    const double product = dx * dy;
    const double quotient = product / (from[j] - from[j - 1]);
    return to[j - 1] + quotient;
}

// The sum of the interpolation weights, and the largest sum (every corner
// at 255).
constexpr int32_t kWeightScale = 128;
constexpr int32_t kMaxWeightedSum = 255 * kWeightScale;

// Byte of every weighted sum, worked out once by the compiler with the same
// double operations: ⌊F(sum / 128) + 0.5⌋.
struct ToneBytes {
    uint8_t byte[kMaxWeightedSum + 1];
};
constexpr ToneBytes MakeToneBytes() {
    ToneBytes t{};
    for (int32_t sum = 0; sum <= kMaxWeightedSum; ++sum) {
        const double level = static_cast<double>(sum) / kWeightScale;
        const int32_t ceiling = (sum + kWeightScale - 1) / kWeightScale;
        const int j = sum == 0 ? 1 : kToneSegments.after[ceiling];
        t.byte[sum] = static_cast<uint8_t>(static_cast<int32_t>(Interpolate(kToneX, kToneY, j, level) + 0.5));
    }
    return t;
}
constexpr ToneBytes kToneBytes = MakeToneBytes();

// Threshold curves, one knot set per resolution pair.
struct ThresholdKnot {
    int32_t level;
    int32_t threshold;
};

constexpr ThresholdKnot kKnotsSquare[] = {
    {0, 105},   {12, 297},  {13, 177},  {20, 220},  {21, 223},  {36, 265},
    {37, 274},  {45, 298},  {55, 285},  {70, 300},  {102, 344}, {125, 389},
    {145, 420}, {160, 463}, {180, 550}, {200, 550}, {255, 650}};
constexpr ThresholdKnot kKnotsDouble[] = {
    {0, 75},    {4, 160},   {7, 230},   {9, 255},   {13, 300},  {14, 167},  {16, 175},
    {17, 175},  {22, 206},  {28, 222},  {29, 275},  {32, 282},  {48, 280},  {49, 294},
    {51, 294},  {52, 286},  {55, 288},  {60, 294},  {70, 300},  {102, 350}, {120, 390},
    {150, 430}, {180, 548}, {200, 553}, {255, 640}};
constexpr ThresholdKnot kKnotsQuad[] = {
    {0, 48},    {5, 127},   {8, 171},   {9, 204},   {16, 302},  {17, 208},  {24, 236},
    {28, 241},  {29, 243},  {38, 271},  {48, 277},  {49, 294},  {55, 287},  {70, 294},
    {85, 327},  {100, 341}, {120, 382}, {135, 402}, {150, 430}, {165, 482}, {180, 546},
    {200, 549}, {220, 586}, {230, 605}, {255, 645}};
constexpr ThresholdKnot kKnotsTall[] = {
    {0, 120},   {5, 195},   {6, 255},   {10, 292},  {11, 169},  {16, 201},
    {17, 213},  {24, 237},  {25, 241},  {29, 250},  {35, 269},  {45, 295},
    {50, 293},  {55, 286},  {70, 297},  {85, 324},  {102, 342}, {125, 390},
    {145, 415}, {160, 463}, {180, 547}, {200, 550}, {255, 650}};

// The knot set of a resolution class, by the same ratios as the tuning
// step, so that every class it accepts finds a set.
constexpr ResolutionRow<std::span<const ThresholdKnot>> kKnotSets[] = {
    {kSquare, kKnotsSquare}, {kDoubleWide, kKnotsDouble}, {kQuadWide, kKnotsQuad},
    {kHalfWide, kKnotsTall}, {kAnyPair, {}},
};

constexpr uint32_t kThresholdLevels = 256;

// Dot table resource: triples of (a, b, c) from the data block's entries.
constexpr int32_t kDotTriples = 512;
constexpr int32_t kMaxDotSum = kFullDotByte;
constexpr uint32_t kLastLevel = kBandDotEntries - 1;

// Columns of a dot table entry.
enum DotColumn : uint32_t { kSmallColumn = 0, kMediumColumn = 1, kLargeColumn = 2, kSumColumn = 3 };

// The large-dot column of the cumulative table holds a ramp: kNoLargeDot
// before the first level with a large dot, then falling from a base to 0 at
// the last level.
constexpr int32_t kNoLargeDot = 255;
// The base is half the first large dot's level less kBaseDrop; above
// kBaseCap it is pulled back by kBaseOverCap of the excess (a negative
// factor, truncated as the text does it).
constexpr int32_t kBaseDrop = 10;
constexpr int32_t kBaseCap = 90;
constexpr double kBaseOverCap = -0.6;
// Two first cumulative entries (small, medium) that take a base of their own.
struct BaseOverride {
    int16_t small;
    int16_t medium;
    int32_t base;
};
constexpr BaseOverride kBaseOverrides[] = {{52, 154, 52}, {27, 179, 40}};
// The first kRampLead levels of the ramp rise above the straight fall by
// kRampLeadStep × base per level still to go.  kRampLeadStep is one unit in
// the last place below the double nearest to 0.095.
constexpr int32_t kRampLead = 6;
constexpr uint64_t kRampLeadStepBits = 0x3FB851EB851EB851;

struct DotTriple {
    int32_t a, b, c;
};

DotTriple ReadTriple(const uint8_t *data, int32_t index) {
    const uint8_t *p = data + kScreeningEntriesOffset + 3 * static_cast<size_t>(index);
    return {p[0], p[1], p[2]};
}

int32_t Blend(int32_t low, int32_t high, double f) {
    return static_cast<int32_t>(high * f + low * (1.0 - f) + 0.5);
}

void Store(int16_t *table, uint32_t entry, uint32_t column, int32_t value) {
    table[kDotEntryWords * entry + column] = static_cast<int16_t>(value);
}

// Twice the inverse tone curve at half level v, as the dot tables read it.
double HalfLevelPosition(uint32_t v) {
    const double y = InverseToneCurve(v * 0.5);
    return y + y;
}

// The triple of half level v and the index of the triple it starts from:
// triple v itself, or with `interpolate` the triples around the level's
// place on the inverse tone curve, blended.
DotTriple LevelTriple(const uint8_t *data, uint32_t v, bool interpolate, int32_t *tripleIndex) {
    if (!interpolate) {
        *tripleIndex = static_cast<int32_t>(v);
        return ReadTriple(data, *tripleIndex);
    }
    const double y2 = HalfLevelPosition(v);
    const int32_t ti = static_cast<int32_t>(y2);
    const double f = y2 - ti;
    *tripleIndex = ti;
    const DotTriple t = ReadTriple(data, ti);
    if (f == 0.0) return t;
    const DotTriple n = ReadTriple(data, ti + 1);
    return {Blend(t.a, n.a, f), Blend(t.b, n.b, f), Blend(t.c, n.c, f)};
}

// Writes the entries of level v; false (the sums unwritten) when its amounts
// add up to more than a full dot.
bool StoreLevel(int16_t *cumulative, int16_t *direct, uint32_t v, const DotTriple &t) {
    const int32_t s = t.a + t.b + t.c;
    Store(direct, v, kSmallColumn, t.a);
    Store(direct, v, kMediumColumn, t.b);
    Store(direct, v, kLargeColumn, t.c);
    Store(cumulative, v, kSmallColumn, t.a + t.c);
    Store(cumulative, v, kMediumColumn, t.b + t.c);
    Store(cumulative, v, kLargeColumn, t.c);
    if (s > kMaxDotSum) return false;
    Store(direct, v, kSumColumn, s);
    Store(cumulative, v, kSumColumn, s);
    return true;
}

// The first level with a large dot, and the triple it was read from.
struct FirstLargeDot {
    uint32_t level;
    int32_t triple;
};

int32_t RampBase(const int16_t *cumulative, FirstLargeDot first, bool interpolate) {
    int32_t base = (interpolate ? first.triple : static_cast<int32_t>(first.level)) / 2 - kBaseDrop;
    if (base > kBaseCap) base = kBaseCap - static_cast<int32_t>((base - kBaseCap) * kBaseOverCap);
    const int16_t firstSmall = cumulative[kDotEntryWords * first.level + kSmallColumn];
    const int16_t firstMedium = cumulative[kDotEntryWords * first.level + kMediumColumn];
    for (const BaseOverride &o : kBaseOverrides)
        if (firstSmall == o.small && firstMedium == o.medium) return o.base;
    return base;
}

// The ramp from the first large dot to the level before the last.
void LayRamp(int16_t *cumulative, FirstLargeDot first, int32_t base, bool interpolate) {
    const double g = base * std::bit_cast<double>(kRampLeadStepBits);
    const int32_t start = interpolate ? first.triple : static_cast<int32_t>(first.level);
    const int32_t span = static_cast<int32_t>(kLastLevel) - start;
    int32_t p = 0;
    if (interpolate) p = static_cast<int32_t>(0.5 - (InverseToneCurve(first.level * 0.5) * -2.0));
    for (uint32_t v = first.level; v < kLastLevel; ++v) {
        int32_t step = 0;
        int32_t lead = 0;
        if (interpolate) {
            const int32_t q = static_cast<int32_t>(HalfLevelPosition(v) + 0.5);
            step = q - first.triple;
            lead = p - q + kRampLead;
        } else {
            step = static_cast<int32_t>(v - first.level);
            lead = kRampLead - step;
        }
        const int32_t d = (base * step) / span;
        int32_t r = base - d;
        if (lead > 0) r += static_cast<int32_t>(lead * g + 0.5);
        Store(cumulative, v, kLargeColumn, r);
    }
}

}  // namespace

double ToneCurve(double x) {
    if (x > kToneMax) x = kToneMax;
    const int j = x > 0.0 ? kToneSegments.after[static_cast<int>(std::ceil(x))] : 1;
    return Interpolate(kToneX, kToneY, j, x);
}

double InverseToneCurve(double y) {
    if (y > kToneMax) y = kToneMax;
    return Interpolate(kToneY, kToneX, KnotAfter(kToneY, y), y);
}

uint8_t BandToneByte(int32_t weightedSum) {
    return kToneBytes.byte[Clamp(weightedSum, 0, kMaxWeightedSum)];
}

TkStatus BuildBandThresholds(HalftoneContext *ctx) {
    const std::span<const ThresholdKnot> knots = ChooseByResolution(ctx->resolution, kKnotSets);
    if (knots.empty()) return TK_ERR_PARAM;
    int16_t *thresholds = Thresholds(ctx);
    size_t i = 0;
    for (uint32_t v = 0; v < kThresholdLevels; ++v) {
        const int32_t level = static_cast<int32_t>(v);
        while (i + 2 < knots.size() && level > knots[i + 1].level) ++i;
        const ThresholdKnot &lo = knots[i];
        const ThresholdKnot &hi = knots[i + 1];
        const double product = static_cast<double>(level - lo.level) * (hi.threshold - lo.threshold);
        const double quotient = product / (hi.level - lo.level);
        const double value = lo.threshold + quotient + 0.5;
        thresholds[v] = static_cast<int16_t>(static_cast<int32_t>(value));
    }
    return TK_OK;
}

TkStatus BuildBandDotTables(ResourceBytes resource, int16_t *cumulative, int16_t *direct,
                            bool interpolate) {
    int32_t count = 0;
    if (!ReadScreeningBlockHeader(resource, &count) || count != kDotTriples) return TK_ERR_RESOURCE;

    FirstLargeDot first{kBandDotEntries, -1};
    bool found = false;
    for (uint32_t v = 0; v < kBandDotEntries; ++v) {
        int32_t tripleIndex = 0;
        const DotTriple t = LevelTriple(resource.data, v, interpolate, &tripleIndex);
        if (!found && t.c >= 1) {
            first = {v, tripleIndex};
            found = true;
        }
        if (!StoreLevel(cumulative, direct, v, t)) return TK_ERR_RESOURCE;
    }

    if (!found) {
        for (uint32_t v = 0; v < kBandDotEntries; ++v) Store(cumulative, v, kLargeColumn, kNoLargeDot);
        return TK_OK;
    }
    const int32_t base = RampBase(cumulative, first, interpolate);
    for (uint32_t v = 0; v < first.level; ++v) Store(cumulative, v, kLargeColumn, kNoLargeDot);
    if (first.level < kLastLevel) LayRamp(cumulative, first, base, interpolate);
    Store(cumulative, kLastLevel, kLargeColumn, 0);
    return TK_OK;
}

}  // namespace tk
