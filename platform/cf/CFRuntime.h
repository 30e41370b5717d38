// The object model behind CFTypeRef, for the CF modules of this folder.
//
// A CF reference points at an `fv::cf::Object`. Each CF type is a class derived from Object
// as its only base (so the reference and the Object share one address) and takes its type id
// once from NewTypeID. Types may override Equals and Hash; the default is identity.
#pragma once

#include "cf/CFBase.h"
#include "cf/CFData.h"
#include "cf/CFString.h"

#include <atomic>
#include <string>
#include <vector>

namespace fv::cf {

class Object {
public:
    explicit Object(CFTypeID type) : type_(type) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    CFTypeID TypeID() const { return type_; }
    // Called only with another object of the same type.
    virtual bool Equals(const Object& other) const { return this == &other; }
    virtual CFHashCode Hash() const;

    void Retain() const;
    // Drops one reference and deletes the object at the last one.
    void Release() const;
    // Takes one reference unless the object is already on its way out (count 0).
    bool TryRetain() const;
    CFIndex RetainCount() const;
    // Makes the object live for the whole process: retain and release stop counting.
    void MakeImmortal() { immortal_ = true; }

private:
    const CFTypeID type_;
    bool immortal_ = false;
    mutable std::atomic<CFIndex> refs_{1};
};

// Gives a new type id to a CF type; called once per type.
CFTypeID NewTypeID();

inline const Object* ToObject(CFTypeRef cf) {
    return static_cast<const Object*>(cf);
}

// The object behind `cf` as type T, or null when `cf` is null or of another type.
template <class T>
const T* As(CFTypeRef cf) {
    return cf ? dynamic_cast<const T*>(ToObject(cf)) : nullptr;
}

template <class T>
T* AsMutable(CFTypeRef cf) {
    return const_cast<T*>(As<T>(cf));
}

// UTF-8 text of a CF string (empty for null or a non-string).
const std::string& StringUTF8(CFStringRef str);
// A new CF string from UTF-8 text, or null when the text is not valid UTF-8.
CFStringRef CreateStringUTF8(std::string utf8);
// A new CF data object that takes over `bytes`.
CFDataRef CreateData(std::vector<UInt8> bytes);

} // namespace fv::cf
