// CFBundle: a folder with Contents/Info.plist, its executable in Contents/Linux and its
// resources in Contents/Resources.
//
// Bundles are shared: CFBundleCreate answers the bundle already made for the same folder,
// retained. A bundle found by CFBundleGetBundleWithIdentifier or CFBundleGetMainBundle stays
// known for the life of the process (the Get rule: the caller does not release it). Lookups
// by identifier search the known bundles first, then the bundles whose executables are loaded
// in the process (a loaded object at "<bundle>/Contents/Linux/<file>").
#pragma once

#include "cf/CFBase.h"
#include "cf/CFDictionary.h"
#include "cf/CFURL.h"

using CFBundleRef = struct __CFBundle*;
// The reference number of a resource file (-1 when none is open).
using CFBundleRefNum = SInt16;

extern const CFStringRef kCFBundleIdentifierKey;
extern const CFStringRef kCFBundleExecutableKey;
extern const CFStringRef kCFBundleNameKey;
extern const CFStringRef kCFBundleVersionKey;
extern const CFStringRef kCFBundleInfoDictionaryVersionKey;

CFTypeID CFBundleGetTypeID();
// Null when the URL names no folder.
CFBundleRef CFBundleCreate(CFAllocatorRef alloc, CFURLRef bundleURL);
// The bundle of the process's program: "<bundle>/Contents/Linux/<program>", or else the
// program's folder (with an empty information dictionary).
CFBundleRef CFBundleGetMainBundle();
CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID);

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);
// Never null for a bundle: empty when Info.plist is missing or damaged.
CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle);
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
// The file "<resources>[/subDirName]/resourceName[.resourceType]" when it exists, else null.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName,
                                 CFStringRef resourceType, CFStringRef subDirName);
// Contents/Linux/ and the file named by CFBundleExecutable (or, without that key, the bundle's
// name as given, as "lib<name>.so" or "<name>.so"); null when there is no such file.
CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle);

Boolean CFBundleLoadExecutable(CFBundleRef bundle);
Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle);
void CFBundleUnloadExecutable(CFBundleRef bundle);
// Load the executable first when needed; null when the name is not exported.
void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName);
void* CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef symbolName);

// Opens Contents/Resources/<name>.rsrc as a data-fork resource file, where <name> is the
// executable's file name without "lib" and ".so" (or the bundle's name); it becomes the
// current resource file. -1 when there is no such file or it cannot be opened.
CFBundleRefNum CFBundleOpenBundleResourceMap(CFBundleRef bundle);
void CFBundleCloseBundleResourceMap(CFBundleRef bundle, CFBundleRefNum refNum);
