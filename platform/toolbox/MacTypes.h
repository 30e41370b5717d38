// Basic toolbox types: results, four-character codes, Pascal strings, QuickDraw records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

using OSErr = int16_t;
using OSStatus = int32_t;
using OSType = uint32_t;
using ResType = uint32_t;
using FourCharCode = uint32_t;
using Boolean = unsigned char;
using SInt8 = int8_t;
using UInt8 = uint8_t;
using SInt16 = int16_t;
using UInt16 = uint16_t;
using SInt32 = int32_t;
using UInt32 = uint32_t;
using SInt64 = int64_t;
using UInt64 = uint64_t;
using Fixed = int32_t;
using Size = long;
using Ptr = char*;
using Handle = char**;
using ScriptCode = int16_t;
using UniChar = uint16_t;

// Pascal strings: a length byte followed by at most 255 (or 63, 31) characters.
using Str255 = unsigned char[256];
using Str63 = unsigned char[64];
using Str31 = unsigned char[32];
using Str32 = unsigned char[33];
using StringPtr = unsigned char*;
using ConstStringPtr = const unsigned char*;
using ConstStr255Param = const unsigned char*;
using ConstStr63Param = const unsigned char*;

// QuickDraw rectangle and point: signed 16-bit fields in this order.
struct Rect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

struct Point {
    int16_t v;
    int16_t h;
};

// Builds a four-character code from its text, first character in the high byte.
constexpr OSType FourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

constexpr int16_t smSystemScript = -1;
constexpr int16_t smCurrentScript = -2;
constexpr int16_t smRoman = 0;
constexpr int16_t smJapanese = 1;

// Pascal-string helpers.
namespace fv::pstr {

// Copies a Pascal string into a buffer of `capacity` bytes (length byte included),
// truncating to what fits.
inline void Copy(const unsigned char* src, unsigned char* dst, size_t capacity = 256) {
    if (capacity == 0)
        return;
    size_t n = src ? src[0] : 0;
    if (n > capacity - 1)
        n = capacity - 1;
    if (n)
        std::memmove(dst + 1, src + 1, n);
    dst[0] = static_cast<unsigned char>(n);
}

// Sets a Pascal string from a C string (bytes taken as they are), truncating to capacity.
inline void FromC(const char* src, unsigned char* dst, size_t capacity = 256) {
    if (capacity == 0)
        return;
    size_t n = src ? std::strlen(src) : 0;
    if (n > capacity - 1)
        n = capacity - 1;
    if (n)
        std::memcpy(dst + 1, src, n);
    dst[0] = static_cast<unsigned char>(n);
}

// Writes the Pascal string as a NUL-terminated C string into `out` of `capacity` bytes.
inline void ToC(const unsigned char* src, char* out, size_t capacity) {
    if (capacity == 0)
        return;
    size_t n = src ? src[0] : 0;
    if (n > capacity - 1)
        n = capacity - 1;
    if (n)
        std::memcpy(out, src + 1, n);
    out[n] = '\0';
}

inline bool Equal(const unsigned char* a, const unsigned char* b) {
    return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

} // namespace fv::pstr
