/*
 * Implements the shared reference counting, type numbers, equality and hashing. The public calls
 * handle null themselves and pass the rest to the object's methods.
 */
#include "cf/CFBase.h"

#include "cf/CFRuntime.h"

#include <cstdint>

namespace fv::cf {

CFHashCode Object::Hash() const {
    return static_cast<CFHashCode>(reinterpret_cast<uintptr_t>(this));
}

void Object::Retain() const {
    if (!immortal_)
        refs_.fetch_add(1, std::memory_order_relaxed);
}

void Object::Release() const {
    if (immortal_)
        return;
    // fetch_sub returns the count before the change, so 1 marks the last owner. The ordering lets
    // that thread see the other owners' writes before it deletes.
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// Refuses an object whose count has already reached 0, where Retain would revive one being
// deleted. The caller must keep the memory from being freed meanwhile, for example with a lock
// that the destructor needs.
bool Object::TryRetain() const {
    if (immortal_)
        return true;
    CFIndex n = refs_.load(std::memory_order_relaxed);
    while (n > 0) {
        if (refs_.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel))
            return true;
    }
    return false;
}

CFIndex Object::RetainCount() const {
    return immortal_ ? CFIndex(INT32_MAX) : refs_.load(std::memory_order_relaxed);
}

CFTypeID NewTypeID() {
    // Starts at 1, as 0 is the type of null.
    static std::atomic<CFTypeID> next{1};
    return next.fetch_add(1);
}

} // namespace fv::cf

using fv::cf::ToObject;

CFTypeRef CFRetain(CFTypeRef cf) {
    if (cf)
        ToObject(cf)->Retain();
    return cf;
}

void CFRelease(CFTypeRef cf) {
    if (cf)
        ToObject(cf)->Release();
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
    return cf ? ToObject(cf)->RetainCount() : 0;
}

CFTypeID CFGetTypeID(CFTypeRef cf) {
    return cf ? ToObject(cf)->TypeID() : 0;
}

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    const fv::cf::Object* x = ToObject(a);
    const fv::cf::Object* y = ToObject(b);
    // Types are compared first because an Equals may cast its argument to its own type.
    return x->TypeID() == y->TypeID() && x->Equals(*y);
}

CFHashCode CFHash(CFTypeRef cf) {
    return cf ? ToObject(cf)->Hash() : 0;
}
