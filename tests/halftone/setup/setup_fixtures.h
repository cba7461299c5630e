// Small host-side fixtures for the halftone set-up tests: parameter blocks,
// colour records and the resources of each series.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "halftone/halftone_context.h"
#include "support/bytes.h"
#include "tintkern/tintkern.h"

namespace tktest {

inline HalftoneParams MonoTwoBitParams(uint32_t x, uint32_t y) {
    HalftoneParams p{};
    p.version = 1;
    p.xResolution = x;
    p.yResolution = y;
    p.dotBits = 2;
    p.lastPixel = 99;
    return p;
}

inline HalftoneParams OneBitParams(uint32_t x, uint32_t y, bool colour) {
    HalftoneParams p{};
    p.version = 1;
    p.pixelFormat = colour ? 1 : 0;
    p.colourMode = colour ? 4 : 0;
    p.xResolution = x;
    p.yResolution = y;
    p.dotBits = 1;
    p.lastPixel = 99;
    return p;
}

// An identifier list: the values, then the end mark.
inline std::vector<uint8_t> IdList(std::initializer_list<uint16_t> ids) {
    std::vector<uint8_t> v;
    for (uint16_t id : ids) AppendU16(v, id);
    AppendU16(v, 0xFFFF);
    return v;
}

// The usual list: second resource 100, matrices 11 to 14 at positions 1 to 4.
inline std::vector<uint8_t> StandardIds() { return IdList({100, 11, 12, 13, 14}); }

// A kind-2 screening header with the variant and the two identifiers.
inline std::vector<uint8_t> Kind2Header(int16_t variant, uint16_t first, uint16_t second) {
    std::vector<uint8_t> h(32, 0);
    h[0] = 4;
    PutU16(h, 4, static_cast<uint16_t>(variant));
    h[8] = 0xFB;
    h[9] = 0x69;
    h[10] = 0xF7;
    h[11] = 0xDC;
    PutU16(h, 16, first);
    PutU16(h, 18, second);
    return h;
}

// A dither matrix resource of W x H values v(r, c) = r * W + c + 1.
inline std::vector<uint8_t> MatrixResource(uint8_t widthCode, uint8_t heightCode) {
    const uint32_t w = widthCode == 255 ? 256 : widthCode;
    const uint32_t h = heightCode == 255 ? 256 : heightCode;
    std::vector<uint8_t> m(4 + 2 * w * h, 0);
    m[0] = widthCode;
    m[1] = heightCode;
    for (uint32_t i = 0; i < w * h; ++i) PutU16(m, 4 + 2 * i, static_cast<uint16_t>(i + 1));
    return m;
}

// A screening data block holding `triples` byte triples after the header.
inline std::vector<uint8_t> ScreeningBlock(int16_t count, const std::vector<uint8_t> &triples) {
    std::vector<uint8_t> b(32 + triples.size() + 16, 0);
    PutU32(b, 0, static_cast<uint32_t>(b.size()));
    b[4] = 0xFB;
    b[5] = 0x69;
    b[6] = 0xF7;
    b[7] = 0xDC;
    PutU16(b, 16, 3);
    PutU16(b, 18, static_cast<uint16_t>(count));
    for (size_t i = 0; i < triples.size(); ++i) b[32 + i] = triples[i];
    return b;
}

// A grid resource of n points at the given positions.
inline std::vector<uint8_t> GridResource(const std::vector<uint8_t> &positions, uint16_t n) {
    std::vector<uint8_t> g(2 + positions.size() + 8, 0);
    PutU16(g, 0, n);
    for (size_t i = 0; i < positions.size(); ++i) g[2 + i] = positions[i];
    return g;
}

// A host colour record with its table and screening header kept alive.
struct HostRecord {
    LutRecord record{};
    std::vector<uint8_t> table;
    std::vector<uint8_t> header;

    // A cube of n points per axis at `axis`, `channels` bytes per entry,
    // byte b of entry (i, j, k) given by fill.
    template <typename Fill>
    void SetTable(const std::vector<uint8_t> &axis, uint32_t channels, Fill fill) {
        const uint32_t n = static_cast<uint32_t>(axis.size());
        record.channels = channels;
        for (int a = 0; a < 3; ++a) record.gridCount[a] = n;
        record.gridCount[3] = 1;
        for (uint32_t i = 0; i < n; ++i) {
            record.axis1[i] = axis[i];
            record.axis2[i] = axis[i];
            record.axis3[i] = axis[i];
        }
        table.assign(static_cast<size_t>(n) * n * n * channels, 0);
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < n; ++j)
                for (uint32_t k = 0; k < n; ++k)
                    for (uint32_t b = 0; b < channels; ++b)
                        table[((static_cast<size_t>(i) * n + j) * n + k) * channels + b] = fill(i, j, k, b);
        record.table = table.data();
        record.tableHandle = table.data();
    }

    void SetHeader(std::vector<uint8_t> bytes) {
        header = std::move(bytes);
        record.screenHeader = header.data();
    }
};

// A record fit for modes 3 and 6: 2-point axis, a kind-2 header answering 50
// (or 60 with variant 2), and a tone table that falls from 255 to 0 in steps.
inline std::unique_ptr<HostRecord> MonoRecord() {
    auto r = std::make_unique<HostRecord>();
    r->SetTable({0, 255}, 8, [](uint32_t, uint32_t, uint32_t, uint32_t) { return uint8_t{0}; });
    r->SetHeader(Kind2Header(1, 50, 60));
    for (int i = 0; i < 256; ++i) r->record.blackTable[i] = static_cast<uint8_t>(255 - i);
    r->record.tableCode = 321;
    r->record.limitLight = 250;
    r->record.limitDark = 100;
    return r;
}

inline tk::HalftoneContext *Ctx(void *handle) { return tk::AsHalftoneContext(handle); }

// One resource call; returns the status and stores the identifier answered.
inline TkStatus Feed(void *handle, const std::vector<uint8_t> &data, int32_t *nextId) {
    std::vector<uint8_t> padded = data;
    padded.resize(padded.size() + 8, 0);
    return HalftoneSetResource(handle, padded.data(), nextId);
}

}  // namespace tktest

namespace tktest {

// A context made by HalftoneNew and deleted with the guard.
class ContextGuard {
public:
    ContextGuard(const HalftoneParams &params, const LutRecord *first, const LutRecord *second = nullptr) {
        const LutRecord *records[2] = {first, second};
        uint32_t value = 0;
        status_ = HalftoneNew(&params, records, 0, &value, &handle_);
        if (status_ != TK_OK) handle_ = nullptr;
    }
    ~ContextGuard() {
        if (handle_ != nullptr) HalftoneDelete(handle_);
    }
    ContextGuard(const ContextGuard &) = delete;
    ContextGuard &operator=(const ContextGuard &) = delete;

    TkStatus status() const { return status_; }
    void *handle() const { return handle_; }
    tk::HalftoneContext *operator->() const { return Ctx(handle_); }
    tk::HalftoneContext *get() const { return Ctx(handle_); }
    TkStatus Feed(const std::vector<uint8_t> &data, int32_t *nextId) const {
        return tktest::Feed(handle_, data, nextId);
    }

private:
    void *handle_ = nullptr;
    TkStatus status_ = 0;
};

}  // namespace tktest
