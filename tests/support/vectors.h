// Conformance vectors: loading and replay through the public entry points.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/kernels.h"
#include "tintkern/tintkern.h"

namespace tktest {

using Json = nlohmann::json;

// Every case of a gzip-compressed JSON Lines file in tests/vectors.
std::vector<Json> LoadVectors(const std::string &fileName);

// A test name for a vector file: the letters and digits before its first dot
// ("mode8-mono.jsonl.gz" gives "mode8mono").
std::string VectorFileStem(const std::string &fileName);

// Names the instances of a suite parameterised by vector file names.
struct VectorFileName {
    template <typename Info>
    std::string operator()(const Info &info) const {
        return VectorFileStem(info.param);
    }
};

std::vector<uint8_t> FromHex(const std::string &hex);

// The first `count` 32-bit words of a host record from a case's list of
// numbers (signed or unsigned).
template <typename T>
void FillWords(T &record, const Json &words, size_t count) {
    uint32_t raw[15] = {};
    for (size_t i = 0; i < count && i < 15; ++i) {
        const Json &w = words[i];
        raw[i] = w.is_number_unsigned() ? w.get<uint32_t>() : static_cast<uint32_t>(w.get<int64_t>());
    }
    std::memcpy(&record, raw, count * 4);
}
std::string ToHex(const uint8_t *data, size_t size);

// How the replays hand over resources: through the plain resource calls
// (each resource followed by a few spare bytes), or through the sized calls
// with each resource in an allocation of exactly its size.
enum class ResourceCalls { Plain, Sized };

// Replays one colour case (CmNew, the CmSetResource calls, CmGetLut) and
// returns an empty string when every status, identifier and byte matches,
// else a description of the first difference.
// With a transcript, every status, identifier and the finished table are
// appended to it, whether or not they match.
std::string ReplayColourCase(const Json &testCase, std::string *transcript = nullptr,
                             ResourceCalls calls = ResourceCalls::Plain);

// A replayed halftone context screens with the kernels of the environment
// unless told otherwise (support/kernels.h).

// Replays one halftone case (HalftoneNew, the series, every Halftone call)
// on a fresh thread; empty when everything matches.
std::string ReplayHalftoneCase(const Json &testCase, ResourceCalls calls = ResourceCalls::Plain,
                               Kernels kernels = KernelsFromEnvironment());

// The same on the calling thread (whose generator state the band mode
// continues); with a transcript, every status and output row is appended.
std::string ReplayHalftoneCaseHere(const Json &testCase, std::string *transcript = nullptr,
                                   ResourceCalls calls = ResourceCalls::Plain,
                                   Kernels kernels = KernelsFromEnvironment());

// Negotiates a colour context from a colour case through the plain calls,
// without its option list; null (and nothing left behind) when a call fails.
void *NegotiateColour(const Json &testCase);

// True when a halftone case's HalftoneNew and every call of its series
// succeed, the last answering -1.
bool SeriesCompletes(const Json &testCase);

// The host side of a halftone case: its parameter block and the records it
// passes to HalftoneNew, with the tables and screening headers they point
// to (each with spare bytes after it, as host memory has).
struct HalftoneHost {
    HalftoneParams params{};
    LutRecord records[2] = {};
    const LutRecord *pointers[2] = {nullptr, nullptr};
    std::vector<std::vector<uint8_t>> memory;
};
std::unique_ptr<HalftoneHost> MakeHalftoneHost(const Json &testCase);

// The host side of one Halftone call of a case: its input planes and output
// rows (a null entry stays null), as the call passes them.
struct HostCall {
    std::vector<std::vector<uint8_t>> inputs, outputs;
    std::vector<const uint8_t *> inputPointers;
    std::vector<uint8_t *> outputPointers;
    const uint8_t *const *InputPlanes() const { return inputPointers.empty() ? nullptr : inputPointers.data(); }
    uint8_t *const *OutputRows() const { return outputPointers.empty() ? nullptr : outputPointers.data(); }
};
std::unique_ptr<HostCall> MakeHostCall(const Json &call);

// Empty when every output row the call expects matches, else the first
// difference.
std::string CompareCallRows(const Json &call, const HostCall &host, const std::string &name);

}  // namespace tktest
