#include "preview.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tktool {

namespace {

constexpr int kSamples = 256;  // sample points per cell, one bit each of a mask
constexpr size_t kMaxInks = 8;

// The 256 bits as one vector value, so that the compiler works on them a
// register at a time.
typedef uint64_t MaskWords __attribute__((vector_size(kSamples / 8)));

struct SampleMask {
    MaskWords w{};
    static SampleMask All() { return {~MaskWords{}}; }
    void Set(int k) { w[k / 64] |= uint64_t{1} << (k % 64); }
#if defined(__SSE2__)
    // The tests on whole masks compare all bytes at once and gather the
    // outcome in one move, rather than taking the words out one by one.
    static __m128i Low(const MaskWords &v) { return reinterpret_cast<__m128i>(__builtin_shufflevector(v, v, 0, 1)); }
    static __m128i High(const MaskWords &v) { return reinterpret_cast<__m128i>(__builtin_shufflevector(v, v, 2, 3)); }
    static bool Zero(__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xffff; }
    bool Any() const { return !Zero(_mm_or_si128(Low(w), High(w))); }
    bool Full() const { return Zero(~_mm_and_si128(Low(w), High(w))); }
    bool Same(const SampleMask &o) const {
        const MaskWords d = w ^ o.w;
        return Zero(_mm_or_si128(Low(d), High(d)));
    }
#else
    static uint64_t Or(const MaskWords &v) { return (v[0] | v[1]) | (v[2] | v[3]); }
    static uint64_t And(const MaskWords &v) { return (v[0] & v[1]) & (v[2] & v[3]); }
    bool Any() const { return Or(w) != 0; }
    bool Full() const { return And(w) == ~uint64_t{0}; }
    bool Same(const SampleMask &o) const { return Or(w ^ o.w) == 0; }
#endif
    // Bits set, counted in parallel within each word (no instruction for it
    // on the baseline processors the tool is built for).
    int Count() const {
        MaskWords v = w;
        v = v - ((v >> 1) & 0x5555555555555555u);
        v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
        v = (v + (v >> 4)) & 0x0f0f0f0f0f0f0f0fu;
#if defined(__SSE2__)
        // Bytes of counts summed by the sum of absolute differences from zero.
        const __m128i sums = _mm_add_epi64(_mm_sad_epu8(Low(v), _mm_setzero_si128()),
                                           _mm_sad_epu8(High(v), _mm_setzero_si128()));
        return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
#else
        const uint64_t total = (v[0] + v[1]) + (v[2] + v[3]);
        return static_cast<int>((total * 0x0101010101010101u) >> 56);
#endif
    }
    SampleMask &operator|=(const SampleMask &o) {
        w |= o.w;
        return *this;
    }
    SampleMask And(const SampleMask &o) const { return {w & o.w}; }
    SampleMask AndNot(const SampleMask &o) const { return {w & ~o.w}; }
};

// Sample point k of a cell, in cell units from its top left corner: a rank-1
// lattice, even in both directions and free of the cell grid's alignment with
// the discs' edges (aligned samples miss the thin slivers where discs enter a
// neighbour).  Its generator is the one that integrates the discs of every
// size and cell shape best.
std::array<double, 2> SamplePoint(int k) {
    constexpr int kGenerator = 75;
    return {(k + 0.5) / kSamples, ((k * kGenerator) % kSamples + 0.5) / kSamples};
}

// Where each dot code's disc reaches: for every neighbour offset, the sample
// points of a cell that a disc centred on that neighbour covers, by code.  The
// neighbours of one row are taken a run of up to seven at a time: a table
// indexed by their codes (two bits each, the leftmost highest) holds the union
// of their discs.
struct DiscModel {
    struct Offset {
        int dx;
        std::array<SampleMask, 4> mask;  // by dot code; code 0 covers nothing
    };
    struct Run {
        int dx0, length;
        std::vector<SampleMask> table;
    };
    static constexpr int kRunLength = 7;
    int reachX = 0, reachY = 0;
    std::vector<std::vector<Run>> byRow;  // index dy + reachY

    DiscModel(int bits, uint32_t xdpi, uint32_t ydpi) {
        if (bits != 1 && bits != 2) throw std::invalid_argument("preview: dots of 1 or 2 bits only");
        if (xdpi == 0 || ydpi == 0) throw std::invalid_argument("preview: resolution of zero");
        // Lengths in units of the larger cell pitch.
        const double pitch = 1.0 / std::min(xdpi, ydpi);
        const double sx = (1.0 / xdpi) / pitch, sy = (1.0 / ydpi) / pitch;
        const double large = std::sqrt(0.5);
        std::array<double, 4> radius{0.0, large, large, large};
        if (bits == 2) radius = {0.0, large * 0.5, large * std::sqrt(0.5), large};
        const int rx = static_cast<int>(std::ceil(large / sx)) + 1;
        const int ry = static_cast<int>(std::ceil(large / sy)) + 1;
        std::vector<std::vector<Offset>> rows(2 * ry + 1);
        for (int dy = -ry; dy <= ry; ++dy)
            for (int dx = -rx; dx <= rx; ++dx) {
                Offset o{dx, {}};
                for (int k = 0; k < kSamples; ++k) {
                    const auto p = SamplePoint(k);
                    const double ex = (p[0] - 0.5 - dx) * sx, ey = (p[1] - 0.5 - dy) * sy;
                    const double d2 = ex * ex + ey * ey;
                    for (int code = 1; code < 4; ++code)
                        if (d2 <= radius[code] * radius[code]) o.mask[code].Set(k);
                }
                if (o.mask[1].Any() || o.mask[2].Any() || o.mask[3].Any()) {
                    rows[dy + ry].push_back(o);
                    reachX = std::max(reachX, std::abs(dx));
                    reachY = std::max(reachY, std::abs(dy));
                }
            }
        for (int dy = -reachY; dy <= reachY; ++dy) {
            const std::vector<Offset> &offsets = rows[dy + ry];
            std::vector<Run> runs;
            for (size_t first = 0; first < offsets.size(); first += kRunLength) {
                const size_t end = std::min(offsets.size(), first + kRunLength);
                Run run{offsets[first].dx, static_cast<int>(end - first), {}};
                run.table.resize(size_t{1} << (2 * run.length));
                for (size_t pattern = 0; pattern < run.table.size(); ++pattern)
                    for (int q = 0; q < run.length; ++q) {
                        const size_t code = (pattern >> (2 * (run.length - 1 - q))) & 3;
                        // Offsets of a row are consecutive in dx.
                        if (code) run.table[pattern] |= offsets[first + q].mask[code];
                    }
                runs.push_back(std::move(run));
            }
            byRow.push_back(std::move(runs));
        }
    }
    int RowSpan() const { return 2 * reachY + 1; }
};

// Models are built once per dot depth and resolution: measuring many small
// patches would otherwise spend its time building tables.
std::shared_ptr<const DiscModel> ModelFor(int bits, uint32_t xdpi, uint32_t ydpi) {
    static std::mutex mutex;
    static std::map<std::tuple<int, uint32_t, uint32_t>, std::shared_ptr<const DiscModel>> models;
    const std::lock_guard lock(mutex);
    auto &m = models[{bits, xdpi, ydpi}];
    if (!m) m = std::make_shared<const DiscModel>(bits, xdpi, ydpi);
    return m;
}

using Transmittance = std::array<float, 3>;

std::vector<Transmittance> TransmittanceOf(const std::vector<PreviewInk> &inks) {
    if (inks.size() > kMaxInks) throw std::invalid_argument("preview: at most eight inks");
    std::vector<Transmittance> t;
    for (const auto &ink : inks)
        t.push_back({static_cast<float>(SrgbToLinear(ink.rgb[0])), static_cast<float>(SrgbToLinear(ink.rgb[1])),
                     static_cast<float>(SrgbToLinear(ink.rgb[2]))});
    return t;
}

// Inks in a set of up to eight (a bit each).
constexpr std::array<uint8_t, 256> kInkCount = [] {
    std::array<uint8_t, 256> t{};
    for (int set = 1; set < 256; ++set) t[set] = static_cast<uint8_t>(t[set & (set - 1)] + 1);
    return t;
}();

// Rows of codes have this many zero codes past their end (the last of a
// row's cells may be read eight at a time).
constexpr size_t kRowSlack = 8;

// The codes of the dots in a packed byte, first dot first.
using CodeTable = std::array<std::array<uint8_t, 8>, 256>;
constexpr CodeTable CodesOfBytes(int bits) {
    CodeTable t{};
    for (int byte = 0; byte < 256; ++byte)
        for (int k = 0; k < 8 / bits; ++k) t[byte][k] = (byte >> (8 - bits * (k + 1))) & ((1 << bits) - 1);
    return t;
}
constexpr CodeTable kOneBitCodes = CodesOfBytes(1), kTwoBitCodes = CodesOfBytes(2);

// Unpacks the dot codes of cells [x0, x1) of a packed plane row into
// out[0 .. x1 - x0); cells outside [0, width) read as no dot.  Returns
// whether any cell carries a dot.
bool DecodeRow(const uint8_t *packed, int bits, uint32_t width, int64_t x0, int64_t x1, uint8_t *out) {
    const int64_t a = std::max<int64_t>(x0, 0), b = std::min<int64_t>(x1, width);
    if (a >= b) {
        std::fill(out, out + (x1 - x0), uint8_t{0});
        return false;
    }
    std::fill(out, out + (a - x0), uint8_t{0});
    std::fill(out + (b - x0), out + (x1 - x0), uint8_t{0});
    uint8_t *dst = out + (a - x0);
    const int perByte = 8 / bits;
    int64_t x = a;
    // Cells up to a byte boundary one by one, then whole bytes through a
    // table of their codes.
    uint8_t any = 0;
    for (; x < b && x % perByte; ++x, ++dst) {
        *dst = (packed[x / perByte] >> (8 - bits - bits * (x % perByte))) & ((1 << bits) - 1);
        any |= *dst;
    }
    const CodeTable &table = bits == 2 ? kTwoBitCodes : kOneBitCodes;
    uint8_t anyByte = 0;
    if (bits == 2)
        for (; x + 4 <= b; x += 4, dst += 4) {
            const uint8_t byte = packed[x / 4];
            std::memcpy(dst, table[byte].data(), 4);
            anyByte |= byte;
        }
    else
        for (; x + 8 <= b; x += 8, dst += 8) {
            const uint8_t byte = packed[x / 8];
            std::memcpy(dst, table[byte].data(), 8);
            anyByte |= byte;
        }
    any |= anyByte;
    for (; x < b; ++x, ++dst) {
        *dst = (packed[x / perByte] >> (8 - bits - bits * (x % perByte))) & ((1 << bits) - 1);
        any |= *dst;
    }
    return any != 0;
}

// The light of `n` neighbouring cells of one print row.  codes[i * span + j]
// points at the code of the first of them on print row (row + j - reachY) of
// ink i, readable from reachX cells before it to reachX + kRowSlack cells
// past the last, or is null when that row carries no dots of the ink.
//
// Two ways reach the same numbers.  The plain one ORs each neighbour run's
// discs into every cell's masks, tests each mask for what it covers, and
// splits the samples ink by ink.  The fast one works along the row a stretch
// of cells at a time: it passes over the cells no dot of an ink reaches,
// slides the ink's runs over the others, building each mask in registers and
// noting on the way which inks cover the cell wholly or in part, then lights
// the stretch, shortening the split where a single ink is partial.  Both
// perform the same floating-point operations in the same order, so their
// light agrees to the bit.
class CellLighter {
public:
    // `remember`: keep the light of recent covers (for whole pages; a small
    // patch does not repay the room).
    CellLighter(const DiscModel &model, std::vector<Transmittance> transmit, PreviewPath path, bool remember)
        : model_(model), transmit_(std::move(transmit)), path_(path), wholeLight_(size_t{1} << transmit_.size()) {
        if (remember) remembered_.resize(size_t{1} << kRememberedBits);
        // The light through every set of inks covering a cell whole,
        // multiplied ink by ink in their order.
        for (size_t set = 0; set < wholeLight_.size(); ++set) {
            Transmittance whole{1.0f, 1.0f, 1.0f};
            for (size_t i = 0; i < transmit_.size(); ++i)
                if (set >> i & 1)
                    for (int c = 0; c < 3; ++c) whole[c] *= transmit_[i][c];
            wholeLight_[set] = whole;
        }
    }

    size_t Inks() const { return transmit_.size(); }

    void Row(const uint8_t *const *codes, size_t n, float *out) {
        if (path_ == PreviewPath::Plain) {
            PlainMasks(codes, n);
            for (size_t x = 0; x < n; ++x) PlainCell(x, n, out + 3 * x);
        } else {
            StartFeeds(codes);
            for (size_t x0 = 0; x0 < n; x0 += kChunk) {
                const size_t count = std::min(kChunk, n - x0);
                FastMasks(x0, count);
                for (size_t k = 0; k < count; ++k) FastCell(k, out + 3 * (x0 + k));
            }
        }
    }

private:
    struct Group {
        SampleMask samples;
        float light[3];
    };
    // One run of neighbours of one row, sliding along the cells.
    struct Feed {
        const SampleMask *table;
        const uint8_t *incoming;
        size_t keep, pattern;
    };

    void PlainMasks(const uint8_t *const *codes, size_t n) {
        const size_t inks = transmit_.size();
        masks_.assign(inks * n, SampleMask{});
        const int span = model_.RowSpan();
        for (size_t i = 0; i < inks; ++i) {
            SampleMask *m = masks_.data() + i * n;
            for (int j = 0; j < span; ++j) {
                const uint8_t *row = codes[i * span + j];
                if (!row) continue;
                for (const auto &run : model_.byRow[j]) {
                    const uint8_t *src = row + run.dx0;
                    const size_t keep = run.table.size() - 1;
                    size_t pattern = 0;
                    for (int q = 0; q + 1 < run.length; ++q) pattern = (pattern << 2) | src[q];
                    const uint8_t *incoming = src + run.length - 1;
                    for (size_t x = 0; x < n; ++x) {
                        pattern = ((pattern << 2) | incoming[x]) & keep;
                        if (pattern) m[x] |= run.table[pattern];
                    }
                }
            }
        }
    }

    // The light of one cell.  Inks that cover the whole cell or none of it
    // scale it alone; the samples under the others are split into groups
    // covered by the same inks, and the light of each group added up.
    void PlainCell(size_t x, size_t n, float *out) {
        float whole[3] = {1.0f, 1.0f, 1.0f};
        size_t partial[kMaxInks];
        size_t partials = 0;
        for (size_t i = 0; i < transmit_.size(); ++i) {
            const SampleMask &m = masks_[i * n + x];
            if (!m.Any()) continue;
            if (m.Full()) {
                for (int c = 0; c < 3; ++c) whole[c] *= transmit_[i][c];
            } else {
                partial[partials++] = i;
            }
        }
        if (partials == 0) {
            std::copy(whole, whole + 3, out);
            return;
        }
        Group *groups = groups_.data();
        int count = 1;
        groups[0] = {SampleMask::All(), {whole[0], whole[1], whole[2]}};
        for (size_t p = 0; p < partials; ++p) {
            const SampleMask &m = masks_[partial[p] * n + x];
            const Transmittance &t = transmit_[partial[p]];
            const int before = count;
            for (int g = 0; g < before; ++g) {
                const SampleMask in = groups[g].samples.And(m);
                if (!in.Any()) continue;
                Group *target = &groups[g];
                if (!in.Same(groups[g].samples)) {
                    groups[count] = groups[g];
                    groups[count].samples = in;
                    groups[g].samples = groups[g].samples.AndNot(m);
                    target = &groups[count++];
                }
                for (int c = 0; c < 3; ++c) target->light[c] *= t[c];
            }
        }
        double sum[3] = {0, 0, 0};
        for (int g = 0; g < count; ++g) {
            const int k = groups[g].samples.Count();
            for (int c = 0; c < 3; ++c) sum[c] += k * static_cast<double>(groups[g].light[c]);
        }
        for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(sum[c] / kSamples);
    }

    // The runs of every ink whose rows carry dots, each primed with the
    // codes before the row's first cell.
    void StartFeeds(const uint8_t *const *codes) {
        const size_t inks = transmit_.size();
        const int span = model_.RowSpan();
        masks_.resize(inks * kChunk);
        feeds_.clear();
        feedStart_.assign(inks + 1, 0);
        inkRows_.assign(inks, {});
        for (size_t i = 0; i < inks; ++i) {
            feedStart_[i] = feeds_.size();
            for (int j = 0; j < span; ++j) {
                const uint8_t *row = codes[i * span + j];
                if (!row) continue;
                inkRows_[i].push_back(row);
                for (const auto &run : model_.byRow[j]) {
                    const uint8_t *src = row + run.dx0;
                    Feed f{run.table.data(), src + run.length - 1, run.table.size() - 1, 0};
                    for (int q = 0; q + 1 < run.length; ++q) f.pattern = (f.pattern << 2) | src[q];
                    feeds_.push_back(f);
                }
            }
        }
        feedStart_[inks] = feeds_.size();
    }

    // The masks of every ink's cells [x0, x0 + count) of the row, and per
    // cell the inks covering it wholly (full_, a bit per ink) and in part
    // (partial_).  A stretch of cells at a time, so that the masks are still
    // at hand when the cells are lit.
    void FastMasks(size_t x0, size_t count) {
        const size_t inks = transmit_.size();
        std::fill(full_, full_ + count, uint8_t{0});
        std::fill(partial_, partial_ + count, uint8_t{0});
        for (size_t i = 0; i < inks; ++i) {
            Feed *feeds = feeds_.data() + feedStart_[i];
            const size_t feedCount = feedStart_[i + 1] - feedStart_[i];
            if (feedCount == 0) continue;  // no dot reaches this row: no mask is read
            SampleMask *m = masks_.data() + i * kChunk;
            const uint8_t bit = static_cast<uint8_t>(1u << i);
            for (size_t k0 = 0; k0 < count; k0 += kBlock) {
                const size_t k1 = std::min(count, k0 + kBlock);
                if (Blank(inkRows_[i], int64_t(x0 + k0) - model_.reachX, k1 - k0 + 2 * model_.reachX)) {
                    // No dot within reach of these cells: their masks stay
                    // unread, and the runs resume from empty patterns.
                    for (size_t f = 0; f < feedCount; ++f) feeds[f].pattern = 0;
                    continue;
                }
                switch (feedCount) {
                case 1: Slide<1>(feeds, feedCount, x0, k0, k1, m, bit); break;
                case 2: Slide<2>(feeds, feedCount, x0, k0, k1, m, bit); break;
                case 3: Slide<3>(feeds, feedCount, x0, k0, k1, m, bit); break;
                case 4: Slide<4>(feeds, feedCount, x0, k0, k1, m, bit); break;
                case 5: Slide<5>(feeds, feedCount, x0, k0, k1, m, bit); break;
                case 6: Slide<6>(feeds, feedCount, x0, k0, k1, m, bit); break;
                default: Slide<0>(feeds, feedCount, x0, k0, k1, m, bit); break;
                }
            }
        }
    }

    // Whether cells [from, from + length) of every row are free of dots,
    // read eight at a time (the rows have room past their end).
    static bool Blank(const std::vector<const uint8_t *> &rows, int64_t from, size_t length) {
        uint64_t any = 0;
        for (const uint8_t *row : rows)
            for (size_t k = 0; k < length; k += 8) {
                uint64_t v;
                std::memcpy(&v, row + from + k, 8);
                any |= v;
            }
        return any == 0;
    }

    // Whether an ink's mask covers cell x of the stretch wholly or in part.
    void Note(const SampleMask &m, size_t x, uint8_t bit) {
        if (m.Full()) full_[x] |= bit;
        else if (m.Any()) partial_[x] |= bit;
    }

    // The masks of one ink along cells [x0, x0 + count) from its feeds
    // (kFeeds of them, the patterns held in registers; 0 for any number).
    template <size_t kFeeds>
    void Slide(Feed *feeds, size_t feedCount, size_t x0, size_t k0, size_t k1, SampleMask *m, uint8_t bit) {
        if constexpr (kFeeds == 0) {
            for (size_t k = k0; k < k1; ++k) {
                SampleMask acc;
                for (size_t q = 0; q < feedCount; ++q) {
                    Feed &f = feeds[q];
                    f.pattern = ((f.pattern << 2) | f.incoming[x0 + k]) & f.keep;
                    acc |= f.table[f.pattern];
                }
                m[k] = acc;
                Note(acc, k, bit);
            }
        } else {
            // The feeds in locals: the masks written could otherwise be taken
            // to overwrite them.
            const SampleMask *table[kFeeds];
            const uint8_t *incoming[kFeeds];
            size_t keep[kFeeds], pattern[kFeeds];
            for (size_t q = 0; q < kFeeds; ++q) {
                table[q] = feeds[q].table;
                incoming[q] = feeds[q].incoming + x0;
                keep[q] = feeds[q].keep;
                pattern[q] = feeds[q].pattern;
            }
            for (size_t k = k0; k < k1; ++k) {
                SampleMask acc;
                for (size_t q = 0; q < kFeeds; ++q) {
                    pattern[q] = ((pattern[q] << 2) | incoming[q][k]) & keep[q];
                    acc |= table[q][pattern[q]];
                }
                m[k] = acc;
                Note(acc, k, bit);
            }
            for (size_t q = 0; q < kFeeds; ++q) feeds[q].pattern = pattern[q];
        }
    }

    [[gnu::always_inline]] void FastCell(size_t x, float *out) {
        const Transmittance &whole = wholeLight_[full_[x]];
        const unsigned part = partial_[x];
        if (!part) {
            std::copy(whole.begin(), whole.end(), out);
            return;
        }
        if ((part & (part - 1)) == 0) {
            // One partial ink: the samples it misses at the whole cell's
            // light, then those it covers.
            const int i = std::countr_zero(part);
            const int covered = masks_[i * kChunk + x].Count();
            const Transmittance &t = transmit_[i];
            for (int c = 0; c < 3; ++c) {
                const float lit = whole[c] * t[c];
                double sum = 0;
                sum += (kSamples - covered) * static_cast<double>(whole[c]);
                sum += covered * static_cast<double>(lit);
                out[c] = static_cast<float>(sum / kSamples);
            }
            return;
        }
        // A few partial inks: the light of the same cover found before.
        Remembered *slot = nullptr;
        if (!remembered_.empty() && kInkCount[part] <= kRememberedInks) {
            uint64_t h = uint64_t{full_[x]} << 8 | part;
            for (unsigned p = part; p; p &= p - 1) {
                const SampleMask &m = masks_[std::countr_zero(p) * kChunk + x];
                h = std::rotl(h, 23) ^ m.w[0] ^ std::rotl(m.w[1], 17) ^ std::rotl(m.w[2], 31) ^ std::rotl(m.w[3], 47);
            }
            slot = &remembered_[(h * 0x9E3779B97F4A7C15u) >> (64 - kRememberedBits)];
            if (slot->part == part && slot->full == full_[x]) {
                bool same = true;
                int k = 0;
                for (unsigned p = part; p; p &= p - 1) same = same && slot->masks[k++].Same(masks_[std::countr_zero(p) * kChunk + x]);
                if (same) {
                    std::copy(slot->light, slot->light + 3, out);
                    return;
                }
            }
        }
        SampleMask *samples = groupSamples_.data();
        std::array<float, 3> *light = groupLight_.data();
        int count = 1;
        samples[0] = SampleMask::All();
        light[0] = {whole[0], whole[1], whole[2]};
        for (unsigned p = part; p; p &= p - 1) {
            const int i = std::countr_zero(p);
            const SampleMask &m = masks_[i * kChunk + x];
            const Transmittance &t = transmit_[i];
            const int before = count;
            for (int g = 0; g < before; ++g) {
                const SampleMask in = samples[g].And(m), rest = samples[g].AndNot(m);
                const bool anyIn = in.Any(), anyRest = rest.Any();
                if (!anyIn) continue;
                int target = g;
                if (anyRest) {
                    samples[count] = in;
                    light[count] = light[g];
                    samples[g] = rest;
                    target = count++;
                }
                for (int c = 0; c < 3; ++c) light[target][c] *= t[c];
            }
        }
        double sum[3] = {0, 0, 0};
        for (int g = 0; g < count; ++g) {
            const int k = samples[g].Count();
            for (int c = 0; c < 3; ++c) sum[c] += k * static_cast<double>(light[g][c]);
        }
        for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(sum[c] / kSamples);
        if (slot) {
            slot->full = full_[x];
            slot->part = static_cast<uint8_t>(part);
            int k = 0;
            for (unsigned p = part; p; p &= p - 1) slot->masks[k++] = masks_[std::countr_zero(p) * kChunk + x];
            std::copy(out, out + 3, slot->light);
        }
    }

    // The light of a cell by the inks covering it whole and the masks of
    // those covering it in part (part 0: empty).
    static constexpr int kRememberedInks = 4, kRememberedBits = 10;
    struct Remembered {
        SampleMask masks[kRememberedInks];
        float light[3];
        uint8_t full = 0, part = 0;
    };

    const DiscModel &model_;
    std::vector<Transmittance> transmit_;
    PreviewPath path_;
    std::vector<Transmittance> wholeLight_;  // by the set of inks, a bit each
    // The fast path's masks of a stretch of cells, ink by ink, and the inks
    // covering each cell wholly or in part.
    static constexpr size_t kChunk = 256, kBlock = 64;
    std::vector<SampleMask> masks_;
    uint8_t full_[kChunk], partial_[kChunk];
    std::vector<Feed> feeds_;
    std::vector<size_t> feedStart_;  // feeds of ink i: [feedStart_[i], feedStart_[i + 1])
    std::vector<std::vector<const uint8_t *>> inkRows_;  // rows of each ink with dots
    // Room for the groups of one cell, set up once rather than per cell.
    std::vector<Group> groups_ = std::vector<Group>(kSamples);
    std::vector<SampleMask> groupSamples_ = std::vector<SampleMask>(kSamples);
    std::vector<std::array<float, 3>> groupLight_ = std::vector<std::array<float, 3>>(kSamples);
    std::vector<Remembered> remembered_;
};

// LinearToSrgb by table: the code is found among the values where the
// function steps up; a value too near a step for the table to be sure of is
// passed to the function itself.  The steps are found by bisection on the
// function, so both give the same code for every value.
class SrgbEncoder {
public:
    SrgbEncoder() {
        for (int k = 1; k < 256; ++k) {
            double lo = 0.0, hi = 1.0;  // LinearToSrgb(lo) < k <= LinearToSrgb(hi)
            while (true) {
                const double mid = lo + (hi - lo) / 2;
                if (mid <= lo || mid >= hi) break;
                (LinearToSrgb(mid) >= k ? hi : lo) = mid;
            }
            step_[k] = hi;
        }
        step_[256] = HUGE_VAL;
        for (int b = 0, k = 0; b <= kBuckets; ++b) {
            while (k < 255 && step_[k + 1] <= static_cast<double>(b) / kBuckets) ++k;
            bucket_[b] = static_cast<uint8_t>(k);
        }
    }

    uint8_t operator()(double v) const {
        if (v >= 1.0) return 255;
        if (!(v > 0.0)) return LinearToSrgb(v);
        int k = bucket_[static_cast<int>(v * kBuckets)];
        while (step_[k + 1] <= v) ++k;
        // The function's rounding is off by far less than this near a step.
        constexpr double kUnsure = 1e-12;
        if (v - step_[k] < kUnsure || step_[k + 1] - v < kUnsure) return LinearToSrgb(v);
        return static_cast<uint8_t>(k);
    }

private:
    static constexpr int kBuckets = 4096;
    std::array<double, 257> step_{};  // step_[k]: the least value coded k or more
    std::array<uint8_t, kBuckets + 1> bucket_{};
};

const SrgbEncoder &Encoder() {
    static const SrgbEncoder encoder;
    return encoder;
}

// Averages rows of cell light into preview pixels.
class Downsampler {
public:
    Downsampler(uint32_t cellsWide, uint32_t cellsHigh, uint32_t outWidth, uint32_t outHeight, PreviewSink sink,
                bool srgb)
        : cellsHigh_(cellsHigh), outHeight_(outHeight), sink_(std::move(sink)),
          sum_(size_t{outWidth} * 3), cells_(outWidth), linear_(size_t{outWidth} * 3),
          srgb_(srgb ? size_t{outWidth} * 3 : 0), encoder_(Encoder()) {
        if (outWidth == 0 || outHeight == 0) throw std::invalid_argument("preview: empty output");
        // Cells of pixel px: [firstCell_[px], firstCell_[px + 1]).
        firstCell_.assign(size_t{outWidth} + 1, cellsWide);
        for (uint32_t x = cellsWide; x-- > 0;)
            firstCell_[std::min(outWidth - 1, static_cast<uint32_t>(uint64_t{x} * outWidth / cellsWide))] = x;
        for (uint32_t px = outWidth; px-- > 0;) firstCell_[px] = std::min(firstCell_[px], firstCell_[px + 1]);
    }

    void Add(uint32_t cellRow, const float *light) {
        // Pixel by pixel, its cells in order along the row.
        for (size_t px = 0, x = 0; px < cells_.size(); ++px) {
            double sum[3] = {sum_[3 * px], sum_[3 * px + 1], sum_[3 * px + 2]};
            const size_t end = firstCell_[px + 1];
            for (; x < end; ++x)
                for (int c = 0; c < 3; ++c) sum[c] += light[3 * x + c];
            for (int c = 0; c < 3; ++c) sum_[3 * px + c] = sum[c];
            cells_[px] += static_cast<uint32_t>(end - firstCell_[px]);
        }
        EmitUpTo(cellRow + 1);
    }

    void Finish() { EmitUpTo(cellsHigh_); }

private:
    uint32_t RowEnd(uint32_t py) const {
        return std::min(cellsHigh_, static_cast<uint32_t>(uint64_t{py + 1} * cellsHigh_ / outHeight_));
    }

    void EmitUpTo(uint32_t cellsDone) {
        while (next_ < outHeight_ && (RowEnd(next_) <= cellsDone || cellsDone >= cellsHigh_)) {
            const bool srgb = !srgb_.empty();
            for (size_t px = 0; px < cells_.size(); ++px)
                for (int c = 0; c < 3; ++c) {
                    const double v = cells_[px] ? sum_[3 * px + c] / cells_[px] : 1.0;
                    linear_[3 * px + c] = static_cast<float>(v);
                    if (srgb) srgb_[3 * px + c] = encoder_(v);
                }
            sink_(PreviewRow{next_, static_cast<uint32_t>(cells_.size()), linear_.data(),
                             srgb ? srgb_.data() : nullptr});
            std::fill(sum_.begin(), sum_.end(), 0.0);
            std::fill(cells_.begin(), cells_.end(), 0u);
            ++next_;
        }
    }

    uint32_t cellsHigh_, outHeight_;
    PreviewSink sink_;
    std::vector<uint32_t> firstCell_;
    std::vector<double> sum_;
    std::vector<uint32_t> cells_;
    std::vector<float> linear_;
    std::vector<uint8_t> srgb_;
    const SrgbEncoder &encoder_;
    uint32_t next_ = 0;
};

}  // namespace

double SrgbToLinear(uint8_t v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

uint8_t LinearToSrgb(double v) {
    v = std::clamp(v, 0.0, 1.0);
    const double c = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    return static_cast<uint8_t>(std::lround(255.0 * c));
}

uint8_t EncodeSrgb(double v) { return Encoder()(v); }

double Coverage(const DotPlanes &planes, uint32_t plane, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                const DotAreas &areas) {
    x1 = std::min(x1, planes.width);
    y1 = std::min(y1, planes.height);
    if (x0 >= x1 || y0 >= y1) return 0.0;
    double sum = 0.0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) sum += areas.Of(planes.bits, planes.Code(plane, x, y));
    return sum / (static_cast<double>(x1 - x0) * (y1 - y0));
}

uint32_t PreviewSize(uint32_t cells, uint32_t dpi, double previewDpi) {
    return std::max<uint32_t>(1, static_cast<uint32_t>(std::ceil(cells * previewDpi / dpi)));
}

struct PreviewStream::Impl {
    uint32_t width, height;
    int bits;
    std::vector<PreviewInk> inks;
    std::shared_ptr<const DiscModel> shared;
    const DiscModel &model;
    CellLighter lighter;
    std::vector<Downsampler> outputs;
    // Ring of decoded rows: slot (row mod span) of ink i at ring[i * span + slot],
    // each with reachX cells of margin on both sides.
    std::vector<std::vector<uint8_t>> ring;
    std::vector<int64_t> slotRow;            // print row held by each slot, -1 none
    std::vector<std::vector<bool>> slotInk;  // slot holds a dot of the ink
    std::vector<const uint8_t *> rowPtrs;
    std::vector<float> light;
    uint32_t received = 0, lit = 0;
    bool finished = false;

    Impl(uint32_t w, uint32_t h, int b, uint32_t xdpi, uint32_t ydpi, std::vector<PreviewInk> in, PreviewPath path)
        : width(w), height(h), bits(b), inks(std::move(in)), shared(ModelFor(b, xdpi, ydpi)), model(*shared),
          lighter(model, TransmittanceOf(inks), path, true) {
        const int span = model.RowSpan();
        ring.assign(inks.size() * span, std::vector<uint8_t>(size_t{w} + 2 * model.reachX + kRowSlack, 0));
        slotRow.assign(span, -1);
        slotInk.assign(span, std::vector<bool>(inks.size(), false));
        rowPtrs.resize(inks.size() * span);
        light.resize(size_t{w} * 3);
    }

    void Store(const uint8_t *row, size_t planeStride) {
        const int span = model.RowSpan();
        const int slot = static_cast<int>(received % span);
        slotRow[slot] = received;
        for (size_t i = 0; i < inks.size(); ++i) {
            std::vector<uint8_t> &dst = ring[i * span + slot];
            uint8_t *cells = dst.data() + model.reachX;
            slotInk[slot][i] = DecodeRow(row + inks[i].plane * planeStride, bits, width, 0, width, cells);
        }
        ++received;
    }

    // Lights print row `row`; the rows it needs are in the ring or absent.
    void Light(uint32_t row) {
        const int span = model.RowSpan();
        for (int j = 0; j < span; ++j) {
            const int64_t r = int64_t{row} + j - model.reachY;
            const int slot = static_cast<int>(((r % span) + span) % span);
            const bool held = r >= 0 && slotRow[slot] == r;
            for (size_t i = 0; i < inks.size(); ++i)
                rowPtrs[i * span + j] =
                    held && slotInk[slot][i] ? ring[i * span + slot].data() + model.reachX : nullptr;
        }
        lighter.Row(rowPtrs.data(), width, light.data());
        for (auto &o : outputs) o.Add(row, light.data());
        ++lit;
    }
};

PreviewStream::PreviewStream(uint32_t width, uint32_t height, int bits, uint32_t xdpi, uint32_t ydpi,
                             std::vector<PreviewInk> inks, PreviewPath path)
    : impl_(std::make_unique<Impl>(width, height, bits, xdpi, ydpi, std::move(inks), path)) {}

PreviewStream::~PreviewStream() = default;

void PreviewStream::AddOutput(uint32_t outWidth, uint32_t outHeight, PreviewSink sink, bool srgb) {
    if (impl_->received) throw std::logic_error("preview: outputs are added before the first row");
    impl_->outputs.emplace_back(impl_->width, impl_->height, outWidth, outHeight, std::move(sink), srgb);
}

void PreviewStream::AddRow(const uint8_t *row, size_t planeStride) {
    Impl &m = *impl_;
    if (m.finished || m.received >= m.height) throw std::logic_error("preview: more rows than the page has");
    m.Store(row, planeStride);
    if (m.received > static_cast<uint32_t>(m.model.reachY)) m.Light(m.received - 1 - m.model.reachY);
}

void PreviewStream::Finish() {
    Impl &m = *impl_;
    if (m.finished) return;
    m.finished = true;
    while (m.lit < m.height) m.Light(m.lit);
    for (auto &o : m.outputs) o.Finish();
}

uint32_t PreviewStream::RowsHeld() const { return static_cast<uint32_t>(impl_->model.RowSpan()); }

RgbImage RenderPreview(const DotPlanes &planes, const std::vector<PreviewInk> &inks, uint32_t xdpi,
                       uint32_t ydpi, double previewDpi, PreviewPath path) {
    RgbImage out;
    out.width = PreviewSize(planes.width, xdpi, previewDpi);
    out.height = PreviewSize(planes.height, ydpi, previewDpi);
    out.pixels.assign(size_t{out.width} * out.height * 3, 255);
    std::vector<PreviewInk> printed;
    for (const auto &ink : inks)
        if (ink.plane < planes.count) printed.push_back(ink);
    PreviewStream stream(planes.width, planes.height, planes.bits, xdpi, ydpi, printed, path);
    stream.AddOutput(out.width, out.height, [&out](const PreviewRow &row) {
        std::copy(row.srgb, row.srgb + 3 * size_t{row.width}, out.Row(row.y));
    });
    for (uint32_t y = 0; y < planes.height; ++y) stream.AddRow(planes.Row(0, y), planes.planeStride);
    stream.Finish();
    return out;
}

LinearRgb MeanLight(const DotPlanes &planes, const std::vector<PreviewInk> &inks, uint32_t xdpi, uint32_t ydpi,
                    uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, PreviewPath path) {
    x1 = std::min(x1, planes.width);
    y1 = std::min(y1, planes.height);
    if (x0 >= x1 || y0 >= y1) return {1.0, 1.0, 1.0};
    std::vector<PreviewInk> printed;
    for (const auto &ink : inks)
        if (ink.plane < planes.count) printed.push_back(ink);
    const auto shared = ModelFor(planes.bits, xdpi, ydpi);
    const DiscModel &model = *shared;
    CellLighter lighter(model, TransmittanceOf(printed), path, false);
    const int span = model.RowSpan();
    const int64_t xa = int64_t{x0} - model.reachX, xb = int64_t{x1} + model.reachX;
    // Decoded rows y0 - reachY .. y1 + reachY of every ink.
    const int64_t ya = int64_t{y0} - model.reachY, yb = int64_t{y1} + model.reachY;
    std::vector<std::vector<uint8_t>> decoded(printed.size() * (yb - ya));
    std::vector<bool> any(decoded.size(), false);
    for (size_t i = 0; i < printed.size(); ++i)
        for (int64_t y = ya; y < yb; ++y) {
            if (y < 0 || y >= planes.height) continue;
            auto &d = decoded[i * (yb - ya) + (y - ya)];
            d.resize(xb - xa + kRowSlack);
            any[i * (yb - ya) + (y - ya)] = DecodeRow(planes.Row(printed[i].plane, static_cast<uint32_t>(y)),
                                                       planes.bits, planes.width, xa, xb, d.data());
        }
    std::vector<const uint8_t *> rows(printed.size() * span);
    std::vector<float> light(size_t{x1 - x0} * 3);
    double sum[3] = {0, 0, 0};
    for (uint32_t y = y0; y < y1; ++y) {
        for (size_t i = 0; i < printed.size(); ++i)
            for (int j = 0; j < span; ++j) {
                const size_t k = i * (yb - ya) + (y + j - model.reachY - ya);
                rows[i * span + j] = any[k] ? decoded[k].data() + model.reachX : nullptr;
            }
        lighter.Row(rows.data(), x1 - x0, light.data());
        for (size_t x = 0; x < x1 - x0; ++x)
            for (int c = 0; c < 3; ++c) sum[c] += light[3 * x + c];
    }
    const double cells = static_cast<double>(x1 - x0) * (y1 - y0);
    return {sum[0] / cells, sum[1] / cells, sum[2] / cells};
}

double SimulatedReflectance(const DotPlanes &planes, const std::vector<PreviewInk> &inks, uint32_t xdpi,
                            uint32_t ydpi, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    const LinearRgb l = MeanLight(planes, inks, xdpi, ydpi, x0, y0, x1, y1);
    return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
}

}  // namespace tktool
