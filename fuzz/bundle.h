// Fuzz inputs that carry several resources: a sequence of pieces, each a
// little-endian 32-bit length followed by that many bytes (a length past
// the end takes what is left).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tkfuzz {

struct Piece {
    const uint8_t *data;
    uint32_t size;
};

inline std::vector<Piece> SplitBundle(const uint8_t *data, size_t size) {
    std::vector<Piece> pieces;
    size_t at = 0;
    while (at + 4 <= size && pieces.size() < 64) {
        uint32_t n;
        std::memcpy(&n, data + at, 4);
        at += 4;
        if (n > size - at) n = static_cast<uint32_t>(size - at);
        pieces.push_back({data + at, n});
        at += n;
    }
    return pieces;
}

// A piece copied into its own allocation of exactly its size, so that the
// sanitizer sees any read past its end.
struct Owned {
    std::vector<uint8_t> bytes;
    explicit Owned(const Piece &p) : bytes(p.data, p.data + p.size) {}
    const uint8_t *data() const { return bytes.empty() ? nullptr : bytes.data(); }
    uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }
};

template <typename T>
T Read(const Piece &p, size_t offset) {
    T v{};
    if (offset + sizeof v <= p.size) std::memcpy(&v, p.data + offset, sizeof v);
    return v;
}

}  // namespace tkfuzz
