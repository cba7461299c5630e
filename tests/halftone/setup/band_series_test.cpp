// The four resource calls of the band mode through the public entry points.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "halftone/setup/band_tables.h"
#include "halftone/halftone_context.h"
#include "tintkern/tintkern.h"

namespace tk {
namespace {

// Takes a context through its four resource calls and checks what each call leaves in the
// context's blocks and records. Series owns the parameters, the host records and the four resource
// buffers; a test edits these, calls New, then Run, and reads the outcome through Ctx, Block and
// Size. The order of the buffers is fixed: identifier list, eight zero bytes, matrix, dot table,
// with each call answering the identifier that belongs to the next one. Every test expects New to
// succeed, even with input that is refused later, so the refusals checked here come from the
// resource calls.
constexpr uint32_t kEntry = 8;
constexpr size_t kGrid = 64;

// A colour table on a two-point grid (0, 255): byte 0 is 64 on the far side
// of the first axis, byte 1 is 200 on the far side of the third, byte 3 is
// 100 everywhere, byte 7 is 255 everywhere.
struct HostLut {
    // The record points into table and header of this same object, so a copied or moved HostLut
    // would still refer to the old one. Series therefore builds its two in place.
    LutRecord record{};
    std::vector<uint8_t> table = std::vector<uint8_t>(2 * 2 * 2 * kEntry, 0);
    std::array<uint8_t, 96> header{};

    // The scale divides only byte 0 on the far side of the first axis: 64 with scale 1, 32 with
    // scale 2. That one byte tells the tables of two records apart.
    explicit HostLut(uint8_t scale = 1) {
        record.channels = kEntry;
        record.limitLight = record.limitDark = 100;
        for (int a = 0; a < 3; ++a) record.gridCount[a] = 2;
        record.gridCount[3] = 1;
        for (uint8_t *axis : {record.axis1, record.axis2, record.axis3}) {
            axis[0] = 0;
            axis[1] = 255;
        }
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                for (int k = 0; k < 2; ++k) {
                    // The third axis runs fastest. Corner (1, 0, 1) is entry (1 * 2 + 0) * 2 + 1 =
                    // 5, at byte 40, and gets 64 / scale in byte 0 and 200 in byte 1.
                    uint8_t *e = &table[((i * 2 + j) * 2 + k) * kEntry];
                    e[0] = static_cast<uint8_t>(i ? 64 / scale : 0);
                    e[1] = static_cast<uint8_t>(k ? 200 : 0);
                    e[3] = 100;
                    e[7] = 255;
                }
        record.table = table.data();
        record.tableHandle = table.data();
        record.tableCode = 77;
        const uint8_t lead[4] = {4, 0, 0, 0};
        const uint8_t magic[4] = {0xFB, 0x69, 0xF7, 0xDC};
        std::memcpy(header.data(), lead, 4);
        std::memcpy(header.data() + 8, magic, 4);
        // Stored low byte first: 0x0141 is 321, the identifier that the third call must answer.
        header[16] = 0x41;  // 321
        header[17] = 0x01;
        header[18] = 0x8E;  // 654
        header[19] = 0x02;
        record.screenHeader = header.data();
    }
};

// Writes each identifier low byte first and adds eight zero bytes. The 0xFFFF that ends a list is
// not added here; the caller has to pass it.
std::vector<uint8_t> IdList(std::vector<uint16_t> ids) {
    std::vector<uint8_t> bytes;
    for (uint16_t id : ids) {
        bytes.push_back(static_cast<uint8_t>(id));
        bytes.push_back(static_cast<uint8_t>(id >> 8));
    }
    bytes.resize(bytes.size() + 8, 0);
    return bytes;
}

// Two size bytes, two zero bytes, then the four cells 1, 2, 3, 4 as 16-bit values with the low
// byte first.
std::vector<uint8_t> Matrix() { return {2, 2, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0}; }

// Dot table resource: triple i is (i / 4, 10, i ≥ 300 ? 1 : 0), triple 511
// stands out.
std::vector<uint8_t> DotTable() {
    // The size word holds 3 * (512 + 14) = 1578, which covers the 32 bytes in front of the
    // triples, the 1536 bytes of triples and 10 more. The 16 bytes added to the buffer lie outside
    // the stated size.
    std::vector<uint8_t> bytes(3 * (512 + 14) + 16, 0);
    const uint32_t total = 3 * (512 + 14);
    std::memcpy(bytes.data(), &total, 4);
    const uint8_t magic[4] = {0xFB, 0x69, 0xF7, 0xDC};
    std::memcpy(bytes.data() + 4, magic, 4);
    bytes[16] = 3;
    // Bytes 18 and 19 give 0x0200 = 512, the number of triples.
    bytes[18] = 0x00;
    bytes[19] = 0x02;
    for (int i = 0; i < 512; ++i) {
        bytes[32 + 3 * i] = static_cast<uint8_t>(i / 4);
        bytes[33 + 3 * i] = 10;
        bytes[34 + 3 * i] = i >= 300 ? 1 : 0;
    }
    // Without this, triples 510 and 511 would both be (127, 10, 1), and the fourth-call test could
    // not tell which of them was read.
    bytes[32 + 3 * 511] = 200;
    return bytes;
}

struct Series {
    // Filled by position, so the values depend on the field order of HalftoneParams. The 99 is the
    // index of the last pixel; the rows are 100 pixels wide, which is where the buffer sizes in
    // the tests come from.
    HalftoneParams params{1, 0, 1, 4, 720, 720, 2, 0, 0, 99, 0, 0, 0};
    HostLut lut0;
    HostLut lut1{2};
    bool twoLuts = false;
    void *handle = nullptr;
    std::vector<uint8_t> ids = IdList({11, 12, 13, 14, 15, 0xFFFF});
    std::vector<uint8_t> none = std::vector<uint8_t>(8, 0);
    std::vector<uint8_t> matrix = Matrix();
    std::vector<uint8_t> dots = DotTable();

    // The body runs before the members are destroyed, so the context is deleted while the tables
    // and resource buffers it was given still exist. A handle that is still null is skipped.
    ~Series() {
        if (handle != nullptr) {
            EXPECT_EQ(HalftoneDelete(handle), TK_OK);
        }
    }
    // The second record is passed only when twoLuts is set; otherwise the list has a null in its
    // place. Edits to the parameters and records have to be made before this call.
    TkStatus New() {
        const LutRecord *records[2] = {&lut0.record, twoLuts ? &lut1.record : nullptr};
        uint32_t value = 0;
        return HalftoneNew(&params, records, 0, &value, &handle);
    }
    HalftoneContext &Ctx() { return *AsHalftoneContext(handle); }
    // Runs calls 1 to `last`; returns the last status and its identifier.
    std::pair<TkStatus, int32_t> Run(int last) {
        const uint8_t *data[4] = {ids.data(), none.data(), matrix.data(), dots.data()};
        std::pair<TkStatus, int32_t> result{TK_OK, 0};
        for (int k = 0; k < last; ++k) {
            // A preset that no test expects, so an identifier the call failed to write shows up as
            // 23130 and is not mistaken for an answer.
            int32_t next = 0x5A5A;
            const TkStatus st = HalftoneSetResource(handle, data[k], &next);
            result = {st, next};
            // Stops at the first refusal, so the returned pair belongs to the failing call and not
            // to call `last`. Each Run starts again from the identifier list, whatever the context
            // has already received.
            if (st != TK_OK) break;
        }
        return result;
    }
    template <typename T>
    const T *Block(int index) {
        // The caller picks T to match the block's contents; nothing checks it. Size counts bytes,
        // not elements of T.
        return static_cast<const T *>(Ctx().blocks[index].data);
    }
    uint32_t Size(int index) { return Ctx().blocks[index].size; }
};

// True for n = 0, so the tests compare block sizes separately.
bool AllBytes(const uint8_t *p, size_t n, uint8_t value) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != value) return false;
    return true;
}

TEST(BandSeries, FourCallsAndTheirIdentifiers) {
    Series s;
    ASSERT_EQ(s.New(), TK_OK);
    const int32_t expected[4] = {11, 12, 321, -1};
    const uint8_t *data[4] = {s.ids.data(), s.none.data(), s.matrix.data(), s.dots.data()};
    for (int k = 0; k < 4; ++k) {
        int32_t next = 0;
        EXPECT_EQ(HalftoneSetResource(s.handle, data[k], &next), TK_OK) << "call " << k + 1;
        EXPECT_EQ(next, expected[k]) << "call " << k + 1;
    }
    int32_t next = 0;
    // A fifth call is refused, and the refusal must leave the series marked complete.
    EXPECT_EQ(HalftoneSetResource(s.handle, s.dots.data(), &next), TK_ERR_RESOURCE);
    EXPECT_EQ(s.Ctx().seriesComplete, 1u);
}

TEST(BandSeries, RowBuffersOfTheColourForm) {
    Series s;
    ASSERT_EQ(s.New(), TK_OK);
    ASSERT_EQ(s.Run(1).first, TK_OK);
    HalftoneContext &c = s.Ctx();
    EXPECT_EQ(c.onesRow, s.Block<uint8_t>(kBlockOnesRow));
    EXPECT_TRUE(AllBytes(c.onesRow, 100, 1));
    EXPECT_EQ(c.whiteRow, s.Block<uint8_t>(kBlockWhiteRow));
    EXPECT_EQ(s.Size(kBlockWhiteRow), 300u);
    EXPECT_TRUE(AllBytes(c.whiteRow, 300, 0xFF));
    EXPECT_EQ(c.scratchOut, s.Block<uint8_t>(kBlockScratchOut));
    EXPECT_EQ(s.Size(kBlockScratchOut), 1400u);
    EXPECT_TRUE(AllBytes(c.scratchOut, 1400, 0));
    EXPECT_EQ(s.Size(kBlockSelectorReplicate0), 200u);
    // Both selector rows lie in one block of 200 bytes, the second starting 100 bytes in. The
    // second has no handle because it is only a view into the first.
    EXPECT_EQ(s.Block<uint8_t>(kBlockSelectorReplicate1), s.Block<uint8_t>(kBlockSelectorReplicate0) + 100);
    EXPECT_EQ(c.blocks[kBlockSelectorReplicate1].handle, nullptr);
    EXPECT_TRUE(AllBytes(s.Block<uint8_t>(kBlockSelectorReplicate0), 200, 0));
    // 17 rows of 640 bytes share one allocation.
    EXPECT_EQ(s.Size(kBlockErrorRows), 17u * 640);
    // The first block reports the whole 10880 bytes, while the 16 after it report a single row
    // each. The size of the first is therefore not a row length.
    for (int b = kBlockErrorRows + 1; b < kBlockErrorRows + 17; ++b) EXPECT_EQ(s.Size(b), 640u) << b;
    EXPECT_EQ(c.replicate, 1u);
    EXPECT_EQ(c.blocks[kBlockReplicate0].data, nullptr);
    EXPECT_EQ(c.blocks[kBlockReplicate1].data, nullptr);
}

TEST(BandSeries, WhiteRowOfTheDirectFormHoldsNoInk) {
    Series s;
    s.params.pixelFormat = 8;
    ASSERT_EQ(s.New(), TK_OK);
    ASSERT_EQ(s.Run(1).first, TK_OK);
    // Eight bytes for each of the 100 pixels instead of three. White is 0 here because the bytes
    // are ink amounts, whereas the colour form uses 0xFF.
    EXPECT_EQ(s.Size(kBlockWhiteRow), 800u);
    EXPECT_TRUE(AllBytes(s.Ctx().whiteRow, 800, 0));
}

// With -1 the row doubles to 200 pixels. The value 7 is split into an expansion of 3 and a
// replication of 2, and only then do the two replication blocks exist, at 3 * 100 bytes.
TEST(BandSeries, ReplicationSetUp) {
    struct Case {
        int32_t xExpand;
        TkStatus status;
        int32_t xExpandAfter;
        uint32_t replicate;
        uint32_t replicateBytes;  // blocks 26 and 27, 0 = none
        uint32_t rowPixels;       // onesRow length
    } const cases[] = {
        {-1, TK_OK, -1, 1, 0, 200}, {0, TK_OK, 0, 1, 0, 100}, {1, TK_OK, 1, 1, 0, 100},
        {3, TK_OK, 3, 1, 0, 100},   {7, TK_OK, 3, 2, 300, 100}, {2, TK_ERR_UNSUPPORTED, 2, 1, 0, 100},
        {5, TK_ERR_UNSUPPORTED, 5, 1, 0, 100}, {15, TK_ERR_UNSUPPORTED, 15, 1, 0, 100},
    };
    for (const Case &c : cases) {
        Series s;
        s.params.xExpand = c.xExpand;
        if (c.xExpand == -1) s.params.extMagic = TK_EXT_MAGIC;
        ASSERT_EQ(s.New(), TK_OK);
        const auto [status, next] = s.Run(1);
        EXPECT_EQ(status, c.status) << c.xExpand;
        // Refused values still answer 11 and have their row buffers allocated, so the status alone
        // tells the caller of the refusal. The refused xExpand is left as it was.
        EXPECT_EQ(next, 11) << c.xExpand;
        HalftoneContext &ctx = s.Ctx();
        EXPECT_EQ(ctx.xExpand, c.xExpandAfter) << c.xExpand;
        EXPECT_EQ(ctx.replicate, c.replicate) << c.xExpand;
        EXPECT_EQ(s.Size(kBlockReplicate0), c.replicateBytes) << c.xExpand;
        EXPECT_EQ(s.Size(kBlockReplicate1), c.replicateBytes) << c.xExpand;
        EXPECT_EQ(s.Size(kBlockOnesRow), c.rowPixels) << c.xExpand;
        EXPECT_EQ(s.Size(kBlockWhiteRow), 3 * c.rowPixels) << c.xExpand;
    }
}

TEST(BandSeries, FirstCallRefusals) {
    {
        Series s;
        // Fifteen identifiers before the end mark are refused, while the default list of five is
        // accepted.
        s.ids = IdList({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xFFFF});
        ASSERT_EQ(s.New(), TK_OK);
        EXPECT_EQ(s.Run(1).first, TK_ERR_RESOURCE);
    }
    {
        Series s;
        s.lut0.header[4] = 0xFE;  // kind 1
        s.lut0.header[5] = 0xFF;
        ASSERT_EQ(s.New(), TK_OK);
        EXPECT_EQ(s.Run(1).first, TK_ERR_RESOURCE);
        EXPECT_EQ(s.Run(3).first, TK_ERR_RESOURCE);  // no identifier to answer at call 3
    }
    {
        Series s;
        s.lut0.record.screenHeader = nullptr;  // kind 0
        ASSERT_EQ(s.New(), TK_OK);
        EXPECT_EQ(s.Run(1).first, TK_ERR_RESOURCE);
    }
}

TEST(BandSeries, ResampledThroughTheToneCurve) {
    Series s;
    ASSERT_EQ(s.New(), TK_OK);
    ASSERT_EQ(s.Run(2), (std::pair<TkStatus, int32_t>{TK_OK, 12}));
    const LutRecord &lut = s.Ctx().lut[0];
    EXPECT_EQ(lut.table, s.Block<uint8_t>(kBlockTable0));
    // The record in the context now refers to the resampled block, so it must no longer carry the
    // host's handle.
    EXPECT_EQ(lut.tableHandle, nullptr);
    EXPECT_EQ(s.Size(kBlockTable0), kGrid * kGrid * kGrid * kEntry);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(lut.gridCount[a], kGrid);
    EXPECT_EQ(std::memcmp(lut.axis1, kBandGrid, kGrid), 0);
    EXPECT_EQ(std::memcmp(lut.axis3, kBandGrid, kGrid), 0);
    // Same layout as the host table, third axis fastest, but with 64 points a side: one step along
    // the first axis skips 4096 entries.
    auto entry = [&](size_t i, size_t j, size_t k) { return lut.table + ((i * kGrid + j) * kGrid + k) * kEntry; };
    // Grid point 29 (level 126) lies 63/128 of the way: sum 64 × 63, level
    // 31.5, F = 89.18.  An integer level (31) would give 88, the plain
    // rounding of the sum 32.
    EXPECT_EQ(entry(29, 5, 0)[0], 89);
    EXPECT_EQ(entry(63, 0, 0)[0], 138);  // F(64) = 138.09
    EXPECT_EQ(entry(0, 0, 0)[0], 0);
    EXPECT_EQ(entry(7, 7, 63)[1], 233);  // F(200) = 232.675 on the third axis
    EXPECT_EQ(entry(63, 63, 0)[1], 0);
    EXPECT_EQ(entry(17, 40, 2)[3], 173);  // F(100) = 173.198
    EXPECT_EQ(entry(40, 9, 30)[7], 255);
    // With one record the second copy points to the same table.
    EXPECT_EQ(s.Ctx().lut[1].table, lut.table);
    EXPECT_EQ(std::memcmp(&s.Ctx().lut[1], &lut, sizeof(LutRecord)), 0);
}

TEST(BandSeries, SecondRecordHasItsOwnTable) {
    Series s;
    s.twoLuts = true;
    ASSERT_EQ(s.New(), TK_OK);
    ASSERT_EQ(s.Run(2).first, TK_OK);
    const LutRecord &lut1 = s.Ctx().lut[1];
    EXPECT_EQ(lut1.table, s.Block<uint8_t>(kBlockTable1));
    EXPECT_EQ(lut1.gridCount[0], kGrid);
    // Entry (63, 0, 0), the far end of the first axis. The first record gives 138 at this place,
    // so 90 shows that the second table was built from its own data.
    EXPECT_EQ(lut1.table[(63 * kGrid * kGrid) * kEntry], 90);  // its byte 0 is 32 there: F(32) = 90.14
}

TEST(BandSeries, SecondCallRefusals) {
    struct Case {
        const char *name;
        void (*edit)(Series &);
        TkStatus expected;
    } const cases[] = {
        {"no table", [](Series &s) { s.lut0.record.table = nullptr; }, TK_ERR_PARAM},
        {"no table handle", [](Series &s) { s.lut0.record.tableHandle = nullptr; }, TK_ERR_PARAM},
        {"second record without table",
         [](Series &s) { s.twoLuts = true; s.lut1.record.tableHandle = nullptr; }, TK_ERR_PARAM},
        // The band kernels read eight bytes per entry.
        {"six channels", [](Series &s) { s.lut0.record.channels = 6; }, TK_ERR_PARAM},
        {"no matrix identifier", [](Series &s) { s.ids = IdList({11, 0xFFFF}); }, TK_ERR_RESOURCE},
    };
    for (const Case &c : cases) {
        Series s;
        // The edit has to come before New, which is handed the records.
        c.edit(s);
        ASSERT_EQ(s.New(), TK_OK) << c.name;
        EXPECT_EQ(s.Run(2).first, c.expected) << c.name;
    }
}

TEST(BandSeries, ThirdCallThresholdsAndTuning) {
    Series s;
    ASSERT_EQ(s.New(), TK_OK);
    ASSERT_EQ(s.Run(3), (std::pair<TkStatus, int32_t>{TK_OK, 321}));
    HalftoneContext &c = s.Ctx();
    const uint16_t *t = s.Block<uint16_t>(kBlockThresholds);
    EXPECT_EQ(t[0], 105);
    EXPECT_EQ(t[12], 297);
    EXPECT_EQ(t[13], 177);
    EXPECT_EQ(t[255], 650);
    EXPECT_EQ(s.Size(kBlockDotTables), 8192u);
    EXPECT_EQ((std::array<uint32_t, 4>{c.screenTuning[0], c.screenTuning[1], c.screenTuning[2], c.screenTuning[3]}),
              (std::array<uint32_t, 4>{16, 4, 2, 0}));
    EXPECT_EQ(c.matrixCells, 4u);
    // levelMap follows the fixed grid: level 5 is grid point 1.
    EXPECT_EQ(s.Block<uint8_t>(kBlockLevelMap)[10], 1);
    EXPECT_EQ(s.Block<uint8_t>(kBlockLevelMap)[11], 255);

    Series other;
    other.params.xResolution = 1440;
    ASSERT_EQ(other.New(), TK_OK);
    ASSERT_EQ(other.Run(3).first, TK_OK);
    // Entry 13 is 177 at 720 and 300 at 1440, so the horizontal resolution takes part in choosing
    // the thresholds.
    EXPECT_EQ(other.Block<uint16_t>(kBlockThresholds)[13], 300);

    Series unsupported;
    unsupported.params.xResolution = 1080;
    ASSERT_EQ(unsupported.New(), TK_OK);
    // The failing call must overwrite the preset identifier with -1.
    EXPECT_EQ(unsupported.Run(3), (std::pair<TkStatus, int32_t>{TK_ERR_PARAM, -1}));
}

TEST(BandSeries, FourthCallDotTables) {
    struct Case {
        uint32_t pixelFormat;
        uint16_t direct511[4];
    } const cases[] = {
        {1, {127, 10, 1, 138}},  // colour form: half level 511 reads triple 510
        {8, {200, 10, 1, 211}},  // direct form: triple 511 itself
    };
    for (const Case &c : cases) {
        Series s;
        s.params.pixelFormat = c.pixelFormat;
        ASSERT_EQ(s.New(), TK_OK);
        ASSERT_EQ(s.Run(4), (std::pair<TkStatus, int32_t>{TK_OK, -1})) << c.pixelFormat;
        const uint16_t *k = s.Block<uint16_t>(kBlockDotTables);
        // The block holds two tables one after the other. The byte size is halved because the
        // pointer steps in 16-bit units.
        const uint16_t *d = k + kBandDotTableBytes / 2;
        // Each level has four values: the triple and its sum, as in 127 + 10 + 1 = 138 and 200 +
        // 10 + 1 = 211.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(d[4 * 511 + i], c.direct511[i]) << c.pixelFormat << " " << i;
        EXPECT_EQ(k[4 * 511 + 2], 0);
        EXPECT_EQ(k[2], 255);
    }
    Series bad;
    // Byte 16 is 3 in a valid dot table; any change to the layout in DotTable has to keep this
    // offset in step.
    bad.dots[16] = 4;
    ASSERT_EQ(bad.New(), TK_OK);
    EXPECT_EQ(bad.Run(4).first, TK_ERR_RESOURCE);
}

}  // namespace
}  // namespace tk
