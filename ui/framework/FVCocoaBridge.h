// The bridge to a Cocoa host. In a Cocoa application each visible window of the data source
// would get a Cocoa window wrapper, and worker threads would hold autorelease pools. There is
// no Objective-C runtime on this system, so no host is a Cocoa application: IsCocoaClient
// answers false, and every other call does nothing and answers false or null. The calls stay
// so that their callers read the same on every system.
#pragma once

#include "cf/CFBundle.h"
#include "cf/CFString.h"
#include "toolbox/MacWindows.h"

// The status of loading a system framework by name: -4960 (no such framework here), with the
// bundle output set to null.
OSStatus LoadMachOFramework(CFStringRef frameworkName, CFBundleRef* bundle);
// Whether the host is a Cocoa application; found out once and kept.
bool IsCocoaClient();
// The wrapper of a window (null: none).
void* GetRelationalCacoaWindow(WindowRef window);
void RegisterCocoaWindow(WindowRef window);
void UnregisterCocoaWindow(WindowRef window);
void MakeKeyWindow(WindowRef window);
void MakeMainWindow(WindowRef window);
bool IsKeyWindow(WindowRef window);
// A worker thread's pool (null outside a Cocoa host); ReleasePool ignores null.
void* AutoreleasePool();
void ReleasePool(void* pool);
