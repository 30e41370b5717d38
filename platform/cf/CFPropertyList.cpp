/*
 * Turns the bytes of an XML or binary property list into CF objects in three stages: limit checks
 * on the raw bytes, a parse by libplist into a tree, and a recursive conversion of that tree. A
 * document refused by the checks never reaches the parser. A failure at any stage ends the call
 * with null and, when the caller asked for it, a text saying why. The libplist tree lives only
 * during the call, and the result holds copies of its contents.
 */
#include "cf/CFPropertyList.h"

#include "cf/CFArray.h"
#include "cf/CFDate.h"
#include "cf/CFDictionary.h"
#include "cf/CFNumber.h"
#include "cf/CFRuntime.h"
#include "cf/PropertyListLimits.h"

#include <cstdint>
#include <cstdlib>
#include <plist/plist.h>
#include <span>
#include <string>
#include <vector>

namespace {

// Deeper nesting than this is taken as a damaged document.
constexpr int kMaxDepth = 512;

// Owns a parsed libplist tree.
class PlistTree {
public:
    // A failed parse shows only as a null root(), which the caller has to test. The length is
    // narrowed to 32 bits here, so larger data must be refused beforehand.
    PlistTree(const UInt8* bytes, CFIndex length) {
        plist_from_memory(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(length),
                          &root_);
    }
    ~PlistTree() {
        if (root_)
            plist_free(root_);
    }
    // A copy would free the same tree a second time.
    PlistTree(const PlistTree&) = delete;
    PlistTree& operator=(const PlistTree&) = delete;
    plist_t root() const { return root_; }

private:
    plist_t root_ = nullptr;
};

// Walks the tree depth first. Each successful conversion returns a reference owned by the caller,
// so a container releases an item once it has stored it; a null from any item abandons all the
// containers around it.
class Converter {
public:
    explicit Converter(bool mutableContainers) : mutable_(mutableContainers) {}

    // The CF object for `node`, or null with error() set.
    CFTypeRef Convert(plist_t node, int depth) {
        // The root is at depth 0 and each container adds one, so a node at depth 512 is still
        // converted and one at 513 fails. This bounds the recursion.
        if (depth > kMaxDepth)
            return Fail("property list nested too deeply");
        switch (plist_get_node_type(node)) {
        case PLIST_DICT:
            return ConvertDict(node, depth);
        case PLIST_ARRAY:
            return ConvertArray(node, depth);
        case PLIST_STRING:
            return ConvertString(node);
        case PLIST_BOOLEAN: {
            uint8_t v = 0;
            plist_get_bool_val(node, &v);
            // The shared constant is retained so that the caller can release it like any other
            // result.
            return CFRetain(v ? kCFBooleanTrue : kCFBooleanFalse);
        }
        case PLIST_UINT: {
            // Integers arrive as 64-bit patterns; negative values keep their sign this way.
            uint64_t raw = 0;
            plist_get_uint_val(node, &raw);
            // For example, the pattern 0xFFFFFFFFFFFFFFFF becomes -1.
            int64_t v = static_cast<int64_t>(raw);
            return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &v);
        }
        case PLIST_REAL: {
            double v = 0;
            plist_get_real_val(node, &v);
            return CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat64Type, &v);
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            // The pointer leads into the libplist tree and is not freed here; CFDataCreate copies
            // the bytes.
            const char* bytes = plist_get_data_ptr(node, &length);
            return CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bytes),
                                static_cast<CFIndex>(length));
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // Both libplist and CFDate count seconds from the start of 2001, so no shift is
            // needed: 10 s and 500000 µs give 10.5.
            return CFDateCreate(kCFAllocatorDefault, sec + usec / 1e6);
        }
        // Kinds with no CF counterpart here, such as PLIST_UID, fail the whole document and are
        // not skipped.
        default:
            return Fail("property list holds a value of an unsupported kind");
        }
    }

    const std::string& error() const { return error_; }

private:
    // Keeps the first reason given, and returns null so that a caller can report and return in one
    // statement.
    CFTypeRef Fail(const char* why) {
        if (error_.empty())
            error_ = why;
        return nullptr;
    }

    CFTypeRef ConvertString(plist_t node) {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        // The explicit length keeps any NUL characters inside the text. A null pointer counts as
        // an empty string, not as an error.
        CFStringRef str =
            fv::cf::CreateStringUTF8(text ? std::string(text, static_cast<size_t>(length)) : "");
        return str ? str : Fail("property list holds text that is not UTF-8");
    }

    CFTypeRef ConvertArray(plist_t node, int depth) {
        CFMutableArrayRef array =
            CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
        uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i) {
            CFTypeRef item = Convert(plist_array_get_item(node, i), depth + 1);
            if (!item) {
                // Releasing the unfinished array also releases the items it has already retained.
                CFRelease(array);
                return nullptr;
            }
            CFArrayAppendValue(array, item);
            CFRelease(item);
        }
        if (mutable_)
            return array;
        // The values are borrowed from the mutable array, so it may be released only after the
        // immutable copy has retained them.
        std::vector<const void*> values(count);
        for (uint32_t i = 0; i < count; ++i)
            values[i] = CFArrayGetValueAtIndex(array, i);
        CFArrayRef result =
            CFArrayCreate(kCFAllocatorDefault, values.data(), count, &kCFTypeArrayCallBacks);
        CFRelease(array);
        return result;
    }

    CFTypeRef ConvertDict(plist_t node, int depth) {
        CFMutableDictionaryRef dict =
            CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks);
        plist_dict_iter iter = nullptr;
        // libplist allocates the iterator, which is why it is freed after the loop on both the
        // good and the failed path.
        plist_dict_new_iter(node, &iter);
        bool ok = true;
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            // A null value marks the end of the dictionary.
            if (!value) {
                std::free(key);
                break;
            }
            CFStringRef cfKey = key ? fv::cf::CreateStringUTF8(key) : nullptr;
            // The key text was allocated for this call and has already been copied into cfKey, so
            // it is freed before any exit from the loop.
            std::free(key);
            CFTypeRef cfValue = cfKey ? Convert(value, depth + 1) : nullptr;
            if (!cfKey || !cfValue) {
                if (!cfKey)
                    Fail("property list holds a key that is not UTF-8");
                CFRelease(cfKey);
                ok = false;
                break;
            }
            // Setting replaces an existing entry, so of two equal keys the later one would win.
            CFDictionarySetValue(dict, cfKey, cfValue);
            CFRelease(cfKey);
            CFRelease(cfValue);
        }
        std::free(iter);
        if (!ok) {
            CFRelease(dict);
            return nullptr;
        }
        if (mutable_)
            return dict;
        // As with arrays, the keys and values are borrowed, and the mutable dictionary must
        // outlive the making of the copy.
        CFIndex count = CFDictionaryGetCount(dict);
        std::vector<const void*> keys(static_cast<size_t>(count)),
            values(static_cast<size_t>(count));
        CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
        CFDictionaryRef result =
            CFDictionaryCreate(kCFAllocatorDefault, keys.data(), values.data(), count,
                               &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
        CFRelease(dict);
        return result;
    }

    const bool mutable_;
    std::string error_;
};

} // namespace

CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef, CFDataRef xmlData,
                                                  CFOptionFlags mutabilityOption,
                                                  CFStringRef* errorString) {
    // Cleared at the start so that the caller finds null here after a success.
    if (errorString)
        *errorString = nullptr;
    const auto fail = [&](const std::string& why) -> CFPropertyListRef {
        if (errorString)
            *errorString = fv::cf::CreateStringUTF8(why);
        return nullptr;
    };
    CFIndex length = CFDataGetLength(xmlData);
    if (length <= 0)
        return fail("property list data is empty");
    // PlistTree passes a 32-bit length to the parser; 4294967295 bytes is the most that fits.
    if (static_cast<uint64_t>(length) > UINT32_MAX)
        return fail("property list data is too large");
    const std::span<const uint8_t> bytes(CFDataGetBytePtr(xmlData), static_cast<size_t>(length));
    std::string why;
    const fv::cf::PropertyListLimits limits;
    // The bytes themselves decide which check applies, whatever format the caller expects.
    const bool bounded = fv::cf::IsBinaryPropertyList(bytes)
                             ? fv::cf::CheckBinaryPropertyList(bytes, limits, why)
                             : fv::cf::CheckXmlPropertyList(bytes, limits, why);
    if (!bounded)
        return fail(why);
    PlistTree tree(CFDataGetBytePtr(xmlData), length);
    if (!tree.root())
        return fail("property list data cannot be parsed");
    Converter converter(mutabilityOption != kCFPropertyListImmutable);
    CFTypeRef result = converter.Convert(tree.root(), 0);
    return result ? result : fail(converter.error());
}
