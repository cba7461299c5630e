// Halftone calls with random arguments and rows on a context whose resource
// series is complete, in every mode.
//
// The contexts come from the conformance vectors: every case whose series
// completes, a few per file, each set up once and restored to its state
// after the series before every input.  The calls of one input run on a
// fresh thread, so the band generator starts from its first value.
//
// Input: a bundle (bundle.h).  Piece 0: the case number (u32, taken modulo
// the number of cases).  Then one piece per Halftone call: eight argument
// words (planeStride, dotOffset, pixelCount, firstColumn, rowCount,
// rowIndex, reserved, option), a range byte (bit k set: argument k is taken
// whole, else reduced to the row's range), a null byte (bit k set: input
// plane k is null; bit 7: output row 1 is null) and the bytes that fill the
// input rows.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bundle.h"
#include "halftone/halftone_context.h"
#include "support/vectors.h"
#include "tintkern/tintkern.h"

namespace {

using namespace tkfuzz;
using tktest::Json;

constexpr size_t kCasesPerFile = 12;
constexpr size_t kInputRows = 12;   // rows and selector rows of up to 8 rows
constexpr size_t kOutputRows = 8;
constexpr uint32_t kMaxRowCount = 8;
constexpr uint32_t kStrideRoom = 4096;
constexpr uint32_t kDotOffsetRoom = 1024;
constexpr size_t kCallWords = 8;
constexpr size_t kRowBytesOffset = 4 * kCallWords + 2;
// Bytes an input pixel can take: eight, twice in the extended form.
constexpr size_t kInputBytesPerPixel = 16;
constexpr size_t kMargin = 64;

const char *const kFiles[] = {"mode3-6.jsonl.gz", "mode8-mono.jsonl.gz", "mode8-colour.jsonl.gz",
                              "mode7-square.jsonl.gz", "mode7-other.jsonl.gz"};

// A context after its complete series, and the bytes to restore it from.
struct Prepared {
    std::unique_ptr<tktest::HalftoneHost> host;
    void *handle = nullptr;
    std::vector<uint8_t> context;
    std::vector<std::vector<uint8_t>> blocks;
    uint32_t maxPixels = 0;

    Prepared() = default;
    Prepared(const Prepared &) = delete;
    Prepared &operator=(const Prepared &) = delete;
    ~Prepared() {
        if (handle != nullptr) HalftoneDelete(handle);
    }
};

struct Case {
    Json json;
    std::unique_ptr<Prepared> prepared;
};

std::vector<Case> &Cases() {
    static std::vector<Case> cases;
    return cases;
}

std::unique_ptr<Prepared> Prepare(const Json &c) {
    auto p = std::make_unique<Prepared>();
    p->host = tktest::MakeHalftoneHost(c);
    uint32_t value = 0;
    if (HalftoneNew(&p->host->params, p->host->pointers, 0, &value, &p->handle) != TK_OK) return nullptr;
    for (const Json &hex : c["resources"]) {
        const std::vector<uint8_t> data = tktest::FromHex(hex.get<std::string>());
        int32_t next = 0;
        if (HalftoneSetResourceSized(p->handle, data.data(), static_cast<uint32_t>(data.size()), &next) != TK_OK)
            return nullptr;
    }
    const auto *ctx = tk::AsHalftoneContext(p->handle);
    p->maxPixels = ctx->maxPixels;
    const auto *raw = reinterpret_cast<const uint8_t *>(ctx);
    p->context.assign(raw, raw + sizeof *ctx);
    for (const tk::MemBlock &b : ctx->blocks) {
        const auto *bytes = static_cast<const uint8_t *>(b.data);
        p->blocks.emplace_back(b.handle != nullptr ? std::vector<uint8_t>(bytes, bytes + b.size)
                                                   : std::vector<uint8_t>());
    }
    return p;
}

void Restore(Prepared &p) {
    auto *ctx = tk::AsHalftoneContext(p.handle);
    std::memcpy(ctx, p.context.data(), p.context.size());
    for (size_t k = 0; k < p.blocks.size(); ++k) {
        if (!p.blocks[k].empty()) std::memcpy(ctx->blocks[k].data, p.blocks[k].data(), p.blocks[k].size());
    }
}

uint32_t InRange(uint32_t raw, bool whole, uint32_t range) { return whole ? raw : raw % range; }

// One Halftone call from one piece, with host rows large enough for every
// dot and pixel a call within the row may touch.
void CallFrom(const Prepared &p, const Piece &call) {
    uint32_t arg[kCallWords];
    for (size_t k = 0; k < kCallWords; ++k) arg[k] = Read<uint32_t>(call, 4 * k);
    const uint8_t whole = Read<uint8_t>(call, 4 * kCallWords);
    const uint8_t nulls = Read<uint8_t>(call, 4 * kCallWords + 1);
    const uint32_t span = p.maxPixels + 8;
    const uint32_t planeStride = arg[0] % kStrideRoom;
    // The band mode starts a dotOffset of 16 or more further along the row:
    // the host's rows have room for the offsets drawn here.  A negative one
    // is refused before anything is written.
    const bool negativeOffset = static_cast<int32_t>(arg[1]) < 0;
    uint32_t dotOffset = arg[1] % 16;
    if (whole & 2) dotOffset = negativeOffset ? arg[1] : arg[1] % kDotOffsetRoom;
    const uint32_t pixelCount = InRange(arg[2], whole & 4, span);
    const uint32_t firstColumn = InRange(arg[3], whole & 8, span);
    const uint32_t rowCount = arg[4] % (kMaxRowCount + 1);
    const uint32_t rowIndex = InRange(arg[5], whole & 32, 64);
    const uint32_t reserved = arg[6];
    const uint32_t option = InRange(arg[7], whole & 128, 2);

    const size_t inBytes = static_cast<size_t>(p.maxPixels) * kInputBytesPerPixel + kMargin;
    const size_t rowBytes = static_cast<size_t>(p.maxPixels) + kMargin;
    const size_t offsetBytes = (whole & 2) && negativeOffset ? 0 : dotOffset / 4;
    const size_t outBytes = static_cast<size_t>(planeStride) * 6 + rowBytes + offsetBytes;
    std::vector<uint8_t> fill(inBytes);
    const size_t given = call.size > kRowBytesOffset ? call.size - kRowBytesOffset : 0;
    for (size_t i = 0; i < inBytes && given > 0; i += given)
        std::memcpy(fill.data() + i, call.data + kRowBytesOffset, std::min(given, inBytes - i));
    std::vector<std::vector<uint8_t>> in(kInputRows, fill);
    std::vector<std::vector<uint8_t>> out(kOutputRows, std::vector<uint8_t>(outBytes));
    const uint8_t *inputs[kInputRows];
    uint8_t *outputs[kOutputRows];
    for (size_t k = 0; k < kInputRows; ++k) inputs[k] = (k < 7 && (nulls >> k) & 1) ? nullptr : in[k].data();
    for (size_t k = 0; k < kOutputRows; ++k) outputs[k] = out[k].data();
    if (nulls & 0x80) outputs[1] = nullptr;
    Halftone(p.handle, inputs, outputs, planeStride, dotOffset, pixelCount, firstColumn, rowCount,
             rowIndex, reserved, option);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    for (const char *file : kFiles) {
        size_t kept = 0;
        for (Json &c : tktest::LoadVectors(file)) {
            if (kept == kCasesPerFile || !tktest::SeriesCompletes(c) || !c.contains("calls")) continue;
            Cases().push_back({std::move(c), nullptr});
            ++kept;
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto pieces = SplitBundle(data, size);
    if (pieces.size() < 2 || Cases().empty()) return 0;
    Case &c = Cases()[Read<uint32_t>(pieces[0], 0) % Cases().size()];
    if (c.prepared == nullptr) c.prepared = Prepare(c.json);
    if (c.prepared == nullptr) return 0;
    Prepared &p = *c.prepared;
    Restore(p);
    std::thread calls([&] {
        for (size_t k = 1; k < pieces.size(); ++k) CallFrom(p, pieces[k]);
    });
    calls.join();
    return 0;
}
