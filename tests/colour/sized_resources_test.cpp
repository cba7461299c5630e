// The colour resources handed over with their sizes: every parser refuses a
// resource cut short of what its fields claim, and takes it at its exact
// size.  The cases come from the conformance vectors, each resource in an
// allocation of exactly its size (the vector replay runs every case through
// the sized calls).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/options.h"
#include "support/vectors.h"
#include "tintkern/tintkern.h"

namespace {

using tktest::Json;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kCurveBytes = 256;

uint32_t Word(const Json &w) {
    return w.is_number_unsigned() ? w.get<uint32_t>() : static_cast<uint32_t>(w.get<int64_t>());
}

uint32_t LoadLe32(const Bytes &b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// One colour case of the vectors, ready to run through the sized calls.
struct ColourCase {
    ColourParams params{};
    ColourSelect select{};
    tktest::HostOptionList options;
    std::vector<Bytes> values;
    Bytes directory;
    std::map<int32_t, Bytes> resources;
    std::vector<int32_t> ids;  // identifier each call asks for next

    explicit ColourCase(const Json &c) {
        uint32_t words[15] = {};
        for (size_t i = 0; i < 14; ++i) words[i] = Word(c["params"][i]);
        std::memcpy(&params, words, 14 * sizeof(uint32_t));
        for (size_t i = 0; i < 13; ++i) words[i] = Word(c["select"][i]);
        std::memcpy(&select, words, sizeof select);
        if (!c["options"].is_null()) {
            const Json &list = c["options"];
            values.reserve(list.size());
            for (const Json &pair : list) {
                const int32_t tag = pair[0].get<int32_t>();
                if (pair[1].is_null()) {
                    options.Add(tag, nullptr);
                    continue;
                }
                if (pair[1].contains("int")) {
                    const int32_t v = pair[1]["int"].get<int32_t>();
                    values.emplace_back(4);
                    std::memcpy(values.back().data(), &v, 4);
                } else {
                    // The host's record lives in memory that goes on past it, as
                    // in the vectors' own replay: a record without its end mark is
                    // read one byte further before it is found malformed.
                    values.push_back(tktest::FromHex(pair[1]["hex"].get<std::string>()));
                    values.back().push_back(0);
                }
                options.Add(tag, values.back().data());
            }
            params.options = options.list();
        }
        directory = tktest::FromHex(c["directory"].get<std::string>());
        for (auto it = c["resources"].begin(); it != c["resources"].end(); ++it)
            resources[std::stoi(it.key())] = tktest::FromHex(it.value().get<std::string>());
        for (const Json &call : c["expect"]["calls"]) ids.push_back(call[1].get<int32_t>());
    }

    // The data of call k (0-based).
    const Bytes &Resource(size_t k) const { return k == 0 ? directory : resources.at(ids[k - 1]); }

    // Runs the negotiation with the resource of call `cut` shortened to
    // `size` bytes (in an allocation of that size); returns the status of
    // that call, or of the first call that fails before it.
    TkStatus StatusWithCut(size_t cut, uint32_t size) const {
        uint32_t value = 0;
        void *handle = nullptr;
        EXPECT_EQ(CmNew(&params, &select, 0, &value, &handle), TK_OK);
        TkStatus st = TK_OK;
        for (size_t k = 0; k <= cut; ++k) {
            const Bytes &whole = Resource(k);
            const Bytes data(whole.begin(), whole.begin() + (k == cut ? size : whole.size()));
            int32_t next = 0;
            st = CmSetResourceSized(handle, data.data(), static_cast<uint32_t>(data.size()), &next);
            if (st != TK_OK) break;
        }
        EXPECT_EQ(CmDelete(handle), TK_OK);
        return st;
    }
};

// How many bytes each colour resource needs, by its format.
uint32_t TableExtent(const Bytes &r) {
    const uint8_t type = r[0x0F];
    const bool four = type == 128;
    const uint32_t n = r[0x48];
    const uint32_t channels = r[four ? 0x4C : 0x4B];
    uint32_t end = (four ? 0x4D + 4 * n : 0x4C + 3 * n) + n * n * n * (four ? n : 1) * channels;
    if (!four) end += n;
    if (type == 50 || type == 51) end += n * channels;
    if (type == 51) end += kCurveBytes;
    return end;
}

uint32_t SlotMapExtent(const Bytes &r) {
    uint32_t at = 0;
    while (r[at] != 0xFF) {
        ++at;
        while (r[at] != 0xFE) ++at;
        ++at;
    }
    return at + 1;
}

uint32_t InkCount(const Bytes &table) {
    const uint32_t channels = table[table[0x0F] == 128 ? 0x4C : 0x4B];
    return channels >= 8 ? channels - 1 : channels;
}

struct Cut {
    const char *what;
    uint32_t size;
};

// The cuts of the resource of call k that must be refused, and the exact
// size, which must work.
std::vector<Cut> CutsOf(const ColourCase &c, size_t k, uint32_t *exact) {
    const Bytes &r = c.Resource(k);
    const auto whole = static_cast<uint32_t>(r.size());
    switch (k) {
        case 1: {
            const uint32_t end = TableExtent(r);
            const uint32_t headerOffset = LoadLe32(r, 0x10);
            const uint32_t headerLength = LoadLe32(r, 0x14);
            *exact = headerLength == 0 ? end : std::max(end, headerOffset + headerLength);
            const bool four = r[0x0F] == 128;
            const uint32_t axes = four ? 0x4D : 0x4C;
            std::vector<Cut> cuts = {{"empty", 0},
                                     {"before the table type", 0x0F},
                                     {"inside the header offset", 0x12},
                                     {"before the grid counts", 0x48},
                                     {"before the channel count", axes - 1},
                                     {"inside the axes", axes + r[0x48]},
                                     {"inside the data", (axes + end) / 2},
                                     {"one byte short of the table parts", end - 1}};
            if (headerLength != 0) {
                cuts.push_back({"one byte short of the screening header", headerOffset + headerLength - 1});
            }
            return cuts;
        }
        case 2:
            *exact = SlotMapExtent(r);
            return {{"empty", 0}, {"without the end mark", *exact - 1}};
        case 3: {
            const uint32_t n = InkCount(c.Resource(1));
            *exact = (r[0] >= 30 && r[0] <= 70) ? n : n + 1;
            return {{"empty", 0}, {"one reference short", *exact - 1}};
        }
        case 5:
            *exact = whole;
            return {{"empty", 0}, {"one curve", kCurveBytes}, {"one byte short of the last curve", whole - 1}};
        default:
            *exact = whole;
            return {};
    }
}

std::vector<Json> ColourCases() {
    std::vector<Json> all;
    for (const char *file : {"colour-plain.jsonl.gz", "colour.jsonl.gz"}) {
        for (Json &c : tktest::LoadVectors(file)) {
            bool complete = c["expect"]["cmNew"] == 0;
            for (const Json &call : c["expect"]["calls"]) complete = complete && call[0] == 0;
            if (complete) all.push_back(std::move(c));
        }
    }
    return all;
}

TEST(SizedColourResources, ResourcesCutShortAreRefused) {
    size_t checked = 0;
    for (const Json &j : ColourCases()) {
        const ColourCase c(j);
        for (size_t k = 1; k < c.ids.size(); ++k) {
            uint32_t exact = 0;
            const std::vector<Cut> cuts = CutsOf(c, k, &exact);
            const std::string where = "seed " + j["seed"].dump() + " call " + std::to_string(k + 1);
            EXPECT_EQ(c.StatusWithCut(k, exact), TK_OK) << where << ": exact size " << exact;
            for (const Cut &cut : cuts) {
                EXPECT_EQ(c.StatusWithCut(k, cut.size), TK_ERR_RESOURCE) << where << ": " << cut.what;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0u);
}

// The directory text ends at its first NUL or at the size: a text cut
// anywhere is searched up to the cut, and a text without a NUL is whole.
TEST(SizedColourResources, DirectoryEndsAtTheSize) {
    for (const Json &j : ColourCases()) {
        const ColourCase c(j);
        const Bytes &text = c.Resource(0);
        EXPECT_EQ(c.StatusWithCut(0, static_cast<uint32_t>(text.size())), TK_OK) << j["seed"];
        // Up to the version line's slashes no entry is read: nothing matches.
        uint32_t slashes = 0;
        while (slashes + 1 < text.size() && !(text[slashes] == '/' && text[slashes + 1] == '/')) ++slashes;
        for (uint32_t size : {0u, slashes, slashes + 1, slashes + 2}) {
            EXPECT_EQ(c.StatusWithCut(0, size), TK_ERR_RESOURCE) << j["seed"] << " cut at " << size;
        }
        // Every other cut ends the text early; the search stays within it.
        for (uint32_t size = slashes + 3; size < text.size(); size += 7) {
            const TkStatus st = c.StatusWithCut(0, size);
            EXPECT_TRUE(st == TK_OK || st == TK_ERR_RESOURCE) << j["seed"] << " cut at " << size;
        }
    }
}

}  // namespace
