/*
 * Maps keys to values through a hash table whose hashing, comparison and ownership come from the
 * callback tables given at creation. Set makes the retain calls and ReleaseEntry the matching
 * releases, while the map itself holds raw pointers. Creation fills even an immutable dictionary
 * through Set; the public setters check isMutable first. CFDictionaryGetValue and
 * CFDictionaryContainsKey both go through CFDictionaryGetValueIfPresent, which hands out the
 * stored pointer without a retain.
 */
#include "cf/CFDictionary.h"

#include "cf/CFRuntime.h"

#include <cstdint>
#include <unordered_map>

namespace {

const void* RetainType(CFAllocatorRef, const void* value) {
    return CFRetain(value);
}
void ReleaseType(CFAllocatorRef, const void* value) {
    CFRelease(value);
}

struct KeyHash {
    // Points at the owning dictionary's keyCallBacks, so the dictionary must stay at the address
    // where it was built.
    const CFDictionaryKeyCallBacks* callBacks;
    size_t operator()(const void* key) const {
        return callBacks->hash ? callBacks->hash(key) : std::hash<const void*>{}(key);
    }
};

struct KeyEqual {
    const CFDictionaryKeyCallBacks* callBacks;
    bool operator()(const void* a, const void* b) const {
        // Identical pointers match without a callback; when there is no equal callback, the
        // address test is the whole comparison.
        return a == b || (callBacks->equal && callBacks->equal(a, b));
    }
};

} // namespace

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0,       RetainType, ReleaseType,
                                                                nullptr, CFEqual,    CFHash};
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = kCFTypeDictionaryKeyCallBacks;
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, RetainType, ReleaseType,
                                                                    nullptr, CFEqual};

struct __CFDictionary final : fv::cf::Object {
    // The tables are copied, so the caller's need not outlive the call. A null table becomes a
    // zeroed one, whose null callbacks leave keys or values as plain pointers.
    __CFDictionary(const CFDictionaryKeyCallBacks* kcb, const CFDictionaryValueCallBacks* vcb,
                   bool mutableDict, CFIndex limit)
        : Object(CFDictionaryGetTypeID()), keyCallBacks(kcb ? *kcb : CFDictionaryKeyCallBacks{}),
          valueCallBacks(vcb ? *vcb : CFDictionaryValueCallBacks{}), isMutable(mutableDict),
          capacity(limit), entries(0, KeyHash{&keyCallBacks}, KeyEqual{&keyCallBacks}) {}
    ~__CFDictionary() override {
        for (const auto& [key, value] : entries)
            ReleaseEntry(key, value);
    }

    bool Equals(const Object& other) const override {
        const auto& o = static_cast<const __CFDictionary&>(other);
        if (entries.size() != o.entries.size())
            return false;
        // The counts are equal here, so looking in one direction is enough. The other dictionary's
        // key callbacks do the lookup and this one's value callbacks compare the values.
        for (const auto& [key, value] : entries) {
            auto found = o.entries.find(key);
            if (found == o.entries.end())
                return false;
            const void* w = found->second;
            if (value != w && !(valueCallBacks.equal && valueCallBacks.equal(value, w)))
                return false;
        }
        return true;
    }
    // Equal dictionaries have equal counts, so their hashes agree whatever the map order; unequal
    // ones of the same size collide and are left to Equals.
    CFHashCode Hash() const override { return entries.size(); }

    void Set(const void* key, const void* value) {
        // The new value is retained before the old one is released, so setting a key to the value
        // it already has cannot free that value in between.
        if (valueCallBacks.retain)
            value = valueCallBacks.retain(nullptr, value);
        auto found = entries.find(key);
        // An existing entry keeps its original key object; the key passed in is neither stored nor
        // retained.
        if (found != entries.end()) {
            const void* old = found->second;
            found->second = value;
            if (valueCallBacks.release)
                valueCallBacks.release(nullptr, old);
            return;
        }
        if (keyCallBacks.retain)
            key = keyCallBacks.retain(nullptr, key);
        entries.emplace(key, value);
    }

    void ReleaseEntry(const void* key, const void* value) {
        if (keyCallBacks.release)
            keyCallBacks.release(nullptr, key);
        if (valueCallBacks.release)
            valueCallBacks.release(nullptr, value);
    }

    // Must be declared before entries: members are built in this order, and the map's functors
    // point here.
    const CFDictionaryKeyCallBacks keyCallBacks;
    const CFDictionaryValueCallBacks valueCallBacks;
    const bool isMutable;
    const CFIndex capacity;
    std::unordered_map<const void*, const void*, KeyHash, KeyEqual> entries;
};

CFTypeID CFDictionaryGetTypeID() {
    static const CFTypeID id = fv::cf::NewTypeID();
    return id;
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values,
                                   CFIndex numValues, const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
    if (numValues < 0 || (numValues > 0 && (!keys || !values)))
        return nullptr;
    auto* dict = new __CFDictionary(keyCallBacks, valueCallBacks, false, 0);
    for (CFIndex i = 0; i < numValues; ++i)
        dict->Set(keys[i], values[i]);
    return dict;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
    if (capacity < 0)
        return nullptr;
    return new __CFDictionary(keyCallBacks, valueCallBacks, true, capacity);
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dict) {
    const __CFDictionary* d = fv::cf::As<__CFDictionary>(dict);
    return d ? static_cast<CFIndex>(d->entries.size()) : 0;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dict, const void* key, const void** value) {
    const __CFDictionary* d = fv::cf::As<__CFDictionary>(dict);
    if (!d)
        return false;
    auto found = d->entries.find(key);
    if (found == d->entries.end())
        return false;
    if (value)
        *value = found->second;
    return true;
}

const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key) {
    const void* value = nullptr;
    // A stored null and an absent key look the same here; CFDictionaryGetValueIfPresent tells them
    // apart.
    CFDictionaryGetValueIfPresent(dict, key, &value);
    return value;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef dict, const void* key) {
    return CFDictionaryGetValueIfPresent(dict, key, nullptr);
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void** keys, const void** values) {
    const __CFDictionary* d = fv::cf::As<__CFDictionary>(dict);
    if (!d)
        return;
    size_t i = 0;
    // The order is the hash map's own, but keys[i] and values[i] belong to the same entry.
    for (const auto& [key, value] : d->entries) {
        if (keys)
            keys[i] = key;
        if (values)
            values[i] = value;
        ++i;
    }
}

void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value) {
    __CFDictionary* d = fv::cf::AsMutable<__CFDictionary>(dict);
    if (!d || !d->isMutable)
        return;
    // A full dictionary still takes a new value for a key it holds: with capacity 2 and two
    // entries, a third key is refused but either present key can be set.
    if (d->capacity > 0 && static_cast<CFIndex>(d->entries.size()) >= d->capacity &&
        d->entries.find(key) == d->entries.end())
        return;
    d->Set(key, value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef dict, const void* key) {
    __CFDictionary* d = fv::cf::AsMutable<__CFDictionary>(dict);
    if (!d || !d->isMutable)
        return;
    auto found = d->entries.find(key);
    if (found == d->entries.end())
        return;
    // Copied out because erase destroys the entry. The releases come last, when the map no longer
    // refers to objects the callbacks may free.
    const void* k = found->first;
    const void* v = found->second;
    d->entries.erase(found);
    d->ReleaseEntry(k, v);
}
