// CFDate: a point in time, in seconds since 1 January 2001 00:00 UTC.
#pragma once

#include "cf/CFBase.h"

using CFTimeInterval = double;
using CFAbsoluteTime = CFTimeInterval;
using CFDateRef = const struct __CFDate*;

CFTypeID CFDateGetTypeID();
CFDateRef CFDateCreate(CFAllocatorRef alloc, CFAbsoluteTime at);
CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef date);
