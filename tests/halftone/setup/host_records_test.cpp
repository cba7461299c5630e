// Colour records made by the host: every shape the series cannot read as a
// cube is refused at the call that first looks at the record, before any of
// its table is read.  Each table sits in an allocation of exactly the size
// its record describes, so a sanitizer build sees any read past it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/memblock.h"
#include "tintkern/tintkern.h"

namespace {

struct Shape {
    const char *what;
    uint32_t grid[4];
    uint32_t channels;
    bool table = true;
};

// A record of the given shape whose table holds N1 x N2 x N3 x N4 entries
// of `channels` bytes, no more.
struct ExactRecord {
    LutRecord record{};
    std::unique_ptr<uint8_t[]> table;
    uint8_t header[32]{};

    explicit ExactRecord(const Shape &s) {
        record.channels = s.channels;
        for (int a = 0; a < 4; ++a) record.gridCount[a] = s.grid[a];
        const uint32_t n = std::min<uint32_t>(s.grid[0], 64);
        for (uint32_t i = 0; i < n; ++i) {
            const auto v = static_cast<uint8_t>(n < 2 ? 0 : i * 255 / (n - 1));
            record.axis1[i] = record.axis2[i] = record.axis3[i] = v;
        }
        for (int i = 0; i < 256; ++i) record.blackTable[i] = static_cast<uint8_t>(255 - i);
        record.limitLight = record.limitDark = 100;
        if (s.table) {
            const size_t bytes = size_t{s.grid[0]} * s.grid[1] * s.grid[2] * s.grid[3] * s.channels;
            table.reset(new uint8_t[bytes]);
            std::memset(table.get(), 0x40, bytes);
            record.table = table.get();
            record.tableHandle = table.get();
        }
        // A screening header naming the band mode's two further resources.
        const uint8_t kind2[20] = {4, 0, 0, 0, 0, 0, 0, 0, 0xFB, 0x69, 0xF7, 0xDC, 0, 0, 0, 0, 21, 0, 22, 0};
        std::memcpy(header, kind2, sizeof kind2);
        record.screenHeader = header;
    }
};

std::vector<uint8_t> Ids() {
    std::vector<uint8_t> v;
    for (uint16_t id : {100, 11, 12, 13, 14, 0xFFFF}) {
        v.push_back(static_cast<uint8_t>(id));
        v.push_back(static_cast<uint8_t>(id >> 8));
    }
    return v;
}

// The grid resource of mode 8 with colour input: 32 points from 0 to 255.
std::vector<uint8_t> Grid32() {
    std::vector<uint8_t> v = {32, 0};
    for (int i = 0; i < 32; ++i) v.push_back(static_cast<uint8_t>(i * 255 / 31));
    return v;
}

struct Mode {
    const char *what;
    HalftoneParams params;
    std::vector<uint8_t> secondResource;
    uint32_t entryBytes;  // bytes of an entry the mode reads
};

const Mode kModes[] = {
    {"mode 8 monochrome", {1, 0, 0, 0, 720, 720, 1, 0, 0, 99, 0, 0, 0}, {}, 6},
    {"mode 8 colour", {1, 0, 1, 4, 720, 720, 1, 0, 0, 99, 0, 0, 0}, Grid32(), 6},
    {"mode 7", {1, 0, 1, 4, 720, 720, 2, 0, 0, 99, 0, 0, 0}, {}, 8},
};

// Runs calls 1 and 2 with `first` and (when given) `second` as the records.
// Returns the status of call 2; call 1 must succeed.
TkStatus SecondCall(const Mode &m, const LutRecord *first, const LutRecord *second) {
    const LutRecord *records[2] = {first, second};
    uint32_t value = 0;
    void *handle = nullptr;
    EXPECT_EQ(HalftoneNew(&m.params, records, 0, &value, &handle), TK_OK);
    if (handle == nullptr) return TK_ERR_ALLOC;
    int32_t next = 0;
    const std::vector<uint8_t> ids = Ids();
    EXPECT_EQ(HalftoneSetResourceSized(handle, ids.data(), static_cast<uint32_t>(ids.size()), &next), TK_OK);
    const uint8_t none = 0;
    const uint8_t *data = m.secondResource.empty() ? &none : m.secondResource.data();
    const TkStatus st = HalftoneSetResourceSized(handle, data, static_cast<uint32_t>(m.secondResource.size()), &next);
    EXPECT_EQ(HalftoneDelete(handle), TK_OK);
    return st;
}

const Shape kRefused[] = {
    {"flat second and third axes", {9, 9, 1, 1}, 8},
    {"empty third axis", {9, 9, 0, 1}, 8},
    {"short third axis", {5, 5, 3, 1}, 8},
    {"short second axis", {5, 3, 5, 1}, 8},
    {"no fourth axis", {9, 9, 9, 0}, 8},
    {"fourth axis of another length", {9, 9, 9, 4}, 8},
    {"more points than an axis holds", {65, 65, 65, 1}, 8},
    {"no table", {9, 9, 9, 1}, 8, false},
};

TEST(HostRecords, ShapesThatAreNotReadableCubesAreRefusedAtTheFirstRead) {
    for (const Mode &m : kModes) {
        for (const Shape &s : kRefused) {
            SCOPED_TRACE(std::string(m.what) + ", " + s.what);
            const int64_t live = tk::testing::LiveBlocks();
            ExactRecord good({"cube", {9, 9, 9, 1}, 8});
            ExactRecord bad(s);
            EXPECT_EQ(SecondCall(m, &bad.record, nullptr), TK_ERR_PARAM);
            if (m.params.colourMode != 0) {
                // The second table is read after the first one is resampled.
                EXPECT_EQ(SecondCall(m, &good.record, &bad.record), TK_ERR_PARAM);
            }
            EXPECT_EQ(tk::testing::LiveBlocks(), live);
        }
    }
}

TEST(HostRecords, EntriesNarrowerThanTheModeReadsAreRefused) {
    for (const Mode &m : kModes) {
        SCOPED_TRACE(m.what);
        ExactRecord narrow({"narrow", {9, 9, 9, 1}, m.entryBytes - 1});
        EXPECT_EQ(SecondCall(m, &narrow.record, nullptr), TK_ERR_PARAM);
    }
}

TEST(HostRecords, ThreeAndFourInputCubesAreRead) {
    const Shape accepted[] = {
        {"three-input cube", {9, 9, 9, 1}, 8},
        {"four-input cube", {5, 5, 5, 5}, 8},
        {"wider entries", {4, 4, 4, 1}, 11},
        {"two points", {2, 2, 2, 1}, 8},
    };
    for (const Mode &m : kModes) {
        for (const Shape &s : accepted) {
            SCOPED_TRACE(std::string(m.what) + ", " + s.what);
            ExactRecord record(s);
            EXPECT_EQ(SecondCall(m, &record.record, nullptr), TK_OK);
        }
    }
}

}  // namespace
