// The band vectors: every case replayed whole through the entry points, and
// every call that the driver settles by itself (before any dot is screened)
// replayed through the driver alone, so that a refusal is pinned to it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "halftone/band/band_driver.h"
#include "support/vectors.h"
#include "tintkern/tintkern.h"

namespace tk {
namespace {

using tktest::FromHex;
using tktest::Json;

// This value must differ from every status the driver returns by itself, since the replay uses it
// to tell the two kinds of call apart.
constexpr TkStatus kReachedKernel = 0xB0B0;

// Writes nothing and reports that the driver got as far as a kernel. As it is not TK_OK, the
// driver stops there and passes it up without merging anything.
TkStatus ProbeKernel(HalftoneContext *, const uint8_t *const *, uint8_t *const *, uint32_t, int32_t,
                     uint32_t, uint32_t, uint32_t, uint32_t) {
    return kReachedKernel;
}

// Keeps the bytes that the record points to. The record holds bare pointers into table and header,
// so those vectors must not be resized once the pointers are set, and a HostLut must outlive the
// use of its record.
struct HostLut {
    LutRecord record{};
    std::vector<uint8_t> table, header;
};

std::unique_ptr<HostLut> MakeLut(const Json &j) {
    auto host = std::make_unique<HostLut>();
    LutRecord &r = host->record;
    r.channels = j["channels"].get<uint32_t>();
    r.limitLight = j["limitLight"].get<int32_t>();
    r.limitDark = j["limitDark"].get<int32_t>();
    for (int i = 0; i < 4; ++i) r.gridCount[i] = j["gridCount"][i].get<uint32_t>();
    for (int i = 0; i < 64; ++i) {
        r.axis1[i] = j["axis1"][i].get<uint8_t>();
        r.axis2[i] = j["axis2"][i].get<uint8_t>();
        r.axis3[i] = j["axis3"][i].get<uint8_t>();
    }
    if (!j["table"].is_null()) {
        host->table = FromHex(j["table"].get<std::string>());
        r.table = host->table.data();
        // The handle is set only when the vector asks for it, so a table can come with or without
        // one.
        if (j["tableHandle"].get<bool>()) r.tableHandle = r.table;
    }
    if (!j["screenHeader"].is_null()) {
        host->header = FromHex(j["screenHeader"].get<std::string>());
        // The padding is added before data() is taken, because resize may move the bytes.
        host->header.resize(host->header.size() + 64, 0);
        r.screenHeader = host->header.data();
    }
    return host;
}

// Replays one case; counts the calls the driver settled.
std::string ReplayDriverRefusals(const Json &c, int *settled) {
    HalftoneParams params{};
    uint32_t words[13];
    for (int i = 0; i < 13; ++i) {
        const Json &w = c["params"][i];
        // A word may be written as a negative number; going through int64_t keeps its bit pattern,
        // so -1 becomes 0xFFFFFFFF.
        words[i] = w.is_number_unsigned() ? w.get<uint32_t>() : static_cast<uint32_t>(w.get<int64_t>());
    }
    // The 13 words are laid over the struct from its start, so their order in the vector must
    // follow the order of its fields.
    std::memcpy(&params, words, sizeof words);
    std::vector<std::unique_ptr<HostLut>> luts;
    const LutRecord *pointers[2] = {nullptr, nullptr};
    for (size_t i = 0; i < 2; ++i) {
        if (c["luts"][i].is_null()) continue;
        luts.push_back(MakeLut(c["luts"][i]));
        // The pointer keeps its slot even when the other table is absent. It stays valid as luts
        // grows, because the vector moves only the unique_ptr and not the record.
        pointers[i] = &luts.back()->record;
    }
    uint32_t value = 0;
    void *handle = nullptr;
    if (HalftoneNew(&params, pointers, 0, &value, &handle) != TK_OK) return "HalftoneNew failed";
    std::string failure;
    // Resources are handed over in order, and the first failure ends the loop. It also keeps the
    // calls from running, but the handle is still deleted below.
    for (size_t k = 0; k < c["resources"].size() && failure.empty(); ++k) {
        std::vector<uint8_t> data = FromHex(c["resources"][k].get<std::string>());
        data.resize(data.size() + 8, 0);
        int32_t next = 0;
        if (HalftoneSetResource(handle, data.data(), &next) != TK_OK) failure = "series failed";
    }
    // The driver takes the context itself, so these calls bypass the public entry point and a
    // refusal can come only from the driver.
    HalftoneContext *ctx = AsHalftoneContext(handle);
    const Json &calls = c["calls"];
    for (size_t k = 0; k < calls.size() && failure.empty(); ++k) {
        const Json &call = calls[k];
        std::vector<std::vector<uint8_t>> inputs;
        for (const Json &p : call["inputPlanes"])
            inputs.push_back(p.is_null() ? std::vector<uint8_t>() : FromHex(p.get<std::string>()));
        std::vector<const uint8_t *> inputPointers;
        // An absent row is kept as an empty vector so that indexes still match the JSON, and the
        // JSON decides which pointers are null.
        for (size_t i = 0; i < inputs.size(); ++i)
            inputPointers.push_back(call["inputPlanes"][i].is_null() ? nullptr : inputs[i].data());
        std::vector<std::vector<uint8_t>> outputs;
        for (const Json &o : call["outputRows"])
            outputs.push_back(o.is_null() ? std::vector<uint8_t>() : FromHex(o.get<std::string>()));
        std::vector<uint8_t *> outputPointers;
        for (size_t i = 0; i < outputs.size(); ++i)
            outputPointers.push_back(call["outputRows"][i].is_null() ? nullptr : outputs[i].data());
        HalftoneCall hc{};
        // An empty list stands for a missing pointer array, which is a different case from an
        // array with null rows.
        hc.inputPlanes = inputPointers.empty() ? nullptr : inputPointers.data();
        hc.outputRows = outputPointers.empty() ? nullptr : outputPointers.data();
        hc.planeStride = call["planeStride"].get<uint32_t>();
        hc.dotOffset = call["dotOffset"].get<uint32_t>();
        hc.pixelCount = call["pixelCount"].get<uint32_t>();
        hc.firstColumn = call["firstColumn"].get<uint32_t>();
        hc.rowCount = call["rowCount"].get<uint32_t>();
        hc.rowIndex = call["rowIndex"].get<uint32_t>();
        const TkStatus st = BandDriverWith(ctx, hc, ProbeKernel);
        // Calls that need screening are not compared here, since the probe wrote no dots; the
        // replay of whole cases covers them.
        if (st == kReachedKernel) continue;
        // This counts calls that ended without a kernel, so an empty call accepted with TK_OK is
        // included along with the refusals.
        ++*settled;
        const std::string name = "call " + std::to_string(k + 1);
        if (st != call["expectStatus"].get<uint32_t>()) {
            failure = name + ": status " + std::to_string(st) + ", expected " + call["expectStatus"].dump();
            break;
        }
        for (size_t i = 0; i < outputs.size() && failure.empty(); ++i) {
            if (call["expectRows"][i].is_null()) continue;
            // The whole buffer is compared, so bytes that the driver should have left alone count
            // as well.
            if (tktest::ToHex(outputs[i].data(), outputs[i].size()) != call["expectRows"][i].get<std::string>())
                failure = name + ": row " + std::to_string(i) + " differs";
        }
    }
    EXPECT_EQ(HalftoneDelete(handle), TK_OK);
    return failure.empty() ? "" : "seed " + c["seed"].dump() + ": " + failure;
}

TEST(BandDriverVectors, RefusalsMatchTheVectors) {
    // The total runs over both files. The lower bound at the end keeps the test from passing when
    // hardly any call was settled by the driver.
    int settled = 0;
    for (const char *file : {"mode7-square.jsonl.gz", "mode7-other.jsonl.gz"}) {
        for (const Json &c : tktest::LoadVectors(file)) {
            const std::string failure = ReplayDriverRefusals(c, &settled);
            EXPECT_TRUE(failure.empty()) << file << " " << failure;
        }
    }
    // Calls with a bad row count, a range past the row, or a missing row
    // that the driver replicates or writes.
    EXPECT_GE(settled, 50);
}

TEST(BandDriverVectors, EveryCaseReplaysWhole) {
    for (const char *file : {"mode7-square.jsonl.gz", "mode7-other.jsonl.gz"}) {
        const auto cases = tktest::LoadVectors(file);
        // Without this check a file that yields no cases would pass, as the loop below would have
        // nothing to compare.
        ASSERT_FALSE(cases.empty()) << file;
        for (const Json &c : cases) {
            const std::string failure = tktest::ReplayHalftoneCase(c);
            EXPECT_TRUE(failure.empty()) << file << " " << failure;
        }
    }
}

}  // namespace
}  // namespace tk
