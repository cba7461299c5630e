// 32-bit two's complement arithmetic that wraps, without undefined behaviour.
#pragma once

#include <cstdint>

// Double steps must round to double at every operation; the x87 unit's
// extended registers would not.
#if defined(__i386__) && !defined(__SSE2_MATH__)
#error "32-bit x86 builds need -msse2 -mfpmath=sse"
#endif

namespace tk {

constexpr int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t WrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
constexpr int32_t WrapNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

// Division truncating toward zero; INT32_MIN / -1 wraps to INT32_MIN.  b != 0.
constexpr int32_t DivTrunc(int32_t a, int32_t b) {
    if (b == -1) return WrapNeg(a);
    return a / b;
}
constexpr int32_t ModTrunc(int32_t a, int32_t b) {
    if (b == -1) return 0;
    return a % b;
}
// Division rounding toward minus infinity.  b != 0.
constexpr int32_t DivFloor(int32_t a, int32_t b) {
    const int32_t q = DivTrunc(a, b);
    return (ModTrunc(a, b) != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
// Arithmetic right shift (rounds toward minus infinity), shift 0..31.
constexpr int32_t Asr(int32_t a, unsigned s) { return a >> s; }
// Left shift on the bit pattern.
constexpr int32_t Shl(int32_t a, unsigned s) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) << s);
}

constexpr int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Little-endian loads and stores of the host's byte blocks.
inline uint16_t LoadU16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t LoadI16(const uint8_t *p) { return static_cast<int16_t>(LoadU16(p)); }
inline uint32_t LoadU32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t LoadI32(const uint8_t *p) { return static_cast<int32_t>(LoadU32(p)); }
// Big-endian 16-bit load (the colour table resource).
inline uint16_t LoadBeU16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline int16_t LoadBeI16(const uint8_t *p) { return static_cast<int16_t>(LoadBeU16(p)); }

}  // namespace tk
