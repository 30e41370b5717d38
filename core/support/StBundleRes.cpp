/*
 * Opens a bundle's resource map, shares it through two static members, and reads settings, the
 * path and code fragments with the help of that bundle. A StBundleRes must have opened its map
 * before the other functions can find the shared bundle, and must outlive their use of it. The
 * GetInfo functions load the property list anew at each call through FVMPInfo, which holds it
 * until the value has been copied out. kGetSharedLibrary takes only the folder name from the
 * bundle and reaches the library through the local frameworks folder.
 */
#include "core/support/StBundleRes.h"

#include "cf/CFNumber.h"
#include "cf/CFPropertyList.h"
#include "cf/CFURLAccess.h"
#include "classlib/LException.h"
#include "classlib/StCurResFile.h"
#include "toolbox/Files.h"
#include "toolbox/Folders.h"
#include "toolbox/MacErrors.h"
#include "toolbox/TextEncoding.h"

#include <cstring>
#include <string>

// Set and cleared together with sResRefNum, so the two describe the same open map. The pointer is
// borrowed and is not released here.
CFBundleRef StBundleRes::sBundleRef = nullptr;
short StBundleRes::sResRefNum = -1;

namespace {

// The top-level dictionary of a bundle's "FVMP.plist" resource, released at the end of the
// scope; null when the bundle, the resource or a readable dictionary is missing.
class FVMPInfo {
public:
    explicit FVMPInfo(CFBundleRef bundle) {
        // A null argument is replaced by the shared bundle, which is itself null while no map is
        // published.
        if (!bundle)
            StBundleRes::GetBundleRes(&bundle);
        if (!bundle)
            return;
        CFURLRef url = CFBundleCopyResourceURL(bundle, CFSTR("FVMP.plist"), nullptr, nullptr);
        CFDataRef data = nullptr;
        if (url && CFURLCreateDataAndPropertiesFromResource(kCFAllocatorDefault, url, &data,
                                                            nullptr, nullptr, nullptr))
            plist_ = CFPropertyListCreateFromXMLData(kCFAllocatorDefault, data,
                                                     kCFPropertyListImmutable, nullptr);
        CFRelease(data);
        CFRelease(url);
    }
    ~FVMPInfo() { CFRelease(plist_); }
    // A copy would release the same property list a second time.
    FVMPInfo(const FVMPInfo&) = delete;
    FVMPInfo& operator=(const FVMPInfo&) = delete;

    // The value of `key` when it is of the given type, else null.
    CFTypeRef Value(CFStringRef key, CFTypeID type) const {
        if (CFGetTypeID(plist_) != CFDictionaryGetTypeID())
            return nullptr;
        // The dictionary keeps ownership of the value, so the result is valid only while this
        // object lives. Callers copy it out before their FVMPInfo goes out of scope.
        CFTypeRef value = CFDictionaryGetValue(static_cast<CFDictionaryRef>(plist_), key);
        return CFGetTypeID(value) == type ? value : nullptr;
    }

private:
    CFPropertyListRef plist_ = nullptr;
};

// A Pascal string of system-script bytes from UTF-8 text; false when it cannot be.
bool ToPString(const std::string& utf8, Str255 out) {
    return fv::text::Utf8ToPString(utf8, out, sizeof(Str255), smSystemScript);
}

// The directory id of the folder `spec` names.
OSErr FolderID(const FSSpec& spec, SInt32& dirID) {
    // Zeroing the block leaves the directory index 0, which makes the call look the item up by
    // name within the parent folder.
    CInfoPBRec pb{};
    Str255 name;
    fv::pstr::Copy(spec.name, name);
    pb.dirInfo.ioNamePtr = name;
    pb.dirInfo.ioVRefNum = spec.vRefNum;
    // The same field carries the parent's id in and, after the call, the folder's own id out.
    pb.dirInfo.ioDrDirID = spec.parID;
    OSErr err = PBGetCatInfoSync(&pb);
    if (err != noErr)
        return err;
    // The look-up succeeds for plain files too, and for those the field holds no folder id.
    if (!(pb.dirInfo.ioFlAttrib & kioFlAttribDirMask))
        return fnfErr;
    dirID = pb.dirInfo.ioDrDirID;
    return noErr;
}

} // namespace

CFStringRef FVFrameworkBundleID() {
    return CFSTR("com.orvik.twain.FVKT101");
}

// CFBundleGetBundleWithIdentifier hands out a reference the caller does not own, so the destructor
// closes the map but does not release the bundle.
StBundleRes::StBundleRes(CFStringRef bundleID)
    : mBundleRef(CFBundleGetBundleWithIdentifier(bundleID)) {
    if (!mBundleRef)
        return;
    mResRefNum = CFBundleOpenBundleResourceMap(mBundleRef);
    if (mResRefNum == -1)
        return;
    // Reached only with an open map, so a failed construction leaves an earlier object's map
    // published. A later success replaces it.
    sBundleRef = mBundleRef;
    sResRefNum = mResRefNum;
}

StBundleRes::~StBundleRes() {
    if (!mBundleRef || mResRefNum == -1)
        return;
    CFBundleCloseBundleResourceMap(mBundleRef, mResRefNum);
    // If A and then B opened maps, destroying A leaves B's published. Destroying B first clears
    // the shared pair and does not bring A's back.
    if (sBundleRef == mBundleRef && sResRefNum == mResRefNum) {
        sBundleRef = nullptr;
        sResRefNum = -1;
    }
}

short StBundleRes::GetBundleRes(CFBundleRef* bundle) {
    if (bundle)
        *bundle = sBundleRef;
    return sResRefNum;
}

StCurResAndSetFVResFile::StCurResAndSetFVResFile()
    : mCurResFile(std::make_unique<StCurResFile>(StBundleRes::GetBundleRes(nullptr))) {}

// Defaulted here because the header only declares StCurResFile, and unique_ptr needs the complete
// type to delete it. That deletion restores the previous resource file.
StCurResAndSetFVResFile::~StCurResAndSetFVResFile() = default;

bool GetBundlePath(char* path, long size) {
    if (!path || size <= 0)
        return false;
    // Emptied first, so the early returns below leave an empty string and not old bytes.
    path[0] = '\0';
    CFBundleRef bundle = nullptr;
    StBundleRes::GetBundleRes(&bundle);
    if (!bundle)
        return false;
    CFURLRef url = CFBundleCopyBundleURL(bundle);
    if (!url)
        return false;
    CFStringRef text = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    bool ok = text && CFStringGetCString(text, path, size, GetApplicationTextEncoding());
    CFRelease(text);
    CFRelease(url);
    return ok;
}

void GetInfoPString(CFStringRef key, unsigned char* value, long size, CFBundleRef bundle) {
    if (!value || size <= 0)
        return;
    value[0] = 0;
    FVMPInfo info(bundle);
    auto text = static_cast<CFStringRef>(info.Value(key, CFStringGetTypeID()));
    // A Pascal string holds at most 255 characters after its length byte, so a larger buffer is
    // treated as 256 bytes.
    if (text)
        CFStringGetPascalString(text, value, size > 256 ? 256 : size, GetApplicationTextEncoding());
}

void GetInfoCString(CFStringRef key, char* value, long size, CFBundleRef bundle) {
    if (!value || size <= 0)
        return;
    auto* pascal = reinterpret_cast<unsigned char*>(value);
    GetInfoPString(key, pascal, size, bundle);
    size_t length = pascal[0];
    // The Pascal string is turned into a C string in place: the characters move down over the
    // length byte, and the regions overlap, hence memmove. With a size of 10 there are at most 9
    // characters, so the terminator lands at index 9 at the latest.
    std::memmove(value, value + 1, length);
    value[length] = '\0';
}

void GetInfoNum(CFStringRef key, long* value, CFBundleRef bundle) {
    if (!value)
        return;
    *value = 0;
    FVMPInfo info(bundle);
    auto number = static_cast<CFNumberRef>(info.Value(key, CFNumberGetTypeID()));
    // Read into a 32-bit variable and then widened, because *value is a long; *value stays 0
    // unless the conversion succeeds.
    SInt32 v = 0;
    if (number && CFNumberGetValue(number, kCFNumberSInt32Type, &v))
        *value = v;
}

// The architecture argument is unnamed because it plays no part in the search. Only a failing
// FindFolder throws; later failures come back as result codes.
OSErr kGetSharedLibrary(const unsigned char* name, unsigned long, unsigned long loadFlags,
                        CFragConnectionID* connection, Ptr* mainAddress, unsigned char* errorName) {
    CFBundleRef bundle = nullptr;
    StBundleRes::GetBundleRes(&bundle);
    CFURLRef url = CFBundleCopyBundleURL(bundle);
    CFStringRef component = url ? CFURLCopyLastPathComponent(url) : nullptr;
    std::string folderName =
        component ? CFStringGetCStringPtr(component, kCFStringEncodingUTF8) : "";
    CFRelease(component);
    CFRelease(url);
    if (folderName.empty() || !name)
        return fnfErr;

    SInt16 vRefNum = 0;
    SInt32 frameworksID = 0;
    ThrowIfOSErr_(FindFolder(kLocalDomain, kFrameworksFolderType, kDontCreateFolder, &vRefNum,
                             &frameworksID));

    Str255 relative;
    // The leading colon makes this a partial path, taken relative to the frameworks folder passed
    // to FSMakeFSSpec.
    if (!ToPString(":" + folderName + ":CFMLib", relative))
        return bdNamErr;
    FSSpec spec;
    OSErr err = FSMakeFSSpec(vRefNum, frameworksID, relative, &spec);
    if (err != noErr)
        return err;
    FInfo finderInfo;
    // The alias flag is checked before resolving, since ResolveAliasFile also succeeds on an item
    // that is no alias.
    if (FSpGetFInfo(&spec, &finderInfo) != noErr || !(finderInfo.fdFlags & kIsAlias))
        return fnfErr;

    Boolean isFolder = false;
    Boolean wasAliased = false;
    SInt32 libraryFolderID = 0;
    // Resolving rewrites `spec` to the alias's target, so the volume and folder id used below are
    // the target's, even on another volume.
    if (ResolveAliasFile(&spec, kResolveAliasChains, &isFolder, &wasAliased) != noErr ||
        !isFolder || FolderID(spec, libraryFolderID) != noErr)
        return fnfErr;
    FSSpec library;
    err = FSMakeFSSpec(spec.vRefNum, libraryFolderID, name, &library);
    if (err != noErr)
        return err;
    // Offset 0 with kCFragGoesToEOF takes the library file's whole data fork as the fragment.
    return GetDiskFragment(&library, 0, kCFragGoesToEOF, name, loadFlags, connection, mainAddress,
                           errorName);
}
