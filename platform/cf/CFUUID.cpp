/*
 * Creates 128-bit identifiers, from random bits, given bytes or text, and converts them back to
 * bytes or text. Each object holds its 16 bytes in text order and never changes, so equality and
 * hash depend on those bytes alone. Constant identifiers come from a process-wide table that hands
 * out the same object for the same value.
 */
#include "cf/CFUUID.h"

#include "cf/CFRuntime.h"
#include "toolbox/HexDigits.h"

#include <array>
#include <map>
#include <mutex>
#include <random>

namespace {

using Bytes = std::array<UInt8, 16>;

CFUUIDBytes ToRecord(const Bytes& b) {
    return CFUUIDBytes{b[0], b[1], b[2],  b[3],  b[4],  b[5],  b[6],  b[7],
                       b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]};
}

Bytes FromRecord(const CFUUIDBytes& r) {
    return Bytes{r.byte0, r.byte1, r.byte2,  r.byte3,  r.byte4,  r.byte5,  r.byte6,  r.byte7,
                 r.byte8, r.byte9, r.byte10, r.byte11, r.byte12, r.byte13, r.byte14, r.byte15};
}

bool IsHyphenPosition(size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

struct __CFUUID final : fv::cf::Object {
    explicit __CFUUID(const Bytes& b) : Object(CFUUIDGetTypeID()), bytes(b) {}

    bool Equals(const Object& other) const override {
        return bytes == static_cast<const __CFUUID&>(other).bytes;
    }
    // Mixes all bytes in order, so equal identifiers hash alike, as Equals requires.
    CFHashCode Hash() const override {
        CFHashCode h = 0;
        for (UInt8 b : bytes)
            h = h * 31 + b;
        return h;
    }

    const Bytes bytes;
};

CFTypeID CFUUIDGetTypeID() {
    static const CFTypeID id = fv::cf::NewTypeID();
    return id;
}

CFUUIDRef CFUUIDCreate(CFAllocatorRef) {
    // The random source is shared between calls, and drawing from one random_device on several
    // threads at once is not guaranteed to work, hence the lock.
    static std::mutex lock;
    static std::random_device source;
    Bytes b;
    {
        std::lock_guard<std::mutex> hold(lock);
        // Each draw supplies four bytes, lowest first, so four draws fill the identifier.
        for (size_t i = 0; i < b.size(); i += 4) {
            uint32_t r = source();
            for (size_t k = 0; k < 4; ++k)
                b[i + k] = static_cast<UInt8>(r >> (8 * k));
        }
    }
    // The two masks overwrite six random bits and leave 122: a byte 6 of 0xAB becomes 0x4B, and a
    // byte 8 of 0xFF becomes 0xBF.
    b[6] = static_cast<UInt8>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<UInt8>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    return new __CFUUID(b);
}

CFUUIDRef CFUUIDCreateWithBytes(CFAllocatorRef, UInt8 byte0, UInt8 byte1, UInt8 byte2, UInt8 byte3,
                                UInt8 byte4, UInt8 byte5, UInt8 byte6, UInt8 byte7, UInt8 byte8,
                                UInt8 byte9, UInt8 byte10, UInt8 byte11, UInt8 byte12, UInt8 byte13,
                                UInt8 byte14, UInt8 byte15) {
    return new __CFUUID(Bytes{byte0, byte1, byte2, byte3, byte4, byte5, byte6, byte7, byte8, byte9,
                              byte10, byte11, byte12, byte13, byte14, byte15});
}

CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef, CFUUIDBytes bytes) {
    return new __CFUUID(FromRecord(bytes));
}

CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef, CFStringRef uuidStr) {
    if (CFGetTypeID(uuidStr) != CFStringGetTypeID())
        return nullptr;
    const std::string& text = fv::cf::StringUTF8(uuidStr);
    // With the length fixed at 36 and four places taken by hyphens, exactly 32 digits remain, so
    // digits / 2 below stays within 0 to 15.
    if (text.size() != 36)
        return nullptr;
    Bytes b{};
    size_t digits = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsHyphenPosition(i)) {
            if (text[i] != '-')
                return nullptr;
            continue;
        }
        int v = fv::HexDigitValue(text[i]);
        if (v < 0)
            return nullptr;
        // Two digits share a byte, the high one first: for "A5" the byte is 0x0A after the first
        // digit and 0xA5 after the second.
        b[digits / 2] = static_cast<UInt8>((b[digits / 2] << 4) | v);
        ++digits;
    }
    return new __CFUUID(b);
}

CFStringRef CFUUIDCreateString(CFAllocatorRef, CFUUIDRef uuid) {
    const __CFUUID* u = fv::cf::As<__CFUUID>(uuid);
    if (!u)
        return nullptr;
    static const char* kHex = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < u->bytes.size(); ++i) {
        // Hyphens go before these bytes, which puts them at text positions 8, 13, 18 and 23, the
        // places CFUUIDCreateFromString checks.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kHex[u->bytes[i] >> 4];
        text += kHex[u->bytes[i] & 15];
    }
    return fv::cf::CreateStringUTF8(std::move(text));
}

CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef, UInt8 byte0, UInt8 byte1, UInt8 byte2,
                                         UInt8 byte3, UInt8 byte4, UInt8 byte5, UInt8 byte6,
                                         UInt8 byte7, UInt8 byte8, UInt8 byte9, UInt8 byte10,
                                         UInt8 byte11, UInt8 byte12, UInt8 byte13, UInt8 byte14,
                                         UInt8 byte15) {
    static std::mutex lock;
    // Allocated once and not deleted, so the table remains usable while other static objects are
    // destroyed at exit.
    static auto* table = new std::map<Bytes, const __CFUUID*>;
    Bytes b{byte0, byte1, byte2,  byte3,  byte4,  byte5,  byte6,  byte7,
            byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15};
    // Held over both the search and the insertion; otherwise two threads could each create an
    // object for the same value and the results would differ by address.
    std::lock_guard<std::mutex> hold(lock);
    auto found = table->find(b);
    if (found != table->end())
        return found->second;
    auto* uuid = new __CFUUID(b);
    // The table and every caller share this one object without retaining it, so its life must not
    // depend on a reference count.
    uuid->MakeImmortal();
    table->emplace(b, uuid);
    return uuid;
}

CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid) {
    const __CFUUID* u = fv::cf::As<__CFUUID>(uuid);
    return u ? ToRecord(u->bytes) : CFUUIDBytes{};
}
