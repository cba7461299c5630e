// The colour context and the CmSetResource negotiation, through the entry
// points.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_context.h"
#include "colour/colour_fixture.h"
#include "frame/memblock.h"
#include "support/options.h"
#include "tintkern/tintkern.h"

namespace tk {
namespace {

using tktest::Directory;
using tktest::TableLayout;

// Keys that select the one entry of the fixture directories below.
ColourParams PlainParams() {
    // These keys and those of PlainSelect must stay in step with the entry text in
    // OneEntryDirectory. If one of them changes alone, the first call of the negotiation finds no
    // match.
    ColourParams p{};
    p.key8 = 8;
    p.key4 = 1;  // list 4 "0 A B C": B
    p.mode = kModePlain;
    return p;
}
ColourSelect PlainSelect() {
    ColourSelect s{};
    s.key3 = 3;  // L3
    s.key5 = 5;
    s.key6 = 6;
    return s;
}
// Builds a directory whose single entry carries the given id and table code in front of the key
// columns. The second argument supplies the label list in which key3 = 3 selects L3.
std::string OneEntryDirectory(const std::string &resourceId, const std::string &tableCode) {
    return Directory("//310", {resourceId + " " + tableCode + " L3 B 5 6 S0 8 0"}, "L0 L1 L2 L3 L4 L5");
}

// Owns one colour context for the length of a test. The destructor deletes the handle only if
// CmNew succeeded, and it checks the status of CmDelete too. Do not copy a Context: both copies
// would delete the same handle.
struct Context {
    void *handle = nullptr;
    TkStatus created = TK_OK;
    Context(const ColourParams &p, const ColourSelect &s) {
        uint32_t value = 7;
        created = CmNew(&p, &s, 0, &value, &handle);
    }
    ~Context() {
        if (created == TK_OK && handle != nullptr) {
            EXPECT_EQ(CmDelete(handle), TK_OK);
        }
    }
    ColourContext *ctx() const { return AsColourContext(handle); }
    TkStatus Set(const void *data, int32_t *next) { return CmSetResource(handle, data, next); }
};

TEST(CmNew, KeyRules) {
    struct Case {
        uint32_t key3, tableSelect, mode;
        uint32_t wantKey3, wantTableSelect;
        int16_t wantKey7;
    };
    // With key3 0 the defaults 3 and 2 come in, and plain mode then sets tableSelect back to 0.
    // key7 follows tableSelect, except that tableSelect 2 or composite mode gives 4. The last case
    // keeps the full tableSelect, while key7 takes its low 16 bits, 0xFFFF, as -1.
    const Case cases[] = {
        {0, 7, 0, 3, 2, 4},            // key3 0: defaults, tableSelect 2 gives key7 4
        {0, 7, kModePlain, 3, 0, 0},   // mode 4 undoes the default tableSelect
        {5, 9, kModeComposite, 5, 9, 4},
        {5, 7, 0, 5, 7, 7},
        {5, 2, 0, 5, 2, 4},
        {5, 0x1FFFF, 0, 5, 0x1FFFF, -1},  // low 16 bits, signed
    };
    for (const Case &c : cases) {
        ColourParams p{};
        p.tableSelect = c.tableSelect;
        p.mode = c.mode;
        ColourSelect s{};
        s.key3 = c.key3;
        Context context(p, s);
        ASSERT_EQ(context.created, TK_OK);
        const ColourContext *ctx = context.ctx();
        EXPECT_EQ(ctx->select.key3, c.wantKey3) << c.key3 << "/" << c.tableSelect << "/" << c.mode;
        EXPECT_EQ(ctx->params.tableSelect, c.wantTableSelect) << c.key3 << "/" << c.tableSelect;
        EXPECT_EQ(ctx->key7, c.wantKey7) << c.key3 << "/" << c.tableSelect << "/" << c.mode;
        EXPECT_EQ(ctx->stage, 1);
    }
}

TEST(CmNew, RecordIsEmptyUntilTheTableArrives) {
    Context context(PlainParams(), PlainSelect());
    ASSERT_EQ(context.created, TK_OK);
    const LutRecord *lut = CmGetLut(context.handle);
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->channels, 0u);
    EXPECT_EQ(lut->table, nullptr);
    EXPECT_EQ(lut->selfHandle, lut);
}

TEST(CmNew, EachAllocationFailureReleasesEverything) {
    const int64_t live = testing::LiveBlocks();
    // Two rounds for the two blocks, the context and its record. In the second round the context
    // already exists when the record fails, so CmNew has to release it itself; no handle is
    // deleted here.
    for (uint64_t n = 1; n <= 2; ++n) {
        ColourParams p = PlainParams();
        ColourSelect s = PlainSelect();
        // Starts nonzero so that the check for 0 proves CmNew wrote it on failure.
        uint32_t value = 7;
        void *handle = nullptr;
        testing::FailAllocationAt(n);
        EXPECT_EQ(CmNew(&p, &s, 0, &value, &handle), TK_ERR_ALLOC) << n;
        EXPECT_EQ(value, 0u);
        EXPECT_EQ(testing::LiveBlocks(), live) << n;
    }
}

TEST(CmSetResource, DirectoryResults) {
    struct Case {
        std::string directory;
        TkStatus status;
        int32_t next;
        uint32_t group;
    };
    // The group is the id rounded down to a whole thousand: 12345 gives 12000 and 999 gives 0. An
    // entry that matches but has id 0 ends like a directory without a match.
    const Case cases[] = {
        {OneEntryDirectory("12345", "7"), TK_OK, 12345, 12000},
        {OneEntryDirectory("999", "7"), TK_OK, 999, 0},
        {OneEntryDirectory("0", "7"), TK_ERR_RESOURCE, 0, 0},  // a match whose id is 0
        {Directory("//310", {"12345 7 L1 B 5 6 S0 8 0"}), TK_ERR_RESOURCE, 0, 0},  // no match
    };
    for (const Case &c : cases) {
        Context context(PlainParams(), PlainSelect());
        // A marker value, so that the 0 expected from the refused directories must really have
        // been written.
        int32_t next = 0x5A5A;
        EXPECT_EQ(context.Set(c.directory.c_str(), &next), c.status) << c.directory;
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(context.ctx()->group, c.group);
        // The stage moves on to 2 even when the directory was refused.
        EXPECT_EQ(context.ctx()->stage, 2);
    }
}

TEST(CmSetResource, DirectoryBlockFailureIs257) {
    Context context(PlainParams(), PlainSelect());
    const std::string dir = OneEntryDirectory("12345", "7");
    int32_t next = 0;
    // Armed after the context exists, so the failure hits the first allocation of the directory
    // call. Here next becomes -1, unlike the 0 given for a directory that yields no id.
    testing::FailAllocationAt(1);
    EXPECT_EQ(context.Set(dir.c_str(), &next), TK_ERR_ALLOC);
    EXPECT_EQ(next, -1);
}

// A finished two-call negotiation over a fixture table.
struct Negotiated {
    TableLayout layout;
    std::vector<uint8_t> resource;
    Context context;
    TkStatus tableStatus = 0;
    int32_t next = 0;

    Negotiated(const TableLayout &s, const ColourParams &p, const ColourSelect &sel,
               const std::string &tableCode = "7")
        : layout(s), resource(s.Bytes()), context(p, sel) {
        const std::string dir = OneEntryDirectory("4321", tableCode);
        EXPECT_EQ(context.Set(dir.c_str(), &next), TK_OK);
        EXPECT_EQ(next, 4321);
        tableStatus = context.Set(resource.data(), &next);
    }
    const LutRecord *lut() const { return CmGetLut(context.handle); }
};

TEST(CmSetResource, ThreeInputTableEndsAfterTwoCalls) {
    TableLayout layout;
    layout.kind = 0;  // no grey edit
    layout.n = 5;
    layout.channels = 3;
    layout.header = {1, 2, 3, 4, 5};
    Negotiated run(layout, PlainParams(), PlainSelect());
    ASSERT_EQ(run.tableStatus, TK_OK);
    // After the table call -1 means that no further resource is wanted.
    EXPECT_EQ(run.next, -1);
    // The record combines both calls: resourceId and tableCode come from the directory entry,
    // while channels, header and table come from the resource. A three-input table has a fourth
    // grid count of 1, so code that multiplies all four counts still works.
    const LutRecord *lut = run.lut();
    EXPECT_EQ(lut->resourceId, 4321u);
    EXPECT_EQ(lut->tableCode, 7);
    EXPECT_EQ(lut->channels, 3u);
    EXPECT_EQ(lut->gridCount[3], 1u);
    ASSERT_NE(lut->screenHeader, nullptr);
    EXPECT_EQ(std::memcmp(lut->screenHeader, layout.header.data(), layout.header.size()), 0);
    EXPECT_EQ(std::memcmp(lut->table, run.resource.data() + layout.DataOffset(), layout.DataBytes()), 0);
    EXPECT_EQ(run.context.ctx()->stage, 3);
    EXPECT_EQ(run.context.ctx()->calibration, nullptr);
}

// The adjustment checks belong to the three-input rebuild: a four-input
// table is finished whatever reserved0 holds.
TEST(CmSetResource, ReservedWordIsCheckedOnlyForThreeInputTables) {
    struct Case {
        uint8_t type;
        TkStatus status;
    };
    // Type 0 is read as a three-input table and type 128 as a four-input one; the rest of the
    // layout is the same.
    const Case cases[] = {{0, TK_ERR_PARAM}, {128, TK_OK}};
    for (const Case &c : cases) {
        TableLayout layout;
        layout.type = c.type;
        ColourParams p = PlainParams();
        p.reserved0 = 1;
        const int64_t live = testing::LiveBlocks();
        {
            Negotiated run(layout, p, PlainSelect());
            EXPECT_EQ(run.tableStatus, c.status) << int(c.type);
        }
        EXPECT_EQ(testing::LiveBlocks(), live);
    }
}

TEST(CmSetResource, CallAfterTheLastAnswerIsRefused) {
    TableLayout layout;
    Negotiated run(layout, PlainParams(), PlainSelect());
    ASSERT_EQ(run.tableStatus, TK_OK);
    ASSERT_EQ(run.next, -1);
    // The bytes are copied because lut()->table points at the live table, and comparing it with
    // itself would hide a change.
    std::vector<uint8_t> before(run.lut()->table, run.lut()->table + layout.DataBytes());
    int32_t next = 5;
    EXPECT_EQ(run.context.Set(run.resource.data(), &next), TK_ERR_RESOURCE);
    EXPECT_EQ(std::memcmp(run.lut()->table, before.data(), before.size()), 0);
}

TEST(CmSetResource, RefusedTableLeavesTheRecordEmpty) {
    TableLayout layout;
    layout.axis = {0, 128, 128};  // not rising strictly
    Negotiated run(layout, PlainParams(), PlainSelect());
    EXPECT_EQ(run.tableStatus, TK_ERR_RESOURCE);
    EXPECT_EQ(run.lut()->table, nullptr);
    EXPECT_EQ(run.lut()->channels, 0u);
}

TEST(CmSetResource, InkLimitRunsOnlyForItsCodesAndKeys) {
    struct Case {
        std::string tableCode;
        int32_t limitSelect;
        bool limited;
    };
    // Codes 299 and 400 lie just outside the range 300 to 399, so both of its ends are tested.
    // Within the range limitSelect still decides: 1 and -4 let the limit run, 2 does not.
    const Case cases[] = {
        {"300", 1, true}, {"399", -4, true}, {"350", 1, true},
        {"299", 1, false}, {"400", 1, false}, {"350", 2, false},
    };
    TableLayout layout;
    layout.kind = 0;
    layout.limitLight = 200;
    layout.limitDark = 200;  // halves every byte, rounding up
    for (const Case &c : cases) {
        ColourSelect s = PlainSelect();
        s.limitSelect = c.limitSelect;
        Negotiated run(layout, PlainParams(), s, c.tableCode);
        ASSERT_EQ(run.tableStatus, TK_OK);
        const uint8_t *source = run.resource.data() + layout.DataOffset();
        for (uint32_t i = 0; i < layout.DataBytes(); ++i) {
            // A limit of 200 turns v into v * 100 / 200 with halves rounded up, so 7 becomes 4 and
            // 255 becomes 128.
            const int want = c.limited ? (source[i] + 1) / 2 : source[i];
            ASSERT_EQ(run.lut()->table[i], want) << c.tableCode << " " << c.limitSelect << " byte " << i;
        }
    }
}

TEST(CmSetResource, InkLimitNeedsKey3Of3) {
    TableLayout layout;
    layout.kind = 0;
    layout.limitLight = 200;
    layout.limitDark = 200;
    ColourSelect s = PlainSelect();
    s.key3 = 5;
    // Negotiated cannot serve here because its entry is labelled L3, and key3 5 needs an L5 entry.
    // Code 350 is kept inside the limited range, so the table code is not what holds the limit
    // back.
    const std::string dir = Directory("//310", {"4321 350 L5 B 5 6 S0 8 0"}, "L0 L1 L2 L3 L4 L5");
    const std::vector<uint8_t> resource = layout.Bytes();
    Context context(PlainParams(), s);
    int32_t next = 0;
    ASSERT_EQ(context.Set(dir.c_str(), &next), TK_OK);
    ASSERT_EQ(context.Set(resource.data(), &next), TK_OK);
    EXPECT_EQ(std::memcmp(CmGetLut(context.handle)->table, resource.data() + layout.DataOffset(),
                          layout.DataBytes()),
              0);
}

TEST(CmSetResource, EveryAllocationFailureIs257AndNothingLeaks) {
    TableLayout layout;
    layout.header = {9, 9};
    const std::vector<uint8_t> resource = layout.Bytes();
    const std::string dir = OneEntryDirectory("4321", "7");
    const ColourParams p = PlainParams();
    const ColourSelect s = PlainSelect();

    // Runs a whole negotiation with allocation number failAt failing, where 0 means none, and
    // reports whether it ended in TK_ERR_ALLOC. Once CmNew has succeeded, the handle is deleted
    // whether or not the later calls worked. If CmNew fails there is nothing to delete.
    auto negotiate = [&](uint64_t failAt, bool *reported) {
        uint32_t value = 0;
        void *handle = nullptr;
        testing::FailAllocationAt(failAt);
        TkStatus st = CmNew(&p, &s, 0, &value, &handle);
        if (st == TK_OK) {
            int32_t next = 0;
            st = CmSetResource(handle, dir.c_str(), &next);
            if (st == TK_OK) st = CmSetResource(handle, resource.data(), &next);
            EXPECT_EQ(CmDelete(handle), TK_OK);
        }
        *reported = st == TK_ERR_ALLOC;
        // Disarms a failure that was not reached, so it cannot hit an allocation of the next run.
        testing::FailAllocationAt(0);
    };

    const int64_t live = testing::LiveBlocks();
    const uint64_t first = testing::AllocationCount();
    bool reported = true;
    // The first run succeeds and only counts allocations. The loop below then fails each of them
    // in turn, so an allocation added later is covered without changing this test.
    negotiate(0, &reported);
    EXPECT_FALSE(reported);
    const uint64_t allocations = testing::AllocationCount() - first;
    // Context, record, directory block, screening header, table, grey values.
    EXPECT_GE(allocations, 6u);
    for (uint64_t n = 1; n <= allocations; ++n) {
        negotiate(n, &reported);
        EXPECT_TRUE(reported) << "allocation " << n;
        EXPECT_EQ(testing::LiveBlocks(), live) << "allocation " << n;
    }
}

TEST(OptionLookup, FirstMatchingPairWins) {
    int a = 1, b = 2;
    tktest::HostOptionList list(3);
    // Tag 1 is entered twice, first with a null value. The lookup must stop at that first pair and
    // return null, not go on to the second one.
    list.Add(5, &a);
    list.Add(1, nullptr);
    list.Add(1, &b);
    EXPECT_EQ(OptionLookup(list.list(), 5), &a);
    EXPECT_EQ(OptionLookup(list.list(), 1), nullptr);  // the first tag-1 pair is absent
    EXPECT_EQ(OptionLookup(list.list(), 7), nullptr);
    // The pairs are still stored, so a null result shows that a count of zero or below is treated
    // as an empty list.
    list.SetCount(-1);
    EXPECT_EQ(OptionLookup(list.list(), 5), nullptr);
    list.SetCount(0);
    EXPECT_EQ(OptionLookup(list.list(), 5), nullptr);
    EXPECT_EQ(OptionLookup(nullptr, 5), nullptr);
}

}  // namespace
}  // namespace tk
