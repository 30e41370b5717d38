/*
 * Keeps one process-wide table of plug-in factories, the types they make and their instance
 * counts, and creates instances by calling a factory's function. Entries come from a bundle's
 * Info.plist when CFPlugInCreate opens it, or from functions the program registers itself. To
 * create an instance, the factory's record is copied out under the registry's lock, then its
 * function is found and called with the lock released. UUIDs become 16-byte keys on the way in and
 * new CFUUID objects on the way out, so identifiers are matched by value and not by reference.
 */
#include "cf/CFPlugIn.h"

#include "cf/CFDictionary.h"
#include "cf/CFString.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

const CFStringRef kCFPlugInFactoriesKey = CFSTR("CFPlugInFactories");
const CFStringRef kCFPlugInTypesKey = CFSTR("CFPlugInTypes");

namespace {

using Key = std::array<UInt8, 16>;

// Two CFUUID objects with the same bytes give the same key, and std::array brings the ordering
// that std::map needs.
Key KeyOf(CFUUIDRef uuid) {
    CFUUIDBytes bytes = CFUUIDGetUUIDBytes(uuid);
    Key key;
    std::memcpy(key.data(), &bytes, key.size());
    return key;
}

// The caller owns the returned reference and has to release it.
CFUUIDRef CreateUUID(const Key& key) {
    CFUUIDBytes bytes;
    std::memcpy(&bytes, key.data(), key.size());
    return CFUUIDCreateFromUUIDBytes(kCFAllocatorDefault, bytes);
}

// The identifier written in a string, or false when the value is not one.
bool KeyOfString(CFTypeRef value, Key& key) {
    // An Info.plist value can be of another kind, so its type is checked before the cast.
    if (CFGetTypeID(value) != CFStringGetTypeID())
        return false;
    CFUUIDRef uuid = CFUUIDCreateFromString(kCFAllocatorDefault, CFStringRef(value));
    if (!uuid)
        return false;
    key = KeyOf(uuid);
    CFRelease(uuid);
    return true;
}

// An empty result stands for a non-string, a failed conversion or an empty string alike;
// RegisterBundle drops the entry in each case.
std::string TextOf(CFTypeRef value) {
    if (CFGetTypeID(value) != CFStringGetTypeID())
        return {};
    CFStringRef str = CFStringRef(value);
    // The maximum size leaves out the terminator, hence the + 1: a string of 5 UTF-16 units may
    // need 15 bytes, so the buffer gets 16.
    std::vector<char> buffer(
        size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(str), kCFStringEncodingUTF8)) +
        1);
    if (!CFStringGetCString(str, buffer.data(), CFIndex(buffer.size()), kCFStringEncodingUTF8))
        return {};
    return buffer.data();
}

// The entries of a dictionary, for iteration.
std::vector<std::pair<CFTypeRef, CFTypeRef>> EntriesOf(CFTypeRef value) {
    // The pairs hold borrowed pointers that are not retained, so they can be used only while the
    // dictionary is alive. A value that is not a dictionary gives an empty list.
    std::vector<std::pair<CFTypeRef, CFTypeRef>> entries;
    if (CFGetTypeID(value) != CFDictionaryGetTypeID())
        return entries;
    CFDictionaryRef dict = CFDictionaryRef(value);
    CFIndex count = CFDictionaryGetCount(dict);
    std::vector<const void*> keys(static_cast<size_t>(count));
    std::vector<const void*> values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
    for (CFIndex i = 0; i < count; ++i)
        entries.emplace_back(keys[size_t(i)], values[size_t(i)]);
    return entries;
}

// Describes a factory in one of two forms: a bundle with a function name still to be looked up, or
// a function pointer with a null bundle. CFPlugInInstanceCreate tells them apart by whether
// function is null.
struct Factory {
    CFBundleRef bundle = nullptr; // retained by the registry; null for a program's function
    std::string functionName;
    CFPlugInFactoryFunction function = nullptr;
    CFIndex instances = 0;
};

// Each public method except Instance takes lock_ itself, and the mutex is not recursive, so these
// methods must not call one another. AddType takes no lock and relies on its caller holding it.
class Registry {
public:
    static Registry& Instance() {
        static Registry* registry = new Registry; // factories live as long as the process
        return *registry;
    }

    // Registers the factories and types of the bundle's Info.plist, once per bundle.
    void RegisterBundle(CFBundleRef bundle) {
        std::lock_guard<std::mutex> hold(lock_);
        // The set compares bundle pointers, so opening the same bundle object again adds nothing.
        if (!bundles_.insert(bundle).second)
            return;
        // This reference is never given back. It keeps the pointers in bundles_ and in the factory
        // records valid, and prevents a later bundle from getting the same address and passing for
        // one already registered.
        CFRetain(bundle);
        for (auto [key, value] :
             EntriesOf(CFBundleGetValueForInfoDictionaryKey(bundle, kCFPlugInFactoriesKey))) {
            Key factory;
            std::string name = TextOf(value);
            // The first registration of a UUID wins, whether it came from another bundle or from a
            // program's function. KeyOfString has to run before the lookup because it fills in the
            // key.
            if (!KeyOfString(key, factory) || name.empty() || factories_.count(factory))
                continue;
            factories_[factory] = Factory{bundle, name, nullptr, 0};
        }
        for (auto [key, value] :
             EntriesOf(CFBundleGetValueForInfoDictionaryKey(bundle, kCFPlugInTypesKey))) {
            Key type;
            if (!KeyOfString(key, type) || CFGetTypeID(value) != CFArrayGetTypeID())
                continue;
            CFArrayRef list = CFArrayRef(value);
            for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
                Key factory;
                // The factory need not be known yet, since it may be registered later by another
                // bundle. FactoriesFor and FactoryMaking pass over ids that have no record.
                if (KeyOfString(CFArrayGetValueAtIndex(list, i), factory))
                    AddType(factory, type);
            }
        }
    }

    bool RegisterFunction(const Key& factory, CFPlugInFactoryFunction function) {
        std::lock_guard<std::mutex> hold(lock_);
        if (!function || factories_.count(factory))
            return false;
        factories_[factory] = Factory{nullptr, {}, function, 0};
        return true;
    }

    bool RegisterType(const Key& factory, const Key& type) {
        std::lock_guard<std::mutex> hold(lock_);
        // Unlike the Info.plist path, this one refuses an unknown factory, so the function has to
        // be registered before its types.
        if (!factories_.count(factory))
            return false;
        AddType(factory, type);
        return true;
    }

    // The factories making `type`, in registration order; only those of `bundle` when given.
    std::vector<Key> FactoriesFor(const Key& type, CFBundleRef bundle) {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<Key> found;
        auto it = types_.find(type);
        if (it == types_.end())
            return found;
        for (const Key& factory : it->second) {
            auto f = factories_.find(factory);
            // A program's function has a null bundle, so it is left out whenever a bundle is
            // given.
            if (f != factories_.end() && (!bundle || f->second.bundle == bundle))
                found.push_back(factory);
        }
        return found;
    }

    // A copy of the factory when it makes `type`.
    bool FactoryMaking(const Key& factory, const Key& type, Factory& out) {
        std::lock_guard<std::mutex> hold(lock_);
        auto f = factories_.find(factory);
        auto t = types_.find(type);
        if (f == factories_.end() || t == types_.end())
            return false;
        if (std::find(t->second.begin(), t->second.end(), factory) == t->second.end())
            return false;
        // Copying under the lock lets the caller go on using the record after the lock is
        // released; its instance count is only a snapshot.
        out = f->second;
        return true;
    }

    void CountInstance(const Key& factory, int delta) {
        std::lock_guard<std::mutex> hold(lock_);
        auto f = factories_.find(factory);
        if (f == factories_.end())
            return;
        // At a count of 0, a delta of -1 gives max(0, -1) = 0, so a surplus removal is forgotten
        // and not set against the next add.
        f->second.instances = std::max<CFIndex>(0, f->second.instances + delta);
    }

    CFIndex Instances(const Key& factory) {
        std::lock_guard<std::mutex> hold(lock_);
        auto f = factories_.find(factory);
        return f == factories_.end() ? 0 : f->second.instances;
    }

private:
    void AddType(const Key& factory, const Key& type) {
        // Indexing creates an empty list on the first use of a type. The search keeps a factory
        // from being listed twice, and appending preserves registration order.
        std::vector<Key>& list = types_[type];
        if (std::find(list.begin(), list.end(), factory) == list.end())
            list.push_back(factory);
    }

    std::mutex lock_;
    std::set<CFBundleRef> bundles_;
    std::map<Key, Factory> factories_;
    std::map<Key, std::vector<Key>> types_;
};

CFArrayRef CreateUUIDArray(const std::vector<Key>& keys) {
    CFMutableArrayRef array = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    for (const Key& key : keys) {
        CFUUIDRef uuid = CreateUUID(key);
        // The array's callbacks retain the UUID, so the local reference can be dropped right
        // after.
        CFArrayAppendValue(array, uuid);
        CFRelease(uuid);
    }
    return array;
}

} // namespace

// A plug-in is the bundle object itself, which is why both share one type id and CFPlugInGetBundle
// returns its argument without a new reference.
CFTypeID CFPlugInGetTypeID() {
    return CFBundleGetTypeID();
}

CFPlugInRef CFPlugInCreate(CFAllocatorRef alloc, CFURLRef plugInURL) {
    CFBundleRef bundle = CFBundleCreate(alloc, plugInURL);
    if (bundle)
        Registry::Instance().RegisterBundle(bundle);
    return bundle;
}

CFBundleRef CFPlugInGetBundle(CFPlugInRef plugIn) {
    return plugIn;
}

CFArrayRef CFPlugInFindFactoriesForPlugInType(CFUUIDRef typeUUID) {
    if (!typeUUID)
        return CreateUUIDArray({});
    return CreateUUIDArray(Registry::Instance().FactoriesFor(KeyOf(typeUUID), nullptr));
}

CFArrayRef CFPlugInFindFactoriesForPlugInTypeInPlugIn(CFUUIDRef typeUUID, CFPlugInRef plugIn) {
    if (!typeUUID || !plugIn)
        return CreateUUIDArray({});
    return CreateUUIDArray(Registry::Instance().FactoriesFor(KeyOf(typeUUID), plugIn));
}

void* CFPlugInInstanceCreate(CFAllocatorRef alloc, CFUUIDRef factoryUUID, CFUUIDRef typeUUID) {
    if (!factoryUUID || !typeUUID)
        return nullptr;
    Factory factory;
    if (!Registry::Instance().FactoryMaking(KeyOf(factoryUUID), KeyOf(typeUUID), factory))
        return nullptr;
    // A program's function is used directly. A bundle's function is looked up by name for each
    // instance, because only the local copy of the record receives the pointer.
    CFPlugInFactoryFunction function = factory.function;
    if (!function) {
        CFStringRef name = CFStringCreateWithCString(
            kCFAllocatorDefault, factory.functionName.c_str(), kCFStringEncodingUTF8);
        function = reinterpret_cast<CFPlugInFactoryFunction>(
            CFBundleGetFunctionPointerForName(factory.bundle, name));
        CFRelease(name);
    }
    // The factory registers its instance itself, so it runs outside the registry's lock.
    return function ? function(alloc, typeUUID) : nullptr;
}

// The null test comes first because && then skips KeyOf, which needs a real UUID.
Boolean CFPlugInRegisterFactoryFunction(CFUUIDRef factoryUUID, CFPlugInFactoryFunction func) {
    return factoryUUID && Registry::Instance().RegisterFunction(KeyOf(factoryUUID), func);
}

Boolean CFPlugInRegisterPlugInType(CFUUIDRef factoryUUID, CFUUIDRef typeUUID) {
    return factoryUUID && typeUUID &&
           Registry::Instance().RegisterType(KeyOf(factoryUUID), KeyOf(typeUUID));
}

// The count is bookkeeping only: reaching zero unloads nothing, and an unknown factory is ignored.
void CFPlugInAddInstanceForFactory(CFUUIDRef factoryID) {
    if (factoryID)
        Registry::Instance().CountInstance(KeyOf(factoryID), +1);
}

void CFPlugInRemoveInstanceForFactory(CFUUIDRef factoryID) {
    if (factoryID)
        Registry::Instance().CountInstance(KeyOf(factoryID), -1);
}

namespace fv::cf {

CFIndex PlugInInstanceCount(CFUUIDRef factoryID) {
    return factoryID ? Registry::Instance().Instances(KeyOf(factoryID)) : 0;
}

} // namespace fv::cf
