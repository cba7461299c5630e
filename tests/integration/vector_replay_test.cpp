// The conformance vectors replayed through the entry points, one test per
// vector file and way of replaying it: the plain resource calls, the sized
// ones (each resource in an allocation of exactly its size), the plain
// kernels beside the fastest, every allocation failing in turn, and, for the
// band files, each call the band driver settles by itself.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/memblock.h"
#include "halftone/band/band_driver.h"
#include "halftone/halftone_context.h"
#include "support/vectors.h"
#include "tintkern/tintkern.h"

namespace tktest {
namespace {

enum class Way {
    PlainCalls,    // plain resource calls, fastest kernels
    SizedCalls,    // sized resource calls, fastest kernels
    PlainKernels,  // plain resource calls, plain kernels
    AllocFailure,  // every allocation of the New and resource calls fails in turn
    BandDriver,    // the calls the band driver settles before any kernel runs
};

struct Replay {
    const char *file;
    Way way;
};

bool IsColourFile(const std::string &file) { return file.rfind("colour", 0) == 0; }

// ---- allocation failures ----------------------------------------------

struct Outcome {
    bool failed = false;      // an injected failure happened
    bool reported = false;    // some call answered 257
    bool otherError = false;  // some call answered a status the case does not expect, other than 257
};

Outcome ColourWithFault(const Json &c, uint64_t failAt) {
    ColourParams params{};
    FillWords(params, c["params"], 14);
    ColourSelect select{};
    FillWords(select, c["select"], 13);
    std::map<std::string, std::vector<uint8_t>> resources;
    for (auto it = c["resources"].begin(); it != c["resources"].end(); ++it) {
        resources[it.key()] = FromHex(it.value().get<std::string>());
        resources[it.key()].push_back(0);
    }
    Outcome o;
    const uint64_t notices = tk::testing::NoticeCount();
    tk::testing::FailAllocationAt(failAt);
    uint32_t value = 0;
    void *handle = nullptr;
    TkStatus st = CmNew(&params, &select, 0, &value, &handle);
    if (st == TK_ERR_ALLOC) o.reported = true;
    if (st == TK_OK) {
        std::vector<uint8_t> data = FromHex(c["directory"].get<std::string>());
        data.push_back(0);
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

Outcome HalftoneWithFault(const Json &c, uint64_t failAt) {
    const std::unique_ptr<HalftoneHost> host = MakeHalftoneHost(c);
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
            std::vector<uint8_t> data = FromHex(c["resources"][k].get<std::string>());
            data.resize(data.size() + 8, 0);
            int32_t next = 0;
            st = HalftoneSetResource(handle, data.data(), &next);
            if (st == TK_ERR_ALLOC) o.reported = true;
            if (st != series[k][0].get<uint32_t>() && st != TK_ERR_ALLOC) o.otherError = true;
            if (st != TK_OK) break;
        }
        EXPECT_EQ(HalftoneDelete(handle), TK_OK);
    }
    tk::testing::FailAllocationAt(0);
    o.failed = tk::testing::NoticeCount() != notices;
    return o;
}

// Makes the case's allocations fail one after another: each failure is
// answered 257 and the delete call leaves nothing behind.  Returns the number
// of allocations made to fail.
template <typename Run>
uint64_t SweepAllocations(const Json &c, Run run) {
    const int64_t live = tk::testing::LiveBlocks();
    for (uint64_t k = 1;; ++k) {
        const Outcome o = run(c, k);
        EXPECT_EQ(tk::testing::LiveBlocks(), live) << "seed " << c["seed"] << " allocation " << k;
        if (!o.failed) return k - 1;
        EXPECT_TRUE(o.reported) << "seed " << c["seed"] << ": allocation " << k << " failed unreported";
        EXPECT_FALSE(o.otherError) << "seed " << c["seed"] << " allocation " << k;
        if (k >= 200) {
            ADD_FAILURE() << "seed " << c["seed"] << ": more than 200 allocations";
            return k;
        }
    }
}

// ---- the band driver alone ----------------------------------------------

constexpr TkStatus kReachedKernel = 0xB0B0;

TkStatus ProbeKernel(tk::HalftoneContext *, const uint8_t *const *, uint8_t *const *, uint32_t, int32_t,
                     uint32_t, uint32_t, uint32_t, uint32_t) {
    return kReachedKernel;
}

// Replays a band case's calls through the driver with a kernel that only
// reports being reached; every call the driver answers by itself (a bad row
// count, a range past the row, a missing row it replicates or writes) must
// give the case's status and rows.  Counts those calls in `settled`.
std::string ReplayBandDriverRefusals(const Json &c, size_t *settled) {
    const std::unique_ptr<HalftoneHost> host = MakeHalftoneHost(c);
    uint32_t value = 0;
    void *handle = nullptr;
    if (HalftoneNew(&host->params, host->pointers, 0, &value, &handle) != TK_OK) return "HalftoneNew failed";
    std::string failure;
    for (size_t k = 0; k < c["resources"].size() && failure.empty(); ++k) {
        std::vector<uint8_t> data = FromHex(c["resources"][k].get<std::string>());
        data.resize(data.size() + 8, 0);
        int32_t next = 0;
        if (HalftoneSetResource(handle, data.data(), &next) != TK_OK) failure = "series failed";
    }
    tk::HalftoneContext *ctx = tk::AsHalftoneContext(handle);
    const Json &calls = c["calls"];
    for (size_t k = 0; k < calls.size() && failure.empty(); ++k) {
        const Json &call = calls[k];
        const std::unique_ptr<HostCall> rows = MakeHostCall(call);
        tk::HalftoneCall hc{};
        hc.inputPlanes = rows->InputPlanes();
        hc.outputRows = rows->OutputRows();
        hc.planeStride = call["planeStride"].get<uint32_t>();
        hc.dotOffset = call["dotOffset"].get<uint32_t>();
        hc.pixelCount = call["pixelCount"].get<uint32_t>();
        hc.firstColumn = call["firstColumn"].get<uint32_t>();
        hc.rowCount = call["rowCount"].get<uint32_t>();
        hc.rowIndex = call["rowIndex"].get<uint32_t>();
        const TkStatus st = tk::BandDriverWith(ctx, hc, ProbeKernel);
        if (st == kReachedKernel) continue;
        ++*settled;
        const std::string name = "call " + std::to_string(k + 1);
        if (st != call["expectStatus"].get<uint32_t>()) {
            failure = name + ": status " + std::to_string(st) + ", expected " + call["expectStatus"].dump();
            break;
        }
        failure = CompareCallRows(call, *rows, name);
    }
    EXPECT_EQ(HalftoneDelete(handle), TK_OK);
    return failure.empty() ? "" : "seed " + c["seed"].dump() + ": " + failure;
}

// ---- the suite ------------------------------------------------------------

class VectorReplay : public ::testing::TestWithParam<Replay> {};

TEST_P(VectorReplay, EveryCaseMatches) {
    const Replay r = GetParam();
    const std::vector<Json> cases = LoadVectors(r.file);
    ASSERT_FALSE(cases.empty());
    const bool colour = IsColourFile(r.file);
    const int64_t liveBefore = tk::testing::LiveBlocks();
    switch (r.way) {
        case Way::PlainCalls:
        case Way::SizedCalls:
        case Way::PlainKernels: {
            const ResourceCalls calls = r.way == Way::SizedCalls ? ResourceCalls::Sized : ResourceCalls::Plain;
            const Kernels kernels = r.way == Way::PlainKernels ? Kernels::Plain : FastKernels();
            size_t failures = 0;
            for (const Json &c : cases) {
                const std::string failure =
                    colour ? ReplayColourCase(c, nullptr, calls) : ReplayHalftoneCase(c, calls, kernels);
                if (failure.empty()) continue;
                ++failures;
                ADD_FAILURE() << failure;
            }
            EXPECT_EQ(failures, 0u) << "of " << cases.size() << " cases";
            break;
        }
        case Way::AllocFailure: {
            // Every fifth case: the sweeps grow with the allocations of a case.
            uint64_t failures = 0;
            size_t swept = 0;
            for (size_t i = 0; i < cases.size(); i += 5, ++swept)
                failures += colour ? SweepAllocations(cases[i], ColourWithFault)
                                   : SweepAllocations(cases[i], HalftoneWithFault);
            std::cout << "[ figures  ] " << r.file << ": " << failures << " allocation failures over " << swept
                      << " cases\n";
            RecordProperty("allocationFailures", std::to_string(failures));
            EXPECT_GT(failures, 0u);
            break;
        }
        case Way::BandDriver: {
            size_t settled = 0;
            for (const Json &c : cases) EXPECT_EQ(ReplayBandDriverRefusals(c, &settled), "");
            std::cout << "[ figures  ] " << r.file << ": " << settled << " calls settled by the driver\n";
            // Calls with a bad row count, a range past the row, or a missing
            // row that the driver replicates or writes.
            EXPECT_GE(settled, 20u);
            break;
        }
    }
    EXPECT_EQ(tk::testing::LiveBlocks(), liveBefore);
}

std::vector<Replay> AllReplays() {
    std::vector<Replay> all;
    for (const char *file : {"colour-plain.jsonl.gz", "colour.jsonl.gz"})
        for (const Way way : {Way::PlainCalls, Way::SizedCalls, Way::AllocFailure}) all.push_back({file, way});
    for (const char *file : {"mode3-6.jsonl.gz", "mode8-mono.jsonl.gz", "mode8-colour.jsonl.gz",
                             "mode7-square.jsonl.gz", "mode7-other.jsonl.gz"}) {
        for (const Way way : {Way::PlainCalls, Way::SizedCalls, Way::PlainKernels, Way::AllocFailure})
            all.push_back({file, way});
        if (std::string(file).rfind("mode7", 0) == 0) all.push_back({file, Way::BandDriver});
    }
    return all;
}

std::string ReplayName(const ::testing::TestParamInfo<Replay> &info) {
    static const char *const kWays[] = {"PlainCalls", "SizedCalls", "PlainKernels", "AllocFailure", "BandDriver"};
    return VectorFileStem(info.param.file) + "_" + kWays[static_cast<int>(info.param.way)];
}

INSTANTIATE_TEST_SUITE_P(Vectors, VectorReplay, ::testing::ValuesIn(AllReplays()), ReplayName);

}  // namespace
}  // namespace tktest
