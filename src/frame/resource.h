// The bytes of one resource handed over by the host, with the count that
// bounds every read of them.
#pragma once

#include <cstdint>

namespace tk {

struct ResourceBytes {
    // Size of a resource handed over without its count: reads are not
    // bounded by the library (the host vouches for the resource).
    static constexpr uint32_t kUnbounded = UINT32_MAX;

    const uint8_t *data;
    uint32_t size;

    // True when bytes offset .. offset + count - 1 lie within the resource.
    constexpr bool Has(uint32_t offset, uint64_t count) const {
        return offset <= size && count <= size - offset;
    }

    // The resource from `offset` on (empty when offset is past its end).
    constexpr ResourceBytes From(uint32_t offset) const {
        return offset <= size ? ResourceBytes{data + offset, size - offset} : ResourceBytes{data, 0};
    }
};

inline ResourceBytes UnsizedResource(const void *data) {
    return {static_cast<const uint8_t *>(data), ResourceBytes::kUnbounded};
}

// A sized resource; a null pointer holds nothing whatever its count.
inline ResourceBytes SizedResource(const void *data, uint32_t size) {
    return {static_cast<const uint8_t *>(data), data == nullptr ? 0 : size};
}

}  // namespace tk
