// CoreFoundation base: the reference-counted object model shared by every CF type.
//
// Every CF object starts with a retain count of 1 (the Create and Copy rules hand it to the
// caller); CFRelease frees it when the count reaches 0. Objects made by CFSTR and the constant
// UUIDs and booleans live for the whole process and ignore retain and release.
#pragma once

#include "toolbox/MacTypes.h"

using CFTypeRef = const void*;
using CFTypeID = unsigned long;
using CFOptionFlags = unsigned long;
using CFHashCode = unsigned long;
using CFIndex = long;

struct CFRange {
    CFIndex location;
    CFIndex length;
};

inline CFRange CFRangeMake(CFIndex location, CFIndex length) {
    return CFRange{location, length};
}

constexpr CFIndex kCFNotFound = -1;

// Allocators are accepted for the shape of the calls; every object comes from the C++ heap.
using CFAllocatorRef = const struct __CFAllocator*;
inline const CFAllocatorRef kCFAllocatorDefault = nullptr;

using CFStringRef = const struct __CFString*;
using CFPropertyListRef = CFTypeRef;

enum CFComparisonResult : CFIndex {
    kCFCompareLessThan = -1,
    kCFCompareEqualTo = 0,
    kCFCompareGreaterThan = 1,
};

// Retain and release; CFRelease(nullptr) does nothing.
CFTypeRef CFRetain(CFTypeRef cf);
void CFRelease(CFTypeRef cf);
CFIndex CFGetRetainCount(CFTypeRef cf);

// The object's type; 0 for null.
CFTypeID CFGetTypeID(CFTypeRef cf);
// Equal when both are the same object, or objects of one type with equal contents.
Boolean CFEqual(CFTypeRef a, CFTypeRef b);
// Equal objects have equal hashes.
CFHashCode CFHash(CFTypeRef cf);
