// Writing out expected stored records by hand: big-endian numbers at byte offsets of a byte
// vector, written here on their own so that an expected layout never comes from the code
// under test.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fv::test {

using Bytes = std::vector<uint8_t>;

inline void BE16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
inline void BE32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}
inline void BEDouble(Bytes& b, size_t at, double d) {
    const auto v = std::bit_cast<uint64_t>(d);
    for (int i = 0; i < 8; ++i)
        b[at + size_t(i)] = uint8_t(v >> (56 - 8 * i));
}
// A length byte and the characters of `s`.
inline void PStr(Bytes& b, size_t at, const char* s) {
    b[at] = uint8_t(std::strlen(s));
    std::memcpy(b.data() + at + 1, s, std::strlen(s));
}

} // namespace fv::test
