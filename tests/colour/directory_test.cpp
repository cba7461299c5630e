// The colour directory search: its token rules, lists, versions and limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/colour_context.h"
#include "colour/colour_fixture.h"
#include "frame/memblock.h"

namespace tk {
namespace {

using tktest::Directory;

// Keys matched by the entry "<id> <code> L1 A 0 0 S0 0 0" of the default lists.
struct Search {
    ColourContext ctx{};
    int32_t result = 0;

    Search() {
        ctx.select.key3 = 1;
        ctx.select.pixelLayout = 1;  // key7 stays as set
    }
    Search &Run(const std::string &text) {
        const int64_t live = testing::LiveBlocks();
        result = DirectorySearch(&ctx, UnsizedResource(text.c_str()));
        EXPECT_EQ(testing::LiveBlocks(), live);
        return *this;
    }
};

TEST(DirectorySearch, VersionLine) {
    struct Case {
        std::string versionLine;
        int16_t version;
        bool column9;  // an entry differing only in column 9 fails to match
    };
    const Case cases[] = {
        {"//", 200, false},
        {"//2 99", 200, false},
        {"// 310", 200, false},  // a blank right after the slashes: no version
        {"//300", 300, true},
        {"//310 trailing words", 310, true},
    };
    for (const Case &c : cases) {
        Search s;
        s.ctx.select.key9 = 4;
        s.Run(Directory(c.versionLine, {"77 1 L1 A 0 0 S0 0 9"}));
        EXPECT_EQ(s.ctx.version, c.version) << c.versionLine;
        EXPECT_EQ(s.result, c.column9 ? 0 : 77) << c.versionLine;
    }
}

TEST(DirectorySearch, SelectionSetsKey7AboveVersion300WithoutPixelLayout) {
    struct Case {
        std::string versionLine;
        uint32_t pixelLayout;
        std::string selection;
        uint16_t wantSelection;
        int16_t wantKey7;
    };
    const Case cases[] = {
        {"//310", 0, "S2", 2, 2},
        {"//300", 0, "S2", 2, 0},   // 300 is not above 300
        {"//310", 1, "S2", 2, 9},   // a pixel layout keeps key7
        {"//310", 0, "CAXY", 3, 3},  // "CA" selects nothing: the earlier selection stays
        {"//310", 0, "S9", 3, 3},    // not in list 7
        {"//310", 0, "s2", 3, 3},    // names are case-sensitive
    };
    for (const Case &c : cases) {
        Search s;
        s.ctx.select.pixelLayout = c.pixelLayout;
        s.ctx.key7 = 9;
        s.ctx.selection = 3;
        s.Run(Directory(c.versionLine, {}, "L0 L1", "0 A", "S0 S1 S2 S3", c.selection));
        EXPECT_EQ(s.ctx.selection, c.wantSelection) << c.selection;
        EXPECT_EQ(s.ctx.key7, c.wantKey7) << c.versionLine << " " << c.pixelLayout << " " << c.selection;
    }
}

TEST(DirectorySearch, LastMatchWins) {
    Search s;
    s.Run(Directory("//310", {"11 5 L1 A 0 0 S0 0 0", "12 0 L1 A 0 0 S0 0 0", "13 6 L2 A 0 0 S0 0 0"}));
    EXPECT_EQ(s.result, 12);
    EXPECT_EQ(s.ctx.resourceId, 12);
    EXPECT_EQ(s.ctx.tableCode, -1);  // column 2 reads 0 as -1

    Search zero;
    zero.Run(Directory("//310", {"11 5 L1 A 0 0 S0 0 0", "0 6 L1 A 0 0 S0 0 0"}));
    EXPECT_EQ(zero.result, 0);
    EXPECT_EQ(zero.ctx.tableCode, 6);
}

TEST(DirectorySearch, NonMatchingEntriesKeepEarlierFields) {
    Search s;
    s.ctx.resourceId = 555;
    s.ctx.tableCode = 66;
    s.Run(Directory("//310", {"11 5 L2 A 0 0 S0 0 0"}));
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.ctx.resourceId, 555);
    EXPECT_EQ(s.ctx.tableCode, 66);
}

TEST(DirectorySearch, List4BaseAndNames) {
    struct Case {
        std::string list4;
        std::string name4;
        int32_t key4;
    };
    const Case cases[] = {
        {"5 AA BB", "AA", 5},
        {"5 AA BB", "BB", 6},
        {"5 AA BB", "CC", 0},  // in no list: 0, not the base
        {"PX AA", "PX", 0},    // a first word beginning with P is a name
        {"PX AA", "AA", 1},
        {"5 AA AA", "AA", 6},  // the last equal name
    };
    for (const Case &c : cases) {
        Search s;
        s.ctx.params.key4 = c.key4;
        s.Run(Directory("//310", {"40 1 L1 " + c.name4 + " 0 0 S0 0 0"}, "L0 L1", c.list4));
        EXPECT_EQ(s.result, 40) << c.list4 << " / " << c.name4;
    }
}

TEST(DirectorySearch, NumberTokens) {
    struct Case {
        std::string text;
        int32_t value;
    };
    const Case cases[] = {
        {"-12", -12}, {"1-2", -12}, {"12-", -12}, {"1a", 59}, {"007", 7}, {"2147483648", INT32_MIN},
    };
    for (const Case &c : cases) {
        Search s;
        s.ctx.select.key5 = c.value;
        s.Run(Directory("//310", {"40 1 L1 A " + c.text + " 0 S0 0 0"}));
        EXPECT_EQ(s.result, 40) << c.text;
    }
}

TEST(DirectorySearch, ShortLineReadsMissingColumnsAsEmpty) {
    Search s;
    s.Run(Directory("//310", {"40 1 L1 A"}));
    EXPECT_EQ(s.result, 40);  // value5 to value9 0, name7 empty and index 0
    Search other;
    other.ctx.select.key6 = 1;
    other.Run(Directory("//310", {"40 1 L1 A"}));
    EXPECT_EQ(other.result, 0);
}

TEST(DirectorySearch, SeparatorsAndBlankLines) {
    const std::string text =
        "x//310\n\n\nheading\r\n\t 40 \t 1  L1\tA 0 0 S0 0 0 extra tokens\n\r\n/\nL0 L1\n0 A\nS0\nCA";
    Search s;
    s.Run(text);
    EXPECT_EQ(s.result, 40);
}

// Texts that break the capacities or lack lines: the search stays within
// the text and its block and ends.
TEST(DirectorySearch, EntriesBeyondTwoHundredAreDropped) {
    std::vector<std::string> entries(200, "1 1 L2 A 0 0 S0 0 0");
    entries.push_back("99 1 L1 A 0 0 S0 0 0");
    Search dropped;
    dropped.Run(Directory("//310", entries));
    EXPECT_EQ(dropped.result, 0);
    entries[199] = "98 1 L1 A 0 0 S0 0 0";
    Search kept;
    kept.Run(Directory("//310", entries));
    EXPECT_EQ(kept.result, 98);
}

TEST(DirectorySearch, NamesBeyondListCapacityAreDropped) {
    std::string list3, list4 = "0";
    for (int i = 0; i < 13; ++i) list3 += " N" + std::to_string(i);
    for (int i = 0; i < 65; ++i) list4 += " M" + std::to_string(i);
    struct Case {
        std::string name3, name4;
        uint32_t key3;
        int32_t key4;
        int32_t result;
    };
    const Case cases[] = {
        {"N11", "M0", 11, 0, 40},
        {"N12", "M0", 12, 0, 0},  // the thirteenth name of list 3 has no room
        {"N0", "M63", 0, 63, 40},
        {"N0", "M64", 0, 64, 0},  // the sixty-fifth name of list 4 has no room
    };
    for (const Case &c : cases) {
        Search s;
        s.ctx.select.key3 = c.key3;
        s.ctx.params.key4 = c.key4;
        s.Run(Directory("//310", {"40 1 " + c.name3 + " " + c.name4 + " 0 0 S0 0 0"}, list3, list4));
        EXPECT_EQ(s.result, c.result) << c.name3 << " " << c.name4;
    }
}

TEST(DirectorySearch, LongNamesCompareWhole) {
    const std::string longName(300, 'Q');
    Search s;
    s.Run(Directory("//310", {"40 1 L1 A 0 0 " + longName + " 0 0"}, "L0 L1", "0 A", longName + "R " + longName));
    EXPECT_EQ(s.result, 0);  // key7 0, the long name sits at index 1
    Search t;
    t.ctx.key7 = 1;
    t.Run(Directory("//310", {"40 1 L1 A 0 0 " + longName + " 0 0"}, "L0 L1", "0 A", longName + "R " + longName));
    EXPECT_EQ(t.result, 40);
}

TEST(DirectorySearch, TruncatedTextsEndTheSearch) {
    struct Case {
        std::string name;
        std::string text;
        int32_t result;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"no slashes", "40 1 L1 A 0 0 S0 0 0\n", 0},
        {"version only", "//310", 0},
        {"no end line", "//310\nhead\n40 1 L1 A 0 0 S0 0 0\n41 1 L1 A 0 0 S0 0 0", 0},
        {"no lists", "//310\nhead\n40 1 L1 A 0 0 S0 0 0\n/", 0},
        {"list 3 only", "//310\nhead\n40 1 L1 A 0 0 S0 0 0\n/\nL0 L1", 40},
        // Nothing after 0x1A is read: list 4 would put A at 1.
        {"end of file byte", "//310\nhead\n40 1 L1 A 0 0 S0 0 0\n/\nL0 L1\x1a\n0 X A\nS0\nCA", 40},
        {"no selection", "//310\nhead\n40 1 L1 A 0 0 S0 0 0\n/\nL0 L1\n0 A\nS0", 40},
    };
    for (const Case &c : cases) {
        Search s;
        s.Run(c.text);
        EXPECT_EQ(s.result, c.result) << c.name;
    }
}

TEST(DirectorySearch, BlockFailureAnswersMinusOne) {
    Search s;
    testing::FailAllocationAt(1);
    s.Run(Directory("//310", {"40 1 L1 A 0 0 S0 0 0"}));
    EXPECT_EQ(s.result, -1);
}

}  // namespace
}  // namespace tk
