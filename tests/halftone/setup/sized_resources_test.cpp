// The halftone resources handed over with their sizes: every parser refuses
// a resource cut short of what its fields claim, and takes it at its exact
// size.  The cases come from the conformance vectors, each resource in an
// allocation of exactly its size (the vector replay runs every case through
// the sized calls).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/vectors.h"
#include "tintkern/tintkern.h"

namespace {

using tktest::Json;
using Bytes = std::vector<uint8_t>;

const char *const kFiles[] = {"mode3-6.jsonl.gz", "mode8-mono.jsonl.gz", "mode8-colour.jsonl.gz",
                              "mode7-square.jsonl.gz", "mode7-other.jsonl.gz"};
constexpr size_t kCasesPerFile = 4;

uint32_t LoadLe16(const Bytes &b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t LoadLe32(const Bytes &b, size_t at) { return LoadLe16(b, at) | (LoadLe16(b, at + 2) << 16); }

// One halftone case of the vectors, ready to run through the sized calls.
struct HalftoneCase {
    std::unique_ptr<tktest::HalftoneHost> host;
    std::vector<Bytes> resources;

    explicit HalftoneCase(const Json &c) : host(tktest::MakeHalftoneHost(c)) {
        for (const Json &hex : c["resources"]) resources.push_back(tktest::FromHex(hex.get<std::string>()));
    }

    // Runs the series with the resource of call `cut` (0-based) shortened to
    // `size` bytes; returns the status of that call.
    TkStatus StatusWithCut(size_t cut, uint32_t size) const {
        uint32_t value = 0;
        void *handle = nullptr;
        EXPECT_EQ(HalftoneNew(&host->params, host->pointers, 0, &value, &handle), TK_OK);
        TkStatus st = TK_OK;
        for (size_t k = 0; k <= cut; ++k) {
            const Bytes &whole = resources[k];
            const Bytes data(whole.begin(), whole.begin() + (k == cut ? size : whole.size()));
            int32_t next = 0;
            st = HalftoneSetResourceSized(handle, data.data(), static_cast<uint32_t>(data.size()), &next);
            if (st != TK_OK) break;
        }
        EXPECT_EQ(HalftoneDelete(handle), TK_OK);
        return st;
    }
};

struct Cut {
    const char *what;
    uint32_t size;
};

// The cuts of the resource of call k that must be refused, and the exact
// size, which must work.  Call 2 carries a resource only in mode 8 with
// colour input (the grid resource).
std::vector<Cut> CutsOf(const HalftoneCase &c, size_t k, uint32_t *exact) {
    const Bytes &r = c.resources[k];
    switch (k) {
        case 0: {
            uint32_t end = 0;
            while (LoadLe16(r, end) != 0xFFFF) end += 2;
            *exact = end + 2;
            return {{"empty", 0},
                    {"half an identifier", 1},
                    {"without the end mark", end},
                    {"half the end mark", end + 1}};
        }
        case 1:
            if (r.empty()) {
                *exact = 0;
                return {};
            }
            *exact = 2 + LoadLe16(r, 0);
            return {{"empty", 0},
                    {"half the count", 1},
                    {"without the positions", 2},
                    {"one position short", *exact - 1}};
        case 2: {
            const uint32_t w = r[0] == 255 ? 256 : r[0];
            const uint32_t h = r[1] == 255 ? 256 : r[1];
            *exact = 4 + 2 * w * h;
            return {{"empty", 0}, {"only the width", 1}, {"without the values", 4}, {"one byte short", *exact - 1}};
        }
        default: {
            *exact = LoadLe32(r, 0);
            const uint32_t entries = LoadLe16(r, 18);
            return {{"empty", 0},
                    {"inside the header", 20},
                    {"without the entries", 32},
                    {"half the entries", 32 + 3 * entries / 2},
                    {"one byte short of the total size", *exact - 1}};
        }
    }
}

TEST(SizedHalftoneResources, ResourcesCutShortAreRefused) {
    for (const char *file : kFiles) {
        size_t taken = 0;
        for (const Json &j : tktest::LoadVectors(file)) {
            if (taken == kCasesPerFile || !tktest::SeriesCompletes(j)) continue;
            ++taken;
            const HalftoneCase c(j);
            for (size_t k = 0; k < c.resources.size(); ++k) {
                uint32_t exact = 0;
                const std::vector<Cut> cuts = CutsOf(c, k, &exact);
                const std::string where = std::string(file) + " seed " + j["seed"].dump() + " call " +
                                          std::to_string(k + 1);
                EXPECT_EQ(c.StatusWithCut(k, exact), TK_OK) << where << ": exact size " << exact;
                for (const Cut &cut : cuts) {
                    EXPECT_EQ(c.StatusWithCut(k, cut.size), TK_ERR_RESOURCE) << where << ": " << cut.what;
                }
            }
        }
        EXPECT_EQ(taken, kCasesPerFile) << file;
    }
}

// A series call that reads nothing takes a null resource of size 0.
TEST(SizedHalftoneResources, CallsThatReadNothingTakeAnEmptyResource) {
    for (const char *file : {"mode3-6.jsonl.gz", "mode8-mono.jsonl.gz", "mode7-square.jsonl.gz"}) {
        for (const Json &j : tktest::LoadVectors(file)) {
            if (!tktest::SeriesCompletes(j)) continue;
            const HalftoneCase c(j);
            uint32_t value = 0;
            void *handle = nullptr;
            ASSERT_EQ(HalftoneNew(&c.host->params, c.host->pointers, 0, &value, &handle), TK_OK);
            int32_t next = 0;
            const Bytes &ids = c.resources[0];
            const auto size = static_cast<uint32_t>(ids.size());
            EXPECT_EQ(HalftoneSetResourceSized(handle, ids.data(), size, &next), TK_OK);
            EXPECT_EQ(HalftoneSetResourceSized(handle, nullptr, 0, &next), TK_OK) << file;
            EXPECT_EQ(next, j["expect"]["series"][1][1].get<int32_t>()) << file;
            EXPECT_EQ(HalftoneDelete(handle), TK_OK);
            break;
        }
    }
}

}  // namespace
