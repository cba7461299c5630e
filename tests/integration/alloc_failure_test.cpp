// Every allocation of a colour negotiation and of each mode's resource
// series fails in turn: the failing call answers 257 and the delete call
// releases everything.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/memblock.h"
#include "support/vectors.h"
#include "tintkern/tintkern.h"

namespace {

using tktest::FillWords;
using tktest::Json;

// What one faulted run showed; SweepAllocations ends on a false failed and otherwise checks the
// other two flags.
struct Outcome {
    bool failed = false;      // an injected failure happened
    bool reported = false;    // some call answered 257
    bool otherError = false;  // some call answered a status other than 0, -1 steps or 257
};

// Replays one colour negotiation with allocation number failAt, counted from 1, made to fail. A
// failAt past the case's last allocation gives an undisturbed run with failed left false, which is
// how the sweep learns it is done.
Outcome ColourWithFault(const Json &c, uint64_t failAt) {
    ColourParams params{};
    FillWords(params, c["params"], 14);
    ColourSelect select{};
    FillWords(select, c["select"], 13);
    std::map<std::string, std::vector<uint8_t>> resources;
    for (auto it = c["resources"].begin(); it != c["resources"].end(); ++it) {
        resources[it.key()] = tktest::FromHex(it.value().get<std::string>());
        // The extra byte leaves data() pointing at real storage even when the hex text is empty.
        resources[it.key()].push_back(0);
    }
    Outcome o;
    // Taken before the fault is armed; any rise seen at the end marks an injected failure in this
    // run.
    const uint64_t notices = tk::testing::NoticeCount();
    tk::testing::FailAllocationAt(failAt);
    uint32_t value = 0;
    void *handle = nullptr;
    TkStatus st = CmNew(&params, &select, 0, &value, &handle);
    if (st == TK_ERR_ALLOC) o.reported = true;
    // A failed CmNew gets no delete call, so the sweep's live block check then requires CmNew
    // itself to have released what it took.
    if (st == TK_OK) {
        std::vector<uint8_t> data = tktest::FromHex(c["directory"].get<std::string>());
        data.push_back(0);
        // Starts from the directory, then feeds the resource whose key is the number the last call
        // left in next, until -1, an error or a key the case lacks. Each of these exits still
        // reaches CmDelete, so a context stopped midway must be released too.
        for (size_t k = 0; k < c["expect"]["calls"].size(); ++k) {
            int32_t next = 0;
            st = CmSetResource(handle, data.data(), &next);
            if (st == TK_ERR_ALLOC) o.reported = true;
            if (st != TK_OK || next == -1) break;
            auto found = resources.find(std::to_string(next));
            if (found == resources.end()) break;
            data = found->second;
        }
        EXPECT_EQ(CmDelete(handle), TK_OK);
    }
    tk::testing::FailAllocationAt(0);
    o.failed = tk::testing::NoticeCount() != notices;
    return o;
}

// Same scheme as ColourWithFault, but the resources come in a fixed order and each status is also
// held against the recorded series.
Outcome HalftoneWithFault(const Json &c, uint64_t failAt) {
    const std::unique_ptr<tktest::HalftoneHost> host = tktest::MakeHalftoneHost(c);
    Outcome o;
    const uint64_t notices = tk::testing::NoticeCount();
    tk::testing::FailAllocationAt(failAt);
    uint32_t value = 0;
    void *handle = nullptr;
    TkStatus st = HalftoneNew(&host->params, host->pointers, 0, &value, &handle);
    if (st == TK_ERR_ALLOC) o.reported = true;
    if (st == TK_OK) {
        const Json &series = c["expect"]["series"];
        for (size_t k = 0; k < series.size(); ++k) {
            std::vector<uint8_t> data = tktest::FromHex(c["resources"][k].get<std::string>());
            // The call is given no length; the zero padding also gives an empty resource a real
            // address.
            data.resize(data.size() + 8, 0);
            int32_t next = 0;
            st = HalftoneSetResource(handle, data.data(), &next);
            if (st == TK_ERR_ALLOC) o.reported = true;
            // 257 is let through at any step because the injected failure can land in any call;
            // another status must equal the recorded one.
            if (st != series[k][0].get<uint32_t>() && st != TK_ERR_ALLOC) o.otherError = true;
            if (st != TK_OK) break;
        }
        EXPECT_EQ(HalftoneDelete(handle), TK_OK);
    }
    tk::testing::FailAllocationAt(0);
    o.failed = tk::testing::NoticeCount() != notices;
    return o;
}

// Returns the number of allocations made to fail.
template <typename Run>
uint64_t SweepAllocations(const Json &c, Run run) {
    // Baseline for the whole sweep: each run must come back to this count, whether or not its
    // fault fired.
    const int64_t live = tk::testing::LiveBlocks();
    // Ends at the first run without a failure. With 5 allocations, k = 1 to 5 fail, k = 6 runs
    // through and 5 is returned.
    for (uint64_t k = 1;; ++k) {
        const Outcome o = run(c, k);
        EXPECT_EQ(tk::testing::LiveBlocks(), live) << "seed " << c["seed"] << " allocation " << k;
        if (!o.failed) return k - 1;
        EXPECT_TRUE(o.reported) << "seed " << c["seed"] << ": allocation " << k << " failed unreported";
        EXPECT_FALSE(o.otherError) << "seed " << c["seed"] << " allocation " << k;
        // Bounds a sweep whose runs keep failing, which would otherwise never end.
        if (k >= 200) {
            ADD_FAILURE() << "seed " << c["seed"] << ": more than 200 allocations";
            return k;
        }
    }
}

// Reports how many cases and allocation failures a sweep covered.
void Report(const char *file, size_t cases, uint64_t failures) {
    std::cout << "[ figures  ] " << file << ": " << failures << " allocation failures over " << cases
              << " cases\n";
    ::testing::Test::RecordProperty("allocationFailures", std::to_string(failures));
}

class ColourAllocFailure : public ::testing::TestWithParam<const char *> {};

TEST_P(ColourAllocFailure, EachAllocationFailsInTurn) {
    const auto cases = tktest::LoadVectors(GetParam());
    uint64_t failures = 0;
    size_t swept = 0;
    // A case with n allocations is replayed n + 1 times, so only every fifth is swept: 12 cases
    // give indices 0, 5 and 10, and swept ends at 3.
    for (size_t i = 0; i < cases.size(); i += 5, ++swept) failures += SweepAllocations(cases[i], ColourWithFault);
    Report(GetParam(), swept, failures);
}

INSTANTIATE_TEST_SUITE_P(Vectors, ColourAllocFailure,
                         ::testing::Values("colour-plain.jsonl.gz", "colour.jsonl.gz"),
                         tktest::VectorFileName());

class HalftoneAllocFailure : public ::testing::TestWithParam<const char *> {};

TEST_P(HalftoneAllocFailure, EachAllocationFailsInTurn) {
    const auto cases = tktest::LoadVectors(GetParam());
    uint64_t failures = 0;
    size_t swept = 0;
    for (size_t i = 0; i < cases.size(); i += 5, ++swept) failures += SweepAllocations(cases[i], HalftoneWithFault);
    Report(GetParam(), swept, failures);
}

INSTANTIATE_TEST_SUITE_P(Vectors, HalftoneAllocFailure,
                         ::testing::Values("mode3-6.jsonl.gz", "mode8-mono.jsonl.gz",
                                           "mode8-colour.jsonl.gz", "mode7-square.jsonl.gz",
                                           "mode7-other.jsonl.gz"),
                         tktest::VectorFileName());

}  // namespace
