/*
 * Keeps its own copy of a byte block in an object whose contents stay fixed after construction.
 * The readers obtain their view through As and answer zero, null or nothing at all when it yields
 * null.
 */
#include "cf/CFData.h"

#include "cf/CFRuntime.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

struct __CFData final : fv::cf::Object {
    explicit __CFData(std::vector<UInt8> data)
        : Object(CFDataGetTypeID()), bytes(std::move(data)) {}

    bool Equals(const Object& other) const override {
        return bytes == static_cast<const __CFData&>(other).bytes;
    }
    CFHashCode Hash() const override {
        // The view hashes the bytes in place by length, so zero bytes count like others and equal
        // blocks get equal hashes.
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    const std::vector<UInt8> bytes;
};

namespace fv::cf {

CFDataRef CreateData(std::vector<UInt8> bytes) {
    return new __CFData(std::move(bytes));
}

} // namespace fv::cf

CFTypeID CFDataGetTypeID() {
    static const CFTypeID id = fv::cf::NewTypeID();
    return id;
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
    // Null bytes with length 0 pass this test and make an empty object.
    if (length < 0 || (!bytes && length > 0))
        return nullptr;
    return new __CFData(std::vector<UInt8>(bytes, bytes + length));
}

CFIndex CFDataGetLength(CFDataRef data) {
    const __CFData* d = fv::cf::As<__CFData>(data);
    return d ? static_cast<CFIndex>(d->bytes.size()) : 0;
}

const UInt8* CFDataGetBytePtr(CFDataRef data) {
    const __CFData* d = fv::cf::As<__CFData>(data);
    return d ? d->bytes.data() : nullptr;
}

void CFDataGetBytes(CFDataRef data, CFRange range, UInt8* buffer) {
    const __CFData* d = fv::cf::As<__CFData>(data);
    if (!d || !buffer || range.location < 0 || range.length < 0)
        return;
    size_t size = d->bytes.size();
    size_t start = static_cast<size_t>(range.location);
    size_t count = static_cast<size_t>(range.length);
    // The first test keeps size - start from wrapping; with 10 bytes, start 8 and count 3, 3 > 2
    // and nothing is copied.
    if (start > size || count > size - start)
        return;
    std::copy_n(d->bytes.data() + start, count, buffer);
}
