/*
 * Implements arrays as a vector of pointers plus a copy of the caller's callbacks. Append runs the
 * retain callback on the way in; removal and destruction run release on the way out, so each
 * stored value is balanced. The public functions check type, mutability and range before they
 * touch the vector, and refuse silently or with null.
 */
#include "cf/CFArray.h"

#include "cf/CFRuntime.h"

#include <vector>

namespace {

// Adapts CFRetain to the callback shape, which has an extra allocator argument.
const void* RetainType(CFAllocatorRef, const void* value) {
    return CFRetain(value);
}
void ReleaseType(CFAllocatorRef, const void* value) {
    CFRelease(value);
}

} // namespace

const CFArrayCallBacks kCFTypeArrayCallBacks = {0, RetainType, ReleaseType, nullptr, CFEqual};

struct __CFArray final : fv::cf::Object {
    // Null callbacks become an all-null set, so each use tests its callback before the call.
    __CFArray(const CFArrayCallBacks* cb, bool mutableArray, CFIndex limit)
        : Object(CFArrayGetTypeID()), callBacks(cb ? *cb : CFArrayCallBacks{}),
          isMutable(mutableArray), capacity(limit) {}
    ~__CFArray() override {
        for (const void* v : values)
            if (callBacks.release)
                callBacks.release(nullptr, v);
    }

    // The cast relies on CFEqual having compared the type numbers first. Identical pointers match
    // without the callback; otherwise this array's equal callback decides, not the other's.
    bool Equals(const Object& other) const override {
        const auto& o = static_cast<const __CFArray&>(other);
        if (values.size() != o.values.size())
            return false;
        for (size_t i = 0; i < values.size(); ++i) {
            const void* a = values[i];
            const void* b = o.values[i];
            if (a != b && !(callBacks.equal && callBacks.equal(a, b)))
                return false;
        }
        return true;
    }
    // Equal arrays have equal lengths, so the length is a valid hash, though arrays of the same
    // length always collide.
    CFHashCode Hash() const override { return values.size(); }

    void Append(const void* value) {
        // Stores what retain returns, which may differ from the pointer passed in.
        values.push_back(callBacks.retain ? callBacks.retain(nullptr, value) : value);
    }

    const CFArrayCallBacks callBacks;
    const bool isMutable;
    const CFIndex capacity;
    std::vector<const void*> values;
};

CFTypeID CFArrayGetTypeID() {
    static const CFTypeID id = fv::cf::NewTypeID();
    return id;
}

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks) {
    if (numValues < 0 || (!values && numValues > 0))
        return nullptr;
    auto* array = new __CFArray(callBacks, false, 0);
    array->values.reserve(static_cast<size_t>(numValues));
    // Appends directly, because CFArrayAppendValue would refuse an immutable array.
    for (CFIndex i = 0; i < numValues; ++i)
        array->Append(values[i]);
    return array;
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex capacity,
                                       const CFArrayCallBacks* callBacks) {
    if (capacity < 0)
        return nullptr;
    return new __CFArray(callBacks, true, capacity);
}

CFIndex CFArrayGetCount(CFArrayRef array) {
    const __CFArray* a = fv::cf::As<__CFArray>(array);
    return a ? static_cast<CFIndex>(a->values.size()) : 0;
}

const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
    const __CFArray* a = fv::cf::As<__CFArray>(array);
    if (!a || index < 0 || static_cast<size_t>(index) >= a->values.size())
        return nullptr;
    // Returned without a retain: a caller that needs the value after its removal or the array's
    // end must retain it.
    return a->values[static_cast<size_t>(index)];
}

void CFArrayAppendValue(CFMutableArrayRef array, const void* value) {
    __CFArray* a = fv::cf::AsMutable<__CFArray>(array);
    if (!a || !a->isMutable)
        return;
    if (a->capacity > 0 && static_cast<CFIndex>(a->values.size()) >= a->capacity)
        return;
    a->Append(value);
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef array, CFIndex index) {
    __CFArray* a = fv::cf::AsMutable<__CFArray>(array);
    if (!a || !a->isMutable || index < 0 || static_cast<size_t>(index) >= a->values.size())
        return;
    // The value is saved before erase drops its slot and released last, so the array never holds a
    // pointer it has already given up.
    const void* v = a->values[static_cast<size_t>(index)];
    a->values.erase(a->values.begin() + index);
    if (a->callBacks.release)
        a->callBacks.release(nullptr, v);
}
