// A halftone resource series through the sized resource calls.
//
// Input: a bundle (bundle.h).  Piece 0: the 13 HalftoneParams words, then
// the LutRecord fields the halftone half reads (channels, limitLight,
// limitDark, grid count, the three axes, blackTable, tableCode).  Piece 1:
// the table bytes.  Piece 2: the screening header (empty: none).  Piece 3:
// a second record's table (empty: one record).  Then the resources of the
// series, one piece per HalftoneSetResourceSized call.
//
// TK_FUZZ_MODE forces the fields that choose the screening mode: 36 the
// two-bit monochrome modes, 7 the band mode, 8 the one-bit mode.
#include <algorithm>
#include <cstring>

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

struct HostLut {
    LutRecord record{};
    std::vector<uint8_t> table;
    std::vector<uint8_t> header;
};

// A record as a colour context leaves it: the table holds as many entries
// as the grid count says (host memory is trusted).
void ReadLut(const Piece &head, const Piece &table, const Piece &header, HostLut &lut) {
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
    lut.table.assign(static_cast<size_t>(n) * n * n * r.channels, 0);
    std::memcpy(lut.table.data(), table.data, std::min<size_t>(table.size, lut.table.size()));
    r.table = lut.table.data();
    r.tableHandle = lut.table.data();
    if (header.size > 0) {
        lut.header.assign(kHeaderRoom, 0);
        std::memcpy(lut.header.data(), header.data, std::min<size_t>(header.size, kHeaderRoom));
        r.screenHeader = lut.header.data();
        r.screenHeaderHandle = lut.header.data();
    }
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
    ReadLut(pieces[0], pieces[1], pieces[2], luts[0]);
    const bool two = pieces[3].size > 0;
    if (two) ReadLut(pieces[0], pieces[3], pieces[2], luts[1]);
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
