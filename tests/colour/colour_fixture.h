// Small colour resources built in memory for the colour tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "colour/colour_context.h"
#include "tintkern/tintkern.h"

namespace tktest {

// A colour table resource, laid out as the host stores it.
struct TableLayout {
    uint8_t type = 0;       // byte 0x0F: 128 four inputs, 50/51 grey values
    uint8_t kind = 1;       // byte 0x18
    uint32_t n = 3;         // N1 = N2 = N3 (and N4 for type 128)
    uint8_t channels = 4;
    std::vector<uint8_t> axis;  // positions, one array for every axis; empty: even spacing
    int16_t limitLight = 100;
    int16_t limitDark = 100;
    std::vector<uint8_t> header;  // screening header block; empty: none
    // Entry byte for a grid point (i1, i2, i3, i4) and channel.
    std::function<uint8_t(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)> entry =
        [](uint32_t i1, uint32_t i2, uint32_t i3, uint32_t i4, uint32_t c) {
            return static_cast<uint8_t>(i1 * 31 + i2 * 17 + i3 * 7 + i4 * 5 + c * 3);
        };
    std::vector<uint8_t> greyLine;    // N1 bytes; empty: zeros
    std::vector<uint8_t> greyValues;  // N1 x channels bytes (types 50, 51)
    std::vector<uint8_t> greyCurve;   // 256 bytes (type 51)

    bool FourInput() const { return type == 128; }
    uint32_t N4() const { return FourInput() ? n : 1; }
    uint32_t AxesOffset() const { return FourInput() ? 0x4D : 0x4C; }
    uint32_t DataOffset() const { return AxesOffset() + 3 * n + (FourInput() ? n : 0); }
    uint32_t DataBytes() const { return n * n * n * N4() * channels; }

    std::vector<uint8_t> Axis() const {
        if (!axis.empty()) return axis;
        std::vector<uint8_t> a(n);
        for (uint32_t i = 0; i < n; ++i) a[i] = static_cast<uint8_t>(i * 255 / (n - 1));
        return a;
    }

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> r(DataOffset());
        r[0x0F] = type;
        r[0x18] = kind;
        r[0x30] = static_cast<uint8_t>(static_cast<uint16_t>(limitLight) >> 8);
        r[0x31] = static_cast<uint8_t>(limitLight);
        r[0x32] = static_cast<uint8_t>(static_cast<uint16_t>(limitDark) >> 8);
        r[0x33] = static_cast<uint8_t>(limitDark);
        r[0x48] = r[0x49] = r[0x4A] = static_cast<uint8_t>(n);
        if (FourInput()) r[0x4B] = static_cast<uint8_t>(n);
        r[AxesOffset() - 1] = channels;
        const std::vector<uint8_t> a = Axis();
        for (uint32_t k = 0; k < (FourInput() ? 4u : 3u); ++k)
            std::memcpy(r.data() + AxesOffset() + k * n, a.data(), n);
        for (uint32_t i1 = 0; i1 < n; ++i1)
            for (uint32_t i2 = 0; i2 < n; ++i2)
                for (uint32_t i3 = 0; i3 < n; ++i3)
                    for (uint32_t i4 = 0; i4 < N4(); ++i4)
                        for (uint32_t c = 0; c < channels; ++c) r.push_back(entry(i1, i2, i3, i4, c));
        std::vector<uint8_t> line = greyLine;
        line.resize(n);
        r.insert(r.end(), line.begin(), line.end());
        r.insert(r.end(), greyValues.begin(), greyValues.end());
        r.insert(r.end(), greyCurve.begin(), greyCurve.end());
        if (!header.empty()) {
            const auto offset = static_cast<uint32_t>(r.size());
            const auto length = static_cast<uint32_t>(header.size());
            for (int b = 0; b < 4; ++b) {
                r[0x10 + b] = static_cast<uint8_t>(offset >> (8 * b));
                r[0x14 + b] = static_cast<uint8_t>(length >> (8 * b));
            }
            r.insert(r.end(), header.begin(), header.end());
        }
        return r;
    }

    // Entry bytes of the grid point as the resource holds them.
    std::vector<uint8_t> Entry(uint32_t i1, uint32_t i2, uint32_t i3, uint32_t i4 = 0) const {
        std::vector<uint8_t> e(channels);
        for (uint32_t c = 0; c < channels; ++c) e[c] = entry(i1, i2, i3, i4, c);
        return e;
    }
};

// A directory text with one entry per line in `entries` (the nine columns
// as text) and the given list lines; NUL-terminated by std::string.
inline std::string Directory(const std::string &versionLine, const std::vector<std::string> &entries,
                             const std::string &list3 = "L0 L1 L2 L3", const std::string &list4 = "0 A B C",
                             const std::string &list7 = "S0 S1 S2 S3 S4", const std::string &selection = "CA") {
    std::string t = "preamble / text\r\n" + versionLine + "\r\nid code n3 n4 v5 v6 n7 v8 v9\r\n";
    for (const auto &e : entries) t += e + "\r\n";
    t += "/ end\r\n" + list3 + "\r\n" + list4 + "\r\n" + list7 + "\r\n" + selection + "\r\n";
    return t;
}

}  // namespace tktest

namespace tktest {

// A table held in test memory and a context pointing at it, for the
// interpolation and neutral-axis operations.
struct ManualTable {
    tk::ColourContext ctx{};
    LutRecord lut{};
    std::vector<uint8_t> table;

    ManualTable(const std::vector<uint8_t> &axis, uint32_t n4, uint32_t channels,
                const std::function<uint8_t(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)> &entry) {
        const auto n = static_cast<uint32_t>(axis.size());
        ctx.lut = &lut;
        ctx.tableType = n4 > 1 ? 128 : 0;
        ctx.blackChannel = static_cast<int16_t>(channels - 1);
        const int16_t layout[4] = {4, 1, 2, 3};
        std::memcpy(ctx.sampleLayout, layout, sizeof layout);
        lut.channels = channels;
        lut.gridCount[0] = lut.gridCount[1] = lut.gridCount[2] = n;
        lut.gridCount[3] = n4;
        std::memcpy(lut.axis1, axis.data(), n);
        std::memcpy(lut.axis2, axis.data(), n);
        std::memcpy(lut.axis3, axis.data(), n);
        for (uint32_t i1 = 0; i1 < n; ++i1)
            for (uint32_t i2 = 0; i2 < n; ++i2)
                for (uint32_t i3 = 0; i3 < n; ++i3)
                    for (uint32_t i4 = 0; i4 < n4; ++i4)
                        for (uint32_t c = 0; c < channels; ++c) table.push_back(entry(i1, i2, i3, i4, c));
        lut.table = table.data();
    }
    ManualTable(const ManualTable &) = delete;
    ManualTable &operator=(const ManualTable &) = delete;
};

// n positions spread evenly from 0 to 255.
inline std::vector<uint8_t> EvenPoints(uint32_t n) {
    std::vector<uint8_t> a(n);
    for (uint32_t i = 0; i < n; ++i) a[i] = static_cast<uint8_t>(i * 255 / (n - 1));
    return a;
}

}  // namespace tktest
