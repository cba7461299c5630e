// Little-endian words in byte buffers, and the digest the page tests pin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tktest {

// Writes value at byte `at`, growing the buffer (zero-filled) to hold it.
inline void PutU16(std::vector<uint8_t> &bytes, size_t at, uint16_t value) {
    if (bytes.size() < at + 2) bytes.resize(at + 2, 0);
    bytes.at(at) = static_cast<uint8_t>(value);
    bytes.at(at + 1) = static_cast<uint8_t>(value >> 8);
}

inline void PutU32(std::vector<uint8_t> &bytes, size_t at, uint32_t value) {
    PutU16(bytes, at, static_cast<uint16_t>(value));
    PutU16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

inline void AppendU16(std::vector<uint8_t> &bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

inline void AppendU32(std::vector<uint8_t> &bytes, uint32_t value) {
    AppendU16(bytes, static_cast<uint16_t>(value));
    AppendU16(bytes, static_cast<uint16_t>(value >> 16));
}

// 64-bit FNV-1a, continued from `hash` (start from kFnvOffset).
inline constexpr uint64_t kFnvOffset = 0xCBF29CE484222325ull;

inline uint64_t Fnv1a(uint64_t hash, const uint8_t *bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return hash;
}

inline uint64_t Fnv1a(uint64_t hash, const std::vector<uint8_t> &bytes) {
    return Fnv1a(hash, bytes.data(), bytes.size());
}

}  // namespace tktest
