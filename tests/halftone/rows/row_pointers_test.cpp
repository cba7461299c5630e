// The host's rows at their edges: a call that leaves out a row it screens is
// refused (input 514, output 515) instead of being read through, and no dot
// position lands in front of a row.  Each case is a conformance case whose
// first row call is altered.
#include <gtest/gtest.h>

#include <string>

#include "support/vectors.h"

namespace tktest {
namespace {

// xExpand of a case's parameter block.
int32_t XExpandOf(const Json &c) { return static_cast<int32_t>(c["params"][7].get<int64_t>()); }

// The first case of a file with a complete series and a first row call that
// succeeds, with one record or (when asked) two, and (when asked) an xExpand
// of 0 or less, with which the band mode screens a lone pixel.
Json FirstCase(const char *file, bool twoRecords, bool lonePixels = false) {
    for (Json &c : LoadVectors(file)) {
        if (!SeriesCompletes(c) || !c.contains("calls") || c["calls"].empty()) continue;
        if (lonePixels && XExpandOf(c) > 0) continue;
        const Json &call = c["calls"][0];
        if (call["expectStatus"] != 0 || call["pixelCount"] == 0) continue;
        const bool two = c["luts"].size() > 1 && !c["luts"][1].is_null();
        if (two != twoRecords) continue;
        if (twoRecords && call["inputPlanes"].size() < 3) continue;
        c["calls"] = Json::array({call});
        return std::move(c);
    }
    return Json();
}

// Leaves the rows of a call unchecked.
void IgnoreRows(Json &call) {
    call["expectRows"] = Json::array();
    for (size_t i = 0; i < call["outputRows"].size(); ++i) call["expectRows"].push_back(nullptr);
}

struct Alteration {
    const char *what;
    const char *onlyFile;  // the alteration applies to this file only, or to all
    int inputNull;         // index of the input plane made null, or -1
    bool noInputs;         // no array of input planes at all
    bool outputNull;
    bool noPixels;
    bool pastTheRow;       // a column range beyond maxPixels
    uint32_t option;
    uint32_t status;
};

// The checks a kernel makes before it touches a row keep their statuses
// when a row is missing too.
TEST(RowPointers, MissingRowsAreRefused) {
    const Alteration alterations[] = {
        {"input row null", nullptr, 0, false, false, false, false, 0, 514},
        {"output row null", nullptr, -1, false, true, false, false, 0, 515},
        {"input row null, no pixels", nullptr, 0, false, false, true, false, 0, 0},
        {"no input planes, no pixels", nullptr, -1, true, false, true, false, 0, 0},
        {"no input planes", nullptr, -1, true, false, false, false, 0, 514},
        {"input row null, past the row", nullptr, 0, false, false, false, true, 0, 518},
        {"output row null, past the row", nullptr, -1, false, true, false, true, 0, 518},
        {"output row null, option 1", "mode8-mono.jsonl.gz", -1, false, true, false, false, 1, 523},
        {"nothing missing", nullptr, -1, false, false, false, false, 0, 0},
    };
    for (const char *file : {"mode3-6.jsonl.gz", "mode8-mono.jsonl.gz", "mode8-colour.jsonl.gz"}) {
        const Json base = FirstCase(file, false);
        ASSERT_FALSE(base.is_null()) << file;
        for (const Alteration &a : alterations) {
            if (a.onlyFile != nullptr && std::string(a.onlyFile) != file) continue;
            Json c = base;
            Json &call = c["calls"][0];
            if (a.inputNull >= 0) call["inputPlanes"][a.inputNull] = nullptr;
            if (a.noInputs) call["inputPlanes"] = Json::array();
            if (a.outputNull) call["outputRows"][0] = nullptr;
            if (a.noPixels) call["pixelCount"] = 0;
            if (a.pastTheRow) call["firstColumn"] = 0xFFFFFF00u;
            call["option"] = a.option;
            call["expectStatus"] = a.status;
            if (a.status != 0 || a.noPixels) IgnoreRows(call);
            EXPECT_EQ(ReplayHalftoneCaseHere(c), "") << file << ": " << a.what;
        }
    }
}

// With two records the colour rows read a selector plane two places on.
TEST(RowPointers, MissingSelectorIsRefused) {
    Json c = FirstCase("mode8-colour.jsonl.gz", true);
    ASSERT_FALSE(c.is_null());
    Json &call = c["calls"][0];
    call["inputPlanes"][2] = nullptr;
    call["expectStatus"] = 514;
    IgnoreRows(call);
    EXPECT_EQ(ReplayHalftoneCaseHere(c), "");
}

// A negative dotOffset: the row modes take it as the unsigned word it is
// passed as (no dot before the row); the band mode refuses it, also for a
// lone pixel, which has no even part, and leaves the rows as they were.
TEST(RowEdges, NegativeDotOffsetWritesNothingBeforeTheRow) {
    for (const char *file : {"mode3-6.jsonl.gz", "mode8-mono.jsonl.gz", "mode8-colour.jsonl.gz",
                             "mode7-square.jsonl.gz", "mode7-other.jsonl.gz"}) {
        const Json base = FirstCase(file, false, true);
        ASSERT_FALSE(base.is_null()) << file;
        const bool band = std::string(file).starts_with("mode7");
        for (const uint32_t pixelCount : {1u, 2u, 3u}) {
            for (const int32_t dotOffset : {-1, -4, -9}) {
                Json c = base;
                Json &call = c["calls"][0];
                call["pixelCount"] = pixelCount;
                call["firstColumn"] = 0;
                call["dotOffset"] = static_cast<uint32_t>(dotOffset);
                if (band) {
                    call["expectStatus"] = 514;
                    call["expectRows"] = call["outputRows"];
                } else {
                    call["expectStatus"] = 0;
                    IgnoreRows(call);
                }
                EXPECT_EQ(ReplayHalftoneCaseHere(c), "")
                    << file << ": " << pixelCount << " pixels at dot " << dotOffset;
            }
        }
    }
}

}  // namespace
}  // namespace tktest
