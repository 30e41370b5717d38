/*
 * Wraps one fixed time value in an object that compares and hashes by that value, so separately
 * created dates for the same instant are equal.
 */
#include "cf/CFDate.h"

#include "cf/CFRuntime.h"

#include <functional>

struct __CFDate final : fv::cf::Object {
    explicit __CFDate(CFAbsoluteTime t) : Object(CFDateGetTypeID()), at(t) {}

    bool Equals(const Object& other) const override {
        return at == static_cast<const __CFDate&>(other).at;
    }
    CFHashCode Hash() const override { return std::hash<double>{}(at); }

    const CFAbsoluteTime at;
};

CFTypeID CFDateGetTypeID() {
    static const CFTypeID id = fv::cf::NewTypeID();
    return id;
}

CFDateRef CFDateCreate(CFAllocatorRef, CFAbsoluteTime at) {
    return new __CFDate(at);
}

CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef date) {
    const __CFDate* d = fv::cf::As<__CFDate>(date);
    // 0 is also a valid time, so it does not by itself signal failure.
    return d ? d->at : 0;
}
