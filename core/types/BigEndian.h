// Stores and loads of big-endian numbers at byte offsets of a stored record. Records with a
// stated layout are written field by field with these, never by copying a C++ struct whose
// padding and byte order differ from the stored ones.
#pragma once

#include <bit>
#include <cstdint>

namespace be {

inline void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

inline void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// All eight bytes of the IEEE 754 double, most significant first.
inline void PutDouble(uint8_t* p, double v) {
    const auto bits = std::bit_cast<uint64_t>(v);
    Put32(p, uint32_t(bits >> 32));
    Put32(p + 4, uint32_t(bits));
}

inline uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

inline uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline double GetDouble(const uint8_t* p) {
    return std::bit_cast<double>(uint64_t(Get32(p)) << 32 | Get32(p + 4));
}

} // namespace be
