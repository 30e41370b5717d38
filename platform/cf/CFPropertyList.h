// Property lists: XML and binary documents read into CF dictionaries, arrays, strings,
// numbers, booleans, data and dates.
#pragma once

#include "cf/CFData.h"

using CFPropertyListMutabilityOptions = CFOptionFlags;
enum : CFPropertyListMutabilityOptions {
    kCFPropertyListImmutable = 0,
    kCFPropertyListMutableContainers = 1,
    kCFPropertyListMutableContainersAndLeaves = 2,
};

// Parses an XML (or binary) property list. Null for a damaged document, with a description of
// the fault in *errorString when it is given (the caller releases it). Leaves are immutable
// whatever the option; the containers are mutable with either mutable option.
CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef alloc, CFDataRef xmlData,
                                                  CFOptionFlags mutabilityOption,
                                                  CFStringRef* errorString);
