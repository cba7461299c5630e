// Colour negotiation through the sized resource calls.
//
// Input: a bundle (bundle.h).  Piece 0: the 14 ColourParams words, the 13
// ColourSelect words, an option byte (bit 0: an option list, bit 1: its
// gamma pair, bit 2: its curves pair, bit 3: its ink-code pair), the gamma
// word and up to 768 curve bytes.  Piece 1: the ink-code record.  Piece 2:
// the identifier and table code of the chosen table (table target only).
// Then one piece per CmSetResourceSized call.
//
// Targets (TK_FUZZ_TARGET): 1 the directory search (call 1 alone), 2 the
// table loading (call 2 on a context that has chosen its table), 3 the
// whole negotiation (up to six calls, with or without calibration).
#include <cstring>

#include "bundle.h"
#include "colour/colour_context.h"
#include "tintkern/tintkern.h"

#ifndef TK_FUZZ_TARGET
#define TK_FUZZ_TARGET 3
#endif

namespace {

using namespace tkfuzz;

constexpr int kDirectoryTarget = 1;
constexpr int kTableTarget = 2;
constexpr size_t kHeadWords = 14 + 13;
constexpr size_t kOptionByte = 4 * kHeadWords;
constexpr size_t kGammaOffset = kOptionByte + 1;
constexpr size_t kCurvesOffset = kGammaOffset + 4;
constexpr size_t kCurveBytes = 768;
constexpr size_t kMaxCalls = 6;
// Room behind the ink-code record: the library reads at most 3 + 1 + 20 + 2
// bytes of it, all of them host memory.
constexpr size_t kInkRecordRoom = 32;

struct HostOptions {
    int32_t count = 0;
    OptionPair pairs[3] = {};
};

// Touches every byte the record says the table has.
void TouchTable(const LutRecord *lut) {
    if (lut->table == nullptr) return;
    size_t entries = lut->channels;
    for (int i = 0; i < 4; ++i) entries *= lut->gridCount[i];
    volatile uint8_t sink = 0;
    for (size_t i = 0; i < entries; ++i) sink = sink ^ lut->table[i];
    if (lut->screenHeader != nullptr) {
        for (size_t i = 0; i < 20; ++i) sink = sink ^ lut->screenHeader[i];
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto pieces = SplitBundle(data, size);
    if (pieces.size() < 4) return 0;
    const Piece &head = pieces[0];
    ColourParams params{};
    ColourSelect select{};
    uint32_t words[kHeadWords];
    for (size_t w = 0; w < kHeadWords; ++w) words[w] = Read<uint32_t>(head, 4 * w);
    std::memcpy(&params, words, 14 * sizeof(uint32_t));
    std::memcpy(&select, words + 14, sizeof select);

    const uint8_t optionBits = Read<uint8_t>(head, kOptionByte);
    const int32_t gamma = Read<int32_t>(head, kGammaOffset);
    std::vector<uint8_t> curves(kCurveBytes);
    for (size_t i = 0; i < kCurveBytes; ++i) curves[i] = Read<uint8_t>(head, kCurvesOffset + i);
    std::vector<uint8_t> inkCodes(pieces[1].data, pieces[1].data + pieces[1].size);
    inkCodes.resize(inkCodes.size() + kInkRecordRoom, 0xFF);
    HostOptions options;
    if (optionBits & 2) options.pairs[options.count++] = {TK_OPTION_GAMMA, &gamma};
    if (optionBits & 4) options.pairs[options.count++] = {TK_OPTION_CURVES, curves.data()};
    if (optionBits & 8) options.pairs[options.count++] = {TK_OPTION_INK_CODES, inkCodes.data()};
    params.options = (optionBits & 1) ? reinterpret_cast<const OptionList *>(&options) : nullptr;

    uint32_t value = 0;
    void *handle = nullptr;
    if (CmNew(&params, &select, 0, &value, &handle) != TK_OK) return 0;
    const size_t first = 3;
    size_t calls = kMaxCalls;
    if (TK_FUZZ_TARGET == kDirectoryTarget) calls = 1;
    if (TK_FUZZ_TARGET == kTableTarget) {
        // The table was chosen by an earlier directory search.
        tk::ColourContext *ctx = tk::AsColourContext(handle);
        ctx->stage = 2;
        ctx->resourceId = Read<int32_t>(pieces[2], 0);
        ctx->tableCode = Read<int32_t>(pieces[2], 4);
        ctx->group = static_cast<uint32_t>(ctx->resourceId / 1000 * 1000);
        calls = 1;
    }
    for (size_t k = first; k < pieces.size() && k < first + calls; ++k) {
        Owned resource(pieces[k]);
        int32_t next = 0;
        if (CmSetResourceSized(handle, resource.data(), resource.size(), &next) != TK_OK) break;
        if (next == -1) break;
    }
    TouchTable(CmGetLut(handle));
    CmDelete(handle);
    return 0;
}
