// Property lists (XML and binary) as bundles and preference files hold them.
#include "cf/CFPropertyList.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

// Wraps the input in one CFData and parses it twice, as immutable and with mutable containers,
// releasing what each parse returns.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFDataRef bytes = CFDataCreate(kCFAllocatorDefault, data, CFIndex(size));
    if (!bytes)
        return 0;
    for (CFOptionFlags option : {kCFPropertyListImmutable, kCFPropertyListMutableContainers}) {
        CFStringRef error = nullptr;
        CFPropertyListRef plist =
            CFPropertyListCreateFromXMLData(kCFAllocatorDefault, bytes, option, &error);
        if (plist)
            CFRelease(plist);
        if (error)
            CFRelease(error);
        // A refusal must bring an error string. Only the pointers are tested, so the releases
        // above do no harm.
        if (!plist && !error)
            __builtin_trap();
    }
    CFRelease(bytes);
    return 0;
}
