// A halftone resource series and, with TK_FUZZ_ROWS, Halftone calls after
// it.  Piece 0: 13 HalftoneParams words then the LutRecord fields the
// halftone half reads (channels, limitLight, limitDark, gridCount[3], the
// three axes, blackTable, tableCode), piece 1: the table bytes, piece 2:
// the screening header (empty: none), piece 3: a second record's table
// (empty: one record), then the resource pieces of the series, then (rows
// target) one piece per Halftone call: seven argument words and row bytes.
#include <algorithm>
#include <cstring>

#include "bundle.h"
#include "tintkern/tintkern.h"

namespace {

using namespace tkfuzz;

constexpr uint32_t kMaxPixels = 2048;

struct HostLut {
    LutRecord record{};
    std::vector<uint8_t> table;
    std::vector<uint8_t> header;
};

void ReadLut(const Piece &head, const Piece &table, const Piece &header, HostLut &lut) {
    LutRecord &r = lut.record;
    size_t at = 52;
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
    // Host memory is trusted: the table is as large as the record says.
    lut.table.assign(static_cast<size_t>(n) * n * n * r.channels, 0);
    std::memcpy(lut.table.data(), table.data, std::min<size_t>(table.size, lut.table.size()));
    r.table = lut.table.data();
    r.tableHandle = lut.table.data();
    if (header.size > 0) {
        lut.header.assign(64, 0);
        std::memcpy(lut.header.data(), header.data, std::min<size_t>(header.size, 64));
        r.screenHeader = lut.header.data();
        r.screenHeaderHandle = lut.header.data();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto pieces = SplitBundle(data, size);
    if (pieces.size() < 5) return 0;
    HalftoneParams params{};
    uint32_t *words = reinterpret_cast<uint32_t *>(&params);
    for (size_t w = 0; w < 13; ++w) words[w] = Read<uint32_t>(pieces[0], 4 * w);
    params.lastPixel %= kMaxPixels;
    HostLut luts[2];
    ReadLut(pieces[0], pieces[1], pieces[2], luts[0]);
    const bool two = pieces[3].size > 0;
    if (two) {
        ReadLut(pieces[0], pieces[3], pieces[2], luts[1]);
    }
    const LutRecord *records[2] = {&luts[0].record, two ? &luts[1].record : nullptr};
    uint32_t value = 0;
    void *handle = nullptr;
    if (HalftoneNew(&params, records, 0, &value, &handle) != TK_OK) return 0;
    size_t k = 4;
    bool complete = false;
    for (; k < pieces.size() && k < 9; ++k) {
        Owned resource(pieces[k]);
        int32_t next = 0;
        const TkStatus st = HalftoneSetResourceSized(handle, resource.data(), resource.size(), &next);
        if (st != TK_OK) break;
        if (next == -1 && k >= 6) {
            complete = true;
            ++k;
            break;
        }
    }
#if defined(TK_FUZZ_ROWS)
    if (complete) {
        const uint32_t maxPixels = params.lastPixel + 1;
        for (; k < pieces.size(); ++k) {
            const Piece &call = pieces[k];
            const uint32_t planeStride = Read<uint32_t>(call, 0) % (maxPixels + 64);
            const uint32_t dotOffset = Read<uint32_t>(call, 4) % 8;
            const uint32_t pixelCount = Read<uint32_t>(call, 8) % (maxPixels + 8);
            const uint32_t firstColumn = Read<uint32_t>(call, 12) % (maxPixels + 8);
            const uint32_t rowCount = Read<uint32_t>(call, 16) % 4;
            const uint32_t rowIndex = Read<uint32_t>(call, 20) % 64;
            const uint32_t option = Read<uint32_t>(call, 24) % 2;
            // Host rows large enough for any pixel format and dot depth.
            const size_t inBytes = static_cast<size_t>(maxPixels) * 16 + 64;
            const size_t outBytes = static_cast<size_t>(planeStride) * 7 + maxPixels + 64;
            std::vector<std::vector<uint8_t>> in(6, std::vector<uint8_t>(inBytes));
            for (size_t p = 0; p < 6; ++p)
                for (size_t i = 0; i < inBytes; ++i) in[p][i] = Read<uint8_t>(call, 28 + (p * inBytes + i) % (call.size > 28 ? call.size - 28 : 1));
            std::vector<std::vector<uint8_t>> out(6, std::vector<uint8_t>(outBytes));
            const uint8_t *inputs[6];
            uint8_t *outputs[6];
            for (size_t p = 0; p < 6; ++p) {
                inputs[p] = in[p].data();
                outputs[p] = out[p].data();
            }
            Halftone(handle, inputs, outputs, planeStride, dotOffset, pixelCount, firstColumn, rowCount,
                     rowIndex, 0, option);
        }
    }
#else
    (void)complete;
#endif
    HalftoneDelete(handle);
    return 0;
}
