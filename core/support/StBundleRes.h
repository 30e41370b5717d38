// The framework's bundle resources and bundle information.
//
// The framework's string lists, layouts and icons live in its bundle's resource map, not in
// the host's resource chain. StBundleRes opens that map once and publishes it class-wide;
// StCurResAndSetFVResFile makes it the current resource file for a scope, so that look-ups
// by id find the framework's resources first. The readers below give the bundle's path, the
// values of its "FVMP.plist" resource, and code fragments from the local frameworks folder.
#pragma once

#include "cf/CFBundle.h"
#include "cf/CFString.h"
#include "toolbox/CodeFragments.h"
#include "toolbox/MacTypes.h"

#include <memory>

class StCurResFile;

// The framework's bundle identifier, as its Info.plist states it.
CFStringRef FVFrameworkBundleID();

class StBundleRes {
public:
    // Looks the bundle up by identifier and opens its resource map. When the map opened, it
    // becomes the class-wide map.
    explicit StBundleRes(CFStringRef bundleID);
    // Closes the map it opened; gives up the class-wide map when that is still its own.
    ~StBundleRes();
    StBundleRes(const StBundleRes&) = delete;
    StBundleRes& operator=(const StBundleRes&) = delete;

    // The class-wide map's reference number (-1 when none); its bundle goes to *bundle when
    // the pointer is not null.
    static short GetBundleRes(CFBundleRef* bundle);

private:
    CFBundleRef mBundleRef = nullptr;
    short mResRefNum = -1;

    static CFBundleRef sBundleRef;
    static short sResRefNum;
};

// Makes the class-wide bundle map the current resource file for its lifetime (with no map,
// only remembers the current file), and restores the previous current file at its end.
class StCurResAndSetFVResFile {
public:
    StCurResAndSetFVResFile();
    ~StCurResAndSetFVResFile();
    StCurResAndSetFVResFile(const StCurResAndSetFVResFile&) = delete;
    StCurResAndSetFVResFile& operator=(const StCurResAndSetFVResFile&) = delete;

private:
    std::unique_ptr<StCurResFile> mCurResFile;
};

// The framework bundle's POSIX path as a C string in the application's text encoding, in at
// most `size` bytes. False when there is no bundle or the path cannot be converted or does
// not fit.
bool GetBundlePath(char* path, long size);

// The string value of `key` in the "FVMP.plist" resource of `bundle` (null: the framework
// bundle), as a Pascal string of at most `size` bytes (length byte included) in the
// application's text encoding; an empty string when anything is missing or does not fit.
void GetInfoPString(CFStringRef key, unsigned char* value, long size, CFBundleRef bundle);
// The same value as a C string of at most `size` bytes.
void GetInfoCString(CFStringRef key, char* value, long size, CFBundleRef bundle);
// The 32-bit signed number value of `key` in the same property list; 0 when anything is
// missing or the value is no 32-bit integer.
void GetInfoNum(CFStringRef key, long* value, CFBundleRef bundle);

// Loads the code fragment `name` from the folder that the alias "CFMLib" leads to, inside
// the folder named like the framework bundle in the local frameworks folder. The result of a
// failed look-up, fnfErr when "CFMLib" is no alias or leads to no folder, else the loader's
// result. Throws the class library's exception when the frameworks folder cannot be found.
OSErr kGetSharedLibrary(const unsigned char* name, unsigned long architecture,
                        unsigned long loadFlags, CFragConnectionID* connection, Ptr* mainAddress,
                        unsigned char* errorName);
