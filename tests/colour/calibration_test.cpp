// Ink calibration: the ink-code record, the four calibration resources,
// the curve choice and the six-call negotiation.
#include "colour/calibration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "colour/grid_fixture.h"
#include "frame/memblock.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The codes start at byte 4 and the two end bytes follow them directly: with three codes the
// record is 9 bytes, codes in bytes 4 to 6, 0xFE in byte 7 and 0xFF in byte 8. The tests edit the
// record by these offsets.
Bytes InkCodeRecord(uint8_t codeSet, const Bytes &codes) {
    Bytes rec(4 + codes.size() + 2);
    rec[0] = 'C';
    rec[1] = 'W';
    rec[2] = ':';
    rec[3] = codeSet;
    std::copy(codes.begin(), codes.end(), rec.begin() + 4);
    rec[4 + codes.size()] = 0xFE;
    rec[5 + codes.size()] = 0xFF;
    return rec;
}

// Curve resource whose curve x maps every level to x.
Bytes FlatCurves(uint32_t count) {
    // Byte i belongs to curve i / 256, so any byte read from a curve tells which curve it came
    // from. The index fits a byte for up to 256 curves; the tests use 21 and 37.
    Bytes data(256 * count);
    for (uint32_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i / 256);
    return data;
}

// Exactly `bytes`, in a block of its own size, so that a read past the end
// is caught by the sanitizer build.
std::unique_ptr<uint8_t[]> Exact(const Bytes &bytes) {
    auto p = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), p.get());
    return p;
}

// Colour directory text (NUL-terminated) with one entry that the keys
// key3 = 1 and everything else 0 select.
std::string Directory(int32_t resourceId, const char *name3 = "A1") {
    // The lines after /end list the names that the keys index. With key3 = 1 the third name is the
    // second of "A0 A1", so an entry named A1 matches and one named A0 does not.
    return "preamble\n//\nresource code name3 name4 v5 v6 name7 v8 v9\n" + std::to_string(resourceId) +
           " 5 " + name3 + " P0 0 0 S0 0 0\n/end\nA0 A1\nP0\nS0\nCA\n";
}

// The pointer is into the string itself, so the string must outlive the step that reads it; c_str
// supplies the closing NUL.
const uint8_t *Text(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.c_str()); }

// A context with a small table of `channels` inks and the host's ink codes.
struct CalibGrid : tktest::GridContext {
    Bytes inkRecord;
    tktest::HostOptionList options;

    CalibGrid(uint32_t channels, const Bytes &inkCodes, uint8_t codeSet = 7)
        : GridContext({0, 255}, channels, [channels](uint8_t r, uint8_t g, uint8_t b, uint8_t *e) {
              for (uint32_t c = 0; c < channels; ++c) e[c] = static_cast<uint8_t>(r / 3 + g / 5 + b / 7 + 9 * c);
          }),
          inkRecord(InkCodeRecord(codeSet, inkCodes)) {
        // The option list keeps a pointer to the record's bytes. Tests may therefore change
        // inkRecord in place after construction and before CalibStart, but must not resize it.
        options.Add(TK_OPTION_INK_CODES, inkRecord.data());
        ctx.params.options = options.list();
        ctx.select.key3 = 1;
        ctx.group = 5000;
    }
    // Releasing here also covers tests that stop early on a fatal assertion. It does no harm after
    // an explicit release, since a second CalibRelease answers TK_OK.
    ~CalibGrid() { tk::CalibRelease(&ctx); }

    TkStatus Step(const uint8_t *data, int32_t expectedNext) {
        // The odd start value shows whether the step wrote an answer at all: a step that leaves
        // next alone fails the comparison, even where the expected answer is 0 or -1.
        int32_t next = 0x5A5A;
        const TkStatus st = tk::CalibStep(&ctx, tk::UnsizedResource(data), &next);
        EXPECT_EQ(next, expectedNext);
        return st;
    }
    // Runs the four steps; the curve slots are then in the record.
    void RunSteps(const Bytes &slotMap, const Bytes &references, const Bytes &curves) {
        // Fatal assertions need a void function and leave this one only, so a caller that goes on
        // to use the record should check HasFatalFailure first.
        int32_t next = 0;
        ASSERT_EQ(tk::CalibStart(&ctx, &next), TK_OK);
        ASSERT_EQ(next, tk::kSlotMapId);
        // The resources carry no size, so each is handed over in a block of exactly its own
        // length, which stays alive until the last step is done.
        const auto map = Exact(slotMap);
        ASSERT_EQ(Step(map.get(), tk::kReferenceId), TK_OK);
        const auto refs = Exact(references);
        ASSERT_EQ(Step(refs.get(), 5900), TK_OK);
        const std::string dir = Directory(6123);
        ASSERT_EQ(Step(Text(dir), 6123), TK_OK);
        const auto curveData = Exact(curves);
        ASSERT_EQ(Step(curveData.get(), -1), TK_OK);
    }
    // First byte of each curve slot (the flat curves' index).
    Bytes SlotCurves() const {
        const tk::CalibRecord *rec = ctx.calibration;
        Bytes slots;
        // One byte per slot is enough because flat curves hold their own index throughout. A 0 can
        // mean curve 0 or a slot that no ink was sent to.
        for (uint32_t s = 0; s < tk::CalibInkCount(lut); ++s) slots.push_back(rec->curves[256 * s]);
        return slots;
    }
};

TEST(CalibStart, AsksForTheSlotMapOnlyForAWellFormedRecord) {
    struct Case {
        const char *name;
        uint32_t channels;
        void (*edit)(CalibGrid &);
        int32_t next;
    };
    // An answer of 980 asks for the slot map, and -1 means that no calibration follows. Codes 30
    // and 70 are still accepted, 29 and 71 are not. The edits count from the start of the record,
    // so with three codes inkRecord[7] and inkRecord[8] are the end bytes.
    const Case cases[] = {
        {"well formed", 3, [](CalibGrid &) {}, 980},
        {"codes at 30 and 70", 3, [](CalibGrid &g) { g.inkRecord[4] = 30; g.inkRecord[6] = 70; }, 980},
        {"8 channels need 7 codes", 8, [](CalibGrid &) {}, 980},
        {"options null", 3, [](CalibGrid &g) { g.ctx.params.options = nullptr; }, -1},
        {"count 0", 3, [](CalibGrid &g) { g.options.SetCount(0); }, -1},
        {"count negative", 3, [](CalibGrid &g) { g.options.SetCount(-1); }, -1},
        {"no tag 512", 3, [](CalibGrid &g) { g.options.Pair(0).tag = TK_OPTION_GAMMA; }, -1},
        {"tag 512 null", 3, [](CalibGrid &g) { g.options.Pair(0).value = nullptr; }, -1},
        {"other characters", 3, [](CalibGrid &g) { g.inkRecord[1] = 'X'; }, -1},
        {"code 29", 3, [](CalibGrid &g) { g.inkRecord[5] = 29; }, -1},
        {"code 71", 3, [](CalibGrid &g) { g.inkRecord[6] = 71; }, -1},
        {"no 0xFE", 3, [](CalibGrid &g) { g.inkRecord[7] = 0xFF; }, -1},
        {"no 0xFF", 3, [](CalibGrid &g) { g.inkRecord[8] = 0xFE; }, -1},
        {"more inks than the record holds", 22, [](CalibGrid &) {}, -1},
    };
    for (const auto &t : cases) {
        // From eight channels on, the last channel takes no ink code: 8 channels need 7 codes,
        // while 3 channels need 3.
        const uint32_t n = t.channels >= 8 ? t.channels - 1 : t.channels;
        CalibGrid grid(t.channels, Bytes(n, 50));
        t.edit(grid);
        // Counted after the grid is built, so that the later comparison sees just the blocks that
        // CalibStart took and CalibRelease gave back.
        const int64_t live = tk::testing::LiveBlocks();
        int32_t next = 0;
        // A missing or malformed ink record is no error: the status stays TK_OK and a calibration
        // record exists in every case, with next alone telling them apart.
        ASSERT_EQ(tk::CalibStart(&grid.ctx, &next), TK_OK) << t.name;
        EXPECT_EQ(next, t.next) << t.name;
        ASSERT_NE(grid.ctx.calibration, nullptr) << t.name;
        EXPECT_EQ(grid.ctx.calibration->context, &grid.ctx);
        EXPECT_EQ(tk::CalibRelease(&grid.ctx), TK_OK);
        EXPECT_EQ(grid.ctx.calibration, nullptr);
        EXPECT_EQ(tk::testing::LiveBlocks(), live) << t.name;
        EXPECT_EQ(tk::CalibRelease(&grid.ctx), TK_OK);
    }
}

TEST(CalibStart, AllocationFailuresLeaveNoRecord) {
    // Failing the second allocation is the harder case: the first has succeeded by then and must
    // be given back, or the live count would differ.
    for (uint64_t failAt : {1u, 2u}) {
        CalibGrid grid(3, {50, 50, 50});
        const int64_t live = tk::testing::LiveBlocks();
        ASSERT_TRUE(tk::testing::FailAllocationAt(failAt));
        int32_t next = 0;
        EXPECT_EQ(tk::CalibStart(&grid.ctx, &next), TK_ERR_ALLOC);
        EXPECT_EQ(grid.ctx.calibration, nullptr);
        EXPECT_EQ(tk::testing::LiveBlocks(), live);
    }
}

TEST(CalibStep, CurveChoice) {
    struct Case {
        const char *name;
        Bytes codes;
        Bytes references;  // the resource 990 as given
        Bytes curves;      // expected curve per ink
    };
    // Kind 1 takes curve 10 plus half the difference between code and reference, rounded down and
    // held to 0 to 20: 60 against 50 gives 15, and 31 against 50 gives 0. If every ink is within 2
    // of its reference, all take curve 10. Kind 2 takes 18 plus the whole difference, held to 0 to
    // 36, with no such tolerance: 51 against 50 gives 19.
    const Case cases[] = {
        {"kind 1, codes equal to references", {50, 50, 50}, {50, 50, 50}, {10, 10, 10}},
        {"kind 1, one ink out of tolerance", {50, 51, 60}, {50, 50, 50}, {10, 10, 15}},
        {"kind 1, all within tolerance take the references", {51, 52}, {50, 50}, {10, 10}},
        {"kind 1, ink at the tolerance", {53, 50}, {50, 50}, {11, 10}},
        {"kind 1, clamped both ends", {70, 31}, {30, 50}, {20, 0}},
        {"kind 1 given explicitly", {60, 40}, {1, 50, 50}, {15, 5}},
        {"other kinds choose as kind 1", {60, 40}, {9, 50, 50}, {15, 5}},
        {"kind 2", {52, 50, 51}, {2, 50, 50, 50}, {20, 18, 19}},
        {"kind 2, clamped both ends", {70, 30}, {2, 30, 70}, {36, 0}},
    };
    for (const auto &t : cases) {
        const auto n = static_cast<uint32_t>(t.codes.size());
        CalibGrid grid(n, t.codes);
        // A first byte of 2 marks the finer kind, which chooses among 37 curves instead of 21. The
        // curve resource has to match, as it is read without a size.
        const bool fine = t.references[0] == 2;
        grid.RunSteps({0xFF}, t.references, FlatCurves(fine ? 37 : 21));
        if (HasFatalFailure()) return;
        // A first byte of 30 or more is already a reference, so the kind byte is absent and kind 1
        // is recorded. A smaller byte is recorded as it stands, even 9, which then chooses as kind
        // 1.
        EXPECT_EQ(grid.ctx.calibration->codeKind, t.references[0] >= 30 ? 1u : t.references[0]) << t.name;
        EXPECT_EQ(grid.SlotCurves(), t.curves) << t.name;
    }
}

TEST(CalibStep, SlotMap) {
    // Inks 0 to 3 take curves 10, 11, 13 and 15.
    const Bytes codes = {50, 52, 56, 60};
    // The second record has 20 values, one more than allowed, and ends the map. The reversing
    // record after it must stay unread, so the swap made by the first record stands.
    const Bytes overlong = [] {
        Bytes b = {0x07, 0x01, 0x00, 0x02, 0x03, 0xFE, 0x07};
        b.insert(b.end(), 20, 0x00);
        b.insert(b.end(), {0xFE, 0x07, 0x03, 0x02, 0x01, 0x00, 0xFE, 0xFF});
        return b;
    }();
    // Four slots and 15 fillers make 19 values, the longest record still accepted; its first four
    // values reverse the slots.
    const Bytes nineteen = [] {
        Bytes b = {0x07, 0x03, 0x02, 0x01, 0x00};
        b.insert(b.end(), 15, 0x11);
        b.insert(b.end(), {0xFE, 0xFF});
        return b;
    }();
    struct Case {
        const char *name;
        Bytes map;
        Bytes slots;
    };
    // A map record is a code set, one slot per ink and 0xFE; 0xFF in place of a code set ends the
    // map. Value i is the slot that ink i goes to: in {9, 0, 0xFF, 3} ink 1 goes to slot 0 and ink
    // 3 to slot 3, while inks 0 and 2 fall outside and leave slots 1 and 2 at 0. Without a usable
    // record for the host's code set, ink i stays in slot i.
    const Case cases[] = {
        {"empty map", {0xFF}, {10, 11, 13, 15}},
        {"swap of the first two", {0x07, 0x01, 0x00, 0x02, 0x03, 0xFE, 0xFF}, {11, 10, 13, 15}},
        {"other code set", {0x06, 0x01, 0x00, 0x02, 0x03, 0xFE, 0xFF}, {10, 11, 13, 15}},
        {"last match wins",
         {0x07, 0x01, 0x00, 0x02, 0x03, 0xFE, 0x06, 0x00, 0xFE, 0x07, 0x03, 0x02, 0x01, 0x00, 0xFE, 0xFF},
         {15, 13, 11, 10}},
        {"empty record matches nothing", {0xFE, 0x07, 0x01, 0x00, 0x02, 0x03, 0xFE, 0xFF}, {11, 10, 13, 15}},
        {"record without values", {0x07, 0xFE, 0xFF}, {10, 11, 13, 15}},
        {"record shorter than the inks", {0x07, 0x01, 0x00, 0x02, 0xFE, 0xFF}, {10, 11, 13, 15}},
        {"19 values", nineteen, {15, 13, 11, 10}},
        {"slots beyond the inks", {0x07, 0x09, 0x00, 0xFF, 0x03, 0xFE, 0xFF}, {11, 0, 0, 15}},
        {"overlong record ends the map", overlong, {11, 10, 13, 15}},
        {"overlong record at the end of the data", {0x07, 1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
         {10, 11, 13, 15}},
    };
    for (const auto &t : cases) {
        CalibGrid grid(4, codes);
        grid.RunSteps(t.map, {50, 50, 50, 50}, FlatCurves(21));
        // RunSteps returns early on a fatal failure, and the slots would then be read from an
        // unfinished record.
        if (HasFatalFailure()) return;
        EXPECT_EQ(grid.SlotCurves(), t.slots) << t.name;
    }
}

TEST(CalibStep, ReadsOnlyTheInksOfTheTable) {
    // Eight channels: seven inks, seven references, and the resources hold
    // no more than that.
    CalibGrid grid(8, {50, 50, 50, 50, 50, 50, 60});
    // Ink 6 is 10 above its reference and takes curve 10 + 10 / 2 = 15. The map reverses the seven
    // inks, so that curve lands in slot 0 and the others hold curve 10.
    grid.RunSteps({0x07, 6, 5, 4, 3, 2, 1, 0, 0xFE, 0xFF}, {50, 50, 50, 50, 50, 50, 50}, FlatCurves(21));
    EXPECT_EQ(grid.SlotCurves(), (Bytes{15, 10, 10, 10, 10, 10, 10}));
}

TEST(CalibStep, DirectoryFailures) {
    struct Case {
        const char *name;
        std::string directory;
        uint64_t failAt;
        TkStatus status;
        int32_t next;
    };
    // A directory that yields no usable identifier answers 0 with TK_ERR_RESOURCE, whereas a
    // failed allocation answers -1 with TK_ERR_ALLOC.
    const Case cases[] = {
        {"no matching entry", Directory(6123, "A0"), 0, TK_ERR_RESOURCE, 0},
        {"matching entry with identifier 0", Directory(0), 0, TK_ERR_RESOURCE, 0},
        {"entry block not allocated", Directory(6123), 1, TK_ERR_ALLOC, -1},
    };
    for (const auto &t : cases) {
        CalibGrid grid(3, {50, 50, 50});
        int32_t next = 0;
        ASSERT_EQ(tk::CalibStart(&grid.ctx, &next), TK_OK);
        const Bytes map = {0xFF};
        ASSERT_EQ(grid.Step(map.data(), 990), TK_OK);
        const Bytes refs = {50, 50, 50};
        ASSERT_EQ(grid.Step(refs.data(), 5900), TK_OK);
        // Armed after the earlier steps, because allocations count from here: number 1 is then the
        // directory step's entry block and not one that CalibStart makes.
        if (t.failAt != 0) {
            ASSERT_TRUE(tk::testing::FailAllocationAt(t.failAt));
        }
        EXPECT_EQ(grid.Step(Text(t.directory), t.next), t.status) << t.name;
    }
}

TEST(CalibStep, WithoutARecordIsRefused) {
    CalibGrid grid(3, {50, 50, 50});
    const Bytes data = {0xFF};
    // CalibStart has not run, so there is no record. The 77 must survive, which shows that a
    // refused step leaves next untouched.
    int32_t next = 77;
    EXPECT_EQ(tk::CalibStep(&grid.ctx, tk::UnsizedResource(data.data()), &next), TK_ERR_RESOURCE);
    EXPECT_EQ(next, 77);
}

TEST(CalibApply, PassesEachInkThroughItsSlot) {
    CalibGrid grid(8, Bytes(7, 50));
    int32_t next = 0;
    ASSERT_EQ(tk::CalibStart(&grid.ctx, &next), TK_OK);
    // Filling the record's slots directly skips the curve choice and tests the lookup alone. Each
    // slot gets its own mapping, so a channel sent through the wrong slot shows up.
    uint8_t *curves = grid.ctx.calibration->curves;
    for (uint32_t s = 0; s < 7; ++s)
        for (uint32_t v = 0; v < 256; ++v) curves[256 * s + v] = static_cast<uint8_t>(v * (s + 2) + s);
    const Bytes before = grid.Table();
    tk::CalibApply(&grid.ctx);
    const Bytes after = grid.Table();
    for (size_t i = 0; i < before.size(); ++i) {
        const uint32_t c = i % 8;
        // Channel 7 has no curve and keeps its bytes. For the others the sum wraps as the curve
        // bytes did: 100 in channel 1 becomes 100 * 3 + 1 = 301, stored as 45.
        const uint8_t expected = c == 7 ? before[i] : static_cast<uint8_t>(before[i] * (c + 2) + c);
        EXPECT_EQ(after[i], expected) << "byte " << i;
    }
}

TEST(CalibApply, SlotWithoutACurveZeroesItsChannel) {
    CalibGrid grid(3, {50, 50, 50});
    // Inks 0 and 1 both go to slot 1 and ink 2 goes to slot 0, so slot 2 never receives a curve
    // and its zero bytes clear channel 2. Equal codes and references give the other two curve 10.
    grid.RunSteps({0x07, 0x01, 0x01, 0x00, 0xFE, 0xFF}, {50, 50, 50}, FlatCurves(21));
    tk::CalibApply(&grid.ctx);
    const Bytes table = grid.Table();
    for (size_t i = 0; i < table.size(); i += 3) {
        EXPECT_EQ(table[i], 10);
        EXPECT_EQ(table[i + 1], 10);
        EXPECT_EQ(table[i + 2], 0);
    }
}

// A host negotiating a table of 8 inks on a 5-point grid through the
// entry points, with or without calibration.
struct Host {
    static constexpr uint32_t kChannels = 8;
    static constexpr uint32_t kPoints = 5;

    std::string directory = Directory(5001);
    std::string calibDirectory = Directory(6123);
    Bytes table;
    Bytes inkRecord = InkCodeRecord(7, {50, 52, 56, 60, 44, 70, 31});
    // Inks 0 to 6 take curves 10, 11, 13, 15, 7, 20, 0 and go to slots 6
    // down to 0.
    Bytes slotMap = {0x03, 0, 1, 2, 0xFE, 0x07, 6, 4, 5, 3, 2, 1, 0, 0xFE, 0xFF};
    Bytes references = {50, 50, 50, 50, 50, 30, 50};
    Bytes curves;
    tktest::HostOptionList options;
    ColourParams params{};
    ColourSelect select{};
    void *handle = nullptr;

    Host() {
        const Bytes axis = {0, 60, 128, 200, 255};
        const uint32_t n = kPoints;
        const uint32_t entries = n * n * n;
        // The resource is a header of 0x4C bytes, three axes of n bytes, the entries, and n bytes
        // more: 76 + 15 + 1000 + 5 = 1096 bytes.
        table.assign(0x4C + 3 * n + entries * kChannels + n, 0);
        table[0x31] = 100;  // limitLight, big-endian
        table[0x33] = 100;  // limitDark
        table[0x48] = table[0x49] = table[0x4A] = n;
        table[0x4B] = kChannels;
        for (uint32_t a = 0; a < 3; ++a) std::copy(axis.begin(), axis.end(), table.begin() + 0x4C + a * n);
        for (uint32_t i = 0; i < entries * kChannels; ++i)
            table[0x4C + 3 * n + i] = static_cast<uint8_t>(i * 37 + i / 8);
        curves.resize(21 * 256);
        // Unlike the flat curves, these depend on both the curve and the level, so a wrong curve
        // or a wrong input byte changes the result: curve 10 takes level 2 to 2 * 13 + 10 = 36.
        for (uint32_t x = 0; x < 21; ++x)
            for (uint32_t v = 0; v < 256; ++v) curves[256 * x + v] = static_cast<uint8_t>(v * (x + 3) + x);
        // The list and params point into this object, so a copied Host would still refer to the
        // original's options.
        options.Add(TK_OPTION_INK_CODES, inkRecord.data());
        params.options = options.list();
        select.key3 = 1;
    }

    void New() {
        uint32_t outValue = 9;
        ASSERT_EQ(CmNew(&params, &select, 0, &outValue, &handle), TK_OK);
    }
    TkStatus Call(const void *data, int32_t expectedNext) {
        int32_t next = 0x5A5A;
        const TkStatus st = CmSetResource(handle, data, &next);
        EXPECT_EQ(next, expectedNext);
        return st;
    }
    Bytes LutTable() const {
        // The bytes are copied out because the record belongs to the context; call this before
        // CmDelete.
        const LutRecord *lut = CmGetLut(handle);
        return Bytes(lut->table, lut->table + kPoints * kPoints * kPoints * kChannels);
    }
    // The table as the second call leaves it, without calibration.
    Bytes Uncalibrated() {
        Host plain;
        // Without options the second call answers -1 instead of 980, so the table is finished
        // after two calls. The separate Host deletes its own context and leaves the caller's
        // untouched.
        plain.params.options = nullptr;
        plain.New();
        EXPECT_EQ(plain.Call(plain.directory.c_str(), 5001), TK_OK);
        EXPECT_EQ(plain.Call(plain.table.data(), -1), TK_OK);
        Bytes t = plain.LutTable();
        EXPECT_EQ(CmDelete(plain.handle), TK_OK);
        return t;
    }
};

TEST(CalibNegotiation, SixCallsCalibrateEveryInk) {
    Host host;
    const Bytes plain = host.Uncalibrated();
    // Taken after Uncalibrated has deleted its context, so the final comparison covers this
    // negotiation alone.
    const int64_t live = tk::testing::LiveBlocks();
    host.New();
    ASSERT_EQ(host.Call(host.directory.c_str(), 5001), TK_OK);
    ASSERT_EQ(host.Call(host.table.data(), 980), TK_OK);
    ASSERT_EQ(host.Call(host.slotMap.data(), 990), TK_OK);
    ASSERT_EQ(host.Call(host.references.data(), 5900), TK_OK);
    ASSERT_EQ(host.Call(host.calibDirectory.c_str(), 6123), TK_OK);
    ASSERT_EQ(host.Call(host.curves.data(), -1), TK_OK);

    // The map sends inks 0 to 6 to slots 6, 4, 5, 3, 2, 1 and 0, and its first record, for code
    // set 3, is passed over. Ink 0 with curve 10 therefore fills slot 6, and ink 1 with curve 11
    // fills slot 4.
    const uint8_t slotCurve[7] = {0, 20, 7, 15, 11, 13, 10};  // curve of slot s
    const Bytes calibrated = host.LutTable();
    ASSERT_EQ(calibrated.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        const uint32_t c = i % Host::kChannels;
        const uint8_t expected =
            c == 7 ? plain[i] : host.curves[256 * slotCurve[c] + plain[i]];
        ASSERT_EQ(calibrated[i], expected) << "byte " << i << " channel " << c;
    }
    EXPECT_EQ(CmDelete(host.handle), TK_OK);
    EXPECT_EQ(tk::testing::LiveBlocks(), live);
}

TEST(CalibNegotiation, AbandonedNegotiationLeavesNothing) {
    // The second call is the first to ask for a calibration resource, so the loop deletes the
    // context at every stage from there up to the one still waiting for its curves.
    for (int calls = 2; calls <= 5; ++calls) {
        Host host;
        const int64_t live = tk::testing::LiveBlocks();
        host.New();
        const void *data[] = {host.directory.c_str(), host.table.data(), host.slotMap.data(),
                              host.references.data(), host.calibDirectory.c_str()};
        const int32_t next[] = {5001, 980, 990, 5900, 6123};
        for (int k = 0; k < calls; ++k) ASSERT_EQ(host.Call(data[k], next[k]), TK_OK);
        EXPECT_EQ(CmDelete(host.handle), TK_OK);
        EXPECT_EQ(tk::testing::LiveBlocks(), live) << "after " << calls << " calls";
    }
}

TEST(CalibNegotiation, FailedDirectoryKeepsTheBuiltTable) {
    Host host;
    const Bytes plain = host.Uncalibrated();
    const int64_t live = tk::testing::LiveBlocks();
    // The entry is named A0 while key3 = 1 selects A1, so the fifth call finds no match. This must
    // be set before that call, which reads the text.
    host.calibDirectory = Directory(6123, "A0");
    host.New();
    ASSERT_EQ(host.Call(host.directory.c_str(), 5001), TK_OK);
    ASSERT_EQ(host.Call(host.table.data(), 980), TK_OK);
    ASSERT_EQ(host.Call(host.slotMap.data(), 990), TK_OK);
    ASSERT_EQ(host.Call(host.references.data(), 5900), TK_OK);
    EXPECT_EQ(host.Call(host.calibDirectory.c_str(), 0), TK_ERR_RESOURCE);
    // The curves have not been applied at this point, so the failed step must leave the table of
    // the second call readable and unchanged, and the context must still delete normally.
    EXPECT_EQ(host.LutTable(), plain);
    EXPECT_EQ(CmDelete(host.handle), TK_OK);
    EXPECT_EQ(tk::testing::LiveBlocks(), live);
}

}  // namespace
