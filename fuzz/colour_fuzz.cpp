// Colour negotiation through the sized resource calls.  Piece 0: the 14
// ColourParams words, the 13 ColourSelect words, a gamma word, a flag byte
// (bit 0: pass the custom curves) and up to 768 curve bytes.  Piece 1: the
// ink-code record (empty: no option list).  Then one piece per
// CmSetResourceSized call, at most TK_FUZZ_CALLS of them.
#include <cstring>

#include "bundle.h"
#include "tintkern/tintkern.h"

#ifndef TK_FUZZ_CALLS
#define TK_FUZZ_CALLS 6
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace tkfuzz;
    const auto pieces = SplitBundle(data, size);
    if (pieces.size() < 3) return 0;
    const Piece &head = pieces[0];
    ColourParams params{};
    ColourSelect select{};
    uint32_t *words = reinterpret_cast<uint32_t *>(&params);
    for (size_t w = 0; w < 14; ++w) words[w] = Read<uint32_t>(head, 4 * w);
    uint32_t *selectWords = reinterpret_cast<uint32_t *>(&select);
    for (size_t w = 0; w < 13; ++w) selectWords[w] = Read<uint32_t>(head, 56 + 4 * w);
    const int32_t gamma = Read<int32_t>(head, 108);
    const bool useCurves = Read<uint8_t>(head, 112) & 1;
    std::vector<uint8_t> curves(768);
    for (size_t i = 0; i < curves.size(); ++i) curves[i] = Read<uint8_t>(head, 113 + i);

    // The ink-code record lives in host memory: its codes and end marks
    // are padded so that a record of any ink count is complete.
    std::vector<uint8_t> inkCodes(pieces[1].data, pieces[1].data + pieces[1].size);
    inkCodes.resize(inkCodes.size() + 32, 0xFF);
    struct {
        int32_t count;
        OptionPair pairs[3];
    } options{3,
              {{TK_OPTION_GAMMA, &gamma},
               {useCurves ? TK_OPTION_CURVES : 0, curves.data()},
               {TK_OPTION_INK_CODES, inkCodes.data()}}};
    params.options = pieces[1].size > 0 ? reinterpret_cast<const OptionList *>(&options) : nullptr;

    uint32_t value = 0;
    void *handle = nullptr;
    if (CmNew(&params, &select, 0, &value, &handle) != TK_OK) return 0;
    for (size_t k = 2; k < pieces.size() && k < 2 + TK_FUZZ_CALLS; ++k) {
        Owned resource(pieces[k]);
        int32_t next = 0;
        if (CmSetResourceSized(handle, resource.data(), resource.size(), &next) != TK_OK) break;
        if (next == -1) break;
    }
    const LutRecord *lut = CmGetLut(handle);
    if (lut->table != nullptr) {
        // Touch the whole table: it must be as large as the record says.
        size_t entries = lut->channels;
        for (int i = 0; i < 4; ++i) entries *= lut->gridCount[i];
        volatile uint8_t sink = 0;
        for (size_t i = 0; i < entries; ++i) sink = sink ^ lut->table[i];
    }
    CmDelete(handle);
    return 0;
}
