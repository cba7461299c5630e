// A halftone resource series through the sized resource calls.
//
// Input: a bundle (bundle.h).  Piece 0: the 13 HalftoneParams words, then
// the LutRecord fields the halftone half reads (channels, limitLight,
// limitDark, grid count, the three axes, blackTable, tableCode), then an
// optional shape: a flag byte, four grid counts and a channel count, for
// records of any shape a host may make (see ReadShape).  Piece 1:
// the table bytes.  Piece 2: the screening header (empty: none).  Piece 3:
// a second record's table (empty: one record).  Then the resources of the
// series, one piece per HalftoneSetResourceSized call.
//
// TK_FUZZ_MODE forces the fields that choose the screening mode: 36 the
// two-bit monochrome modes, 7 the band mode, 8 the one-bit mode.
#include <algorithm>
#include <cstring>
#include <memory>

#include "bundle.h"
#include "tintkern/tintkern.h"

#ifndef TK_FUZZ_MODE
#define TK_FUZZ_MODE 36
#endif

namespace {

using namespace tkfuzz;

constexpr uint32_t kMaxPixels = 2048;
constexpr size_t kLutFieldsOffset = 52;
constexpr size_t kHeaderRoom = 64;
constexpr size_t kFirstResource = 4;
constexpr size_t kMaxCalls = 5;  // one more than the longest series
constexpr size_t kMaxTableBytes = size_t{1} << 22;

// How the optional shape applies.
constexpr uint8_t kShapeGiven = 1;     // grid counts and channels as given
constexpr uint8_t kShapeNoTable = 2;   // table pointer null
constexpr uint8_t kShapeNoHandle = 4;  // table handle null
constexpr uint8_t kShapeSecondOnly = 8;  // the first record stays a cube

struct Shape {
    uint8_t flags = 0;
    uint32_t grid[4] = {};
    uint32_t channels = 0;
};

struct HostLut {
    LutRecord record{};
    std::unique_ptr<uint8_t[]> table;  // exactly the bytes the record describes
    std::vector<uint8_t> header;
};

Shape ReadShape(const Piece &head, size_t at) {
    Shape s;
    s.flags = Read<uint8_t>(head, at);
    for (int a = 0; a < 4; ++a) s.grid[a] = Read<uint8_t>(head, at + 1 + a) % 70;
    s.channels = Read<uint8_t>(head, at + 5) % 16;
    return s;
}

// A record as a host may make it.  Without a shape it is a cube as a colour
// context leaves it; with one, the grid counts and channels are any the
// header admits.  The table holds exactly N1 x N2 x N3 x N4 entries of
// `channels` bytes (false when that would be unreasonably large).
bool ReadLut(const Piece &head, const Piece &table, const Piece &header, bool second, HostLut &lut) {
    LutRecord &r = lut.record;
    size_t at = kLutFieldsOffset;
    r.channels = 1 + Read<uint8_t>(head, at++) % 8;
    r.limitLight = Read<int16_t>(head, at);
    r.limitDark = Read<int16_t>(head, at + 2);
    at += 4;
    const uint32_t n = 2 + Read<uint8_t>(head, at++) % 63;
    r.gridCount[0] = r.gridCount[1] = r.gridCount[2] = n;
    r.gridCount[3] = 1;
    for (int i = 0; i < 64; ++i) r.axis1[i] = Read<uint8_t>(head, at + i);
    for (int i = 0; i < 64; ++i) r.axis2[i] = Read<uint8_t>(head, at + 64 + i);
    for (int i = 0; i < 64; ++i) r.axis3[i] = Read<uint8_t>(head, at + 128 + i);
    at += 192;
    for (int i = 0; i < 256; ++i) r.blackTable[i] = Read<uint8_t>(head, at + i);
    at += 256;
    r.tableCode = Read<int32_t>(head, at);
    at += 4;
    const Shape shape = ReadShape(head, at);
    const bool shaped = (shape.flags & kShapeGiven) && (second || !(shape.flags & kShapeSecondOnly));
    if (shaped) {
        for (int a = 0; a < 4; ++a) r.gridCount[a] = shape.grid[a];
        r.channels = shape.channels;
    }
    size_t bytes = r.channels;
    for (int a = 0; a < 4; ++a) bytes *= r.gridCount[a];
    if (bytes > kMaxTableBytes) return false;
    lut.table.reset(new uint8_t[bytes]);
    std::memset(lut.table.get(), 0, bytes);
    std::memcpy(lut.table.get(), table.data, std::min<size_t>(table.size, bytes));
    r.table = shaped && (shape.flags & kShapeNoTable) ? nullptr : lut.table.get();
    r.tableHandle = shaped && (shape.flags & kShapeNoHandle) ? nullptr : lut.table.get();
    if (header.size > 0) {
        lut.header.assign(kHeaderRoom, 0);
        std::memcpy(lut.header.data(), header.data, std::min<size_t>(header.size, kHeaderRoom));
        r.screenHeader = lut.header.data();
        r.screenHeaderHandle = lut.header.data();
    }
    return true;
}

void ForceMode(HalftoneParams &p) {
    if (TK_FUZZ_MODE == 36) {
        p.dotBits = 2;
        p.colourMode = 0;
        p.pixelFormat = 0;
    } else if (TK_FUZZ_MODE == 7) {
        p.dotBits = 2;
        p.colourMode = 4;
        if (p.pixelFormat == 0) p.pixelFormat = 1;
    } else {
        p.dotBits = 1;
        p.colourMode = (p.colourMode & 1) ? 4 : 0;
        p.pixelFormat = p.colourMode == 0 ? 0 : std::max<uint32_t>(p.pixelFormat, 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto pieces = SplitBundle(data, size);
    if (pieces.size() < kFirstResource + 1) return 0;
    HalftoneParams params{};
    uint32_t words[13];
    for (size_t w = 0; w < 13; ++w) words[w] = Read<uint32_t>(pieces[0], 4 * w);
    std::memcpy(&params, words, sizeof params);
    params.version = 1;
    params.lastPixel %= kMaxPixels;
    ForceMode(params);
    HostLut luts[2];
    if (!ReadLut(pieces[0], pieces[1], pieces[2], false, luts[0])) return 0;
    const bool two = pieces[3].size > 0;
    if (two && !ReadLut(pieces[0], pieces[3], pieces[2], true, luts[1])) return 0;
    const LutRecord *records[2] = {&luts[0].record, two ? &luts[1].record : nullptr};
    uint32_t value = 0;
    void *handle = nullptr;
    if (HalftoneNew(&params, records, 0, &value, &handle) != TK_OK) return 0;
    for (size_t k = kFirstResource; k < pieces.size() && k < kFirstResource + kMaxCalls; ++k) {
        Owned resource(pieces[k]);
        int32_t next = 0;
        if (HalftoneSetResourceSized(handle, resource.data(), resource.size(), &next) != TK_OK) break;
    }
    HalftoneDelete(handle);
    return 0;
}
