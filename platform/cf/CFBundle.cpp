/*
 * Presents a folder as a bundle: its Info.plist, its resources and an executable loaded with
 * dlopen. CreateBundleForPath is the way to a bundle object; under the registry's lock it reuses
 * the live one for a folder or makes a new one. Create hands the caller a reference, while the two
 * Get lookups leave theirs with the registry, so those bundles are never freed. Each bundle has a
 * second lock for its library handle, separate from the registry's.
 */
#include "cf/CFBundle.h"

#include "cf/CFPropertyList.h"
#include "cf/CFRuntime.h"
#include "cf/CFURLAccess.h"
#include "toolbox/Files.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

const CFStringRef kCFBundleIdentifierKey = CFSTR("CFBundleIdentifier");
const CFStringRef kCFBundleExecutableKey = CFSTR("CFBundleExecutable");
const CFStringRef kCFBundleNameKey = CFSTR("CFBundleName");
const CFStringRef kCFBundleVersionKey = CFSTR("CFBundleVersion");
const CFStringRef kCFBundleInfoDictionaryVersionKey = CFSTR("CFBundleInfoDictionaryVersion");

namespace {

// Both appended to a bundle path and cut from the end of a program's folder; the leading slash
// makes the match cover a whole path component.
constexpr const char* kExecutableFolder = "/Contents/Linux";

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string LastComponent(const std::string& path) {
    // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole string is returned.
    return path.substr(path.rfind('/') + 1);
}

// The bundle folder's name without its extension ("FVKT101" for "FVKT101.framework").
std::string BaseName(const std::string& folder) {
    std::string name = LastComponent(folder);
    size_t dot = name.rfind('.');
    // A dot in first place starts a hidden name rather than an extension, so \".tools\" stays
    // whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

CFURLRef URLForPath(const std::string& path, bool isDirectory) {
    return CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault,
                                                   reinterpret_cast<const UInt8*>(path.data()),
                                                   static_cast<CFIndex>(path.size()), isDirectory);
}

// Gives an empty string when the URL has no path that fits the buffer; CFBundleCreate takes that
// as failure.
std::string PathOfURL(CFURLRef url) {
    UInt8 buffer[PATH_MAX];
    if (!CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer))
        return {};
    return reinterpret_cast<const char*>(buffer);
}

CFDictionaryRef EmptyDictionary() {
    return CFDictionaryCreate(kCFAllocatorDefault, nullptr, nullptr, 0,
                              &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
}

// The bundle's information dictionary, empty when Info.plist is missing or not a dictionary.
CFDictionaryRef ReadInfoDictionary(const std::string& folder) {
    CFURLRef url = URLForPath(folder + "/Contents/Info.plist", false);
    CFDataRef data = nullptr;
    CFPropertyListRef plist = nullptr;
    if (url && CFURLCreateDataAndPropertiesFromResource(kCFAllocatorDefault, url, &data, nullptr,
                                                        nullptr, nullptr))
        plist = CFPropertyListCreateFromXMLData(kCFAllocatorDefault, data, kCFPropertyListImmutable,
                                                nullptr);
    // Both may be null after a failure above, which CFRelease ignores.
    CFRelease(data);
    CFRelease(url);
    // A null plist has type 0 and so falls through to the empty dictionary, as does a list of
    // another type once it is released. The bundle's info is therefore looked up without a special
    // case for a missing file.
    if (CFGetTypeID(plist) == CFDictionaryGetTypeID())
        return static_cast<CFDictionaryRef>(plist);
    CFRelease(plist);
    return EmptyDictionary();
}

} // namespace

struct __CFBundle final : fv::cf::Object {
    // Takes over the caller's reference to bundleURL, which the destructor releases. Members are
    // initialised in the order they are declared, so path has to stay ahead of info, whose reader
    // uses it.
    __CFBundle(std::string folder, CFURLRef bundleURL)
        : Object(CFBundleGetTypeID()), path(std::move(folder)), url(bundleURL),
          info(ReadInfoDictionary(path)) {}
    ~__CFBundle() override;

    // The executable's path, empty when the bundle has none.
    std::string ExecutablePath() const {
        std::vector<std::string> names;
        const std::string& declared = fv::cf::StringUTF8(
            static_cast<CFStringRef>(CFDictionaryGetValue(info, kCFBundleExecutableKey)));
        // A declared name is the only candidate, with no fallback if its file is missing. Without
        // one, \"FVKT101.framework\" is tried as FVKT101, libFVKT101.so and FVKT101.so, in that
        // order.
        if (!declared.empty()) {
            names.push_back(declared);
        } else {
            std::string base = BaseName(path);
            names = {base, "lib" + base + ".so", base + ".so"};
        }
        for (const std::string& name : names) {
            // A name with a slash could point outside the executable folder.
            if (name.find('/') != std::string::npos)
                continue;
            std::string candidate = path + kExecutableFolder + "/" + name;
            if (IsFile(candidate))
                return candidate;
        }
        return {};
    }

    // Loads the executable when needed; the handle, or null.
    void* Load() {
        std::lock_guard<std::mutex> hold(lock);
        if (handle)
            return handle;
        std::string executable = ExecutablePath();
        // A failed load leaves the handle null, so the next call tries again. RTLD_LOCAL keeps the
        // library's symbols out of the global scope; they are reached through this handle.
        if (!executable.empty())
            handle = dlopen(executable.c_str(), RTLD_NOW | RTLD_LOCAL);
        return handle;
    }

    const std::string path; // the bundle folder, without symbolic links
    const CFURLRef url;
    const CFDictionaryRef info;
    // Guards handle; the other members are const and are read without it.
    std::mutex lock;
    void* handle = nullptr;
};

namespace {

// Every live bundle (so that a folder has one bundle object), and the bundles kept for the
// life of the process.
struct Registry {
    // Guards both lists. The bundle destructor takes it too, so the last reference to a bundle
    // must not be released while it is held.
    std::mutex lock;
    // Not retained: a bundle removes itself in its destructor, and until then may be listed with a
    // count of 0.
    std::vector<__CFBundle*> live;
    std::vector<__CFBundle*> kept;
};

Registry& TheRegistry() {
    // Never deleted, so a bundle released during process exit still finds the lists and the lock.
    static auto* registry = new Registry;
    return *registry;
}

// Keeps a bundle for the life of the process (the Get rule's owner).
void Keep(__CFBundle* bundle) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    // One reference per bundle is enough; repeated lookups would otherwise raise the count each
    // time.
    if (std::find(r.kept.begin(), r.kept.end(), bundle) != r.kept.end())
        return;
    bundle->Retain();
    r.kept.push_back(bundle);
}

__CFBundle* AsBundle(CFBundleRef bundle) {
    return fv::cf::AsMutable<__CFBundle>(bundle);
}

// Returns a reference that the caller owns, or null when the path is not an existing folder.
__CFBundle* CreateBundleForPath(const std::string& path) {
    char resolved[PATH_MAX];
    // Resolving links and dots first gives one folder one spelling, which the comparison of paths
    // below depends on.
    if (!realpath(path.c_str(), resolved) || !IsFolder(resolved))
        return nullptr;
    std::string folder = resolved;
    Registry& r = TheRegistry();
    // Held from the search to the insertion, so two threads asking for the same folder cannot both
    // create a bundle.
    std::lock_guard<std::mutex> hold(r.lock);
    // A listed bundle may have dropped to a count of 0 and be waiting for this lock in its
    // destructor. TryRetain rejects it, and a new object is made for the folder.
    for (__CFBundle* b : r.live)
        if (b->path == folder && b->TryRetain())
            return b;
    CFURLRef url = URLForPath(folder, true);
    if (!url)
        return nullptr;
    auto* bundle = new __CFBundle(folder, url);
    r.live.push_back(bundle);
    return bundle;
}

bool HasIdentifier(CFBundleRef bundle, CFStringRef bundleID) {
    // A bundle without an identifier gives null here, which does not equal a real string.
    return CFEqual(CFBundleGetIdentifier(bundle), bundleID);
}

// The folders of the bundles whose executables are loaded in the process.
std::vector<std::string> LoadedBundleFolders() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            // The main program is reported with an empty name and is skipped. Returning 0
            // continues the iteration.
            if (info->dlpi_name && info->dlpi_name[0])
                static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    std::vector<std::string> folders;
    for (const std::string& name : names) {
        size_t slash = name.rfind('/');
        if (slash == std::string::npos)
            continue;
        std::string folder = name.substr(0, slash);
        if (!EndsWith(folder, kExecutableFolder))
            continue;
        // For example, \"/opt/FVKT101.framework/Contents/Linux/libFVKT101.so\" yields
        // \"/opt/FVKT101.framework\".
        folders.push_back(folder.substr(0, folder.size() - std::strlen(kExecutableFolder)));
    }
    return folders;
}

// The program's bundle folder, or its own folder.
std::string MainBundleFolder() {
    char exe[PATH_MAX];
    // readlink adds no terminating NUL, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    std::string program(exe, static_cast<size_t>(n));
    std::string folder = program.substr(0, program.rfind('/'));
    if (EndsWith(folder, kExecutableFolder))
        return folder.substr(0, folder.size() - std::strlen(kExecutableFolder));
    // A program directly under the root leaves an empty folder, which stands for \"/\".
    return folder.empty() ? "/" : folder;
}

} // namespace

__CFBundle::~__CFBundle() {
    {
        // Leaves the list before any member is released, so a search under the lock cannot read a
        // bundle already taken apart. The block ends before dlclose because that may run the
        // library's own termination code, which should not find the registry locked.
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> hold(r.lock);
        r.live.erase(std::remove(r.live.begin(), r.live.end(), this), r.live.end());
    }
    if (handle)
        dlclose(handle);
    CFRelease(info);
    CFRelease(url);
}

CFTypeID CFBundleGetTypeID() {
    static const CFTypeID id = fv::cf::NewTypeID();
    return id;
}

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
    std::string path = PathOfURL(bundleURL);
    return path.empty() ? nullptr : CreateBundleForPath(path);
}

CFBundleRef CFBundleGetMainBundle() {
    // Runs once, even with several threads, and a null result is remembered as well. Keep adds the
    // registry's reference and Release drops the one from creation, leaving a count of 1.
    static __CFBundle* const main = [] {
        __CFBundle* bundle = CreateBundleForPath(MainBundleFolder());
        if (bundle) {
            Keep(bundle);
            bundle->Release();
        }
        return bundle;
    }();
    return main;
}

CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID) {
    // Also rejects null, whose type is 0. Otherwise a null identifier would match a bundle that
    // has none.
    if (CFGetTypeID(bundleID) != CFStringGetTypeID())
        return nullptr;
    __CFBundle* found = nullptr;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> hold(r.lock);
        for (__CFBundle* b : r.live) {
            // The reference is taken while the lock still keeps the destructor from finishing;
            // after the block the bundle could be gone.
            if (HasIdentifier(b, bundleID) && b->TryRetain()) {
                found = b;
                break;
            }
        }
    }
    // Bundles whose libraries were loaded by other means have no object yet. CreateBundleForPath
    // takes the registry's lock itself, so this search has to follow the block above.
    if (!found) {
        for (const std::string& folder : LoadedBundleFolders()) {
            __CFBundle* candidate = CreateBundleForPath(folder);
            if (candidate && HasIdentifier(candidate, bundleID)) {
                found = candidate;
                break;
            }
            // Drops a candidate that did not match, which destroys it unless it has another owner;
            // null is ignored.
            CFRelease(candidate);
        }
    }
    if (!found)
        return nullptr;
    // Keep comes first: releasing before it could bring the count to 0 and destroy the bundle
    // about to be returned.
    Keep(found);
    found->Release();
    return found;
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle) {
    CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(bundle, kCFBundleIdentifierKey);
    // A missing value has type 0 and gives null, as does an identifier that is not a string.
    return CFGetTypeID(value) == CFStringGetTypeID() ? static_cast<CFStringRef>(value) : nullptr;
}

CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle) {
    const __CFBundle* b = AsBundle(bundle);
    // Borrowed from the bundle: the caller must not release it, and it lasts as long as the bundle
    // unless retained.
    return b ? b->info : nullptr;
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key) {
    return CFDictionaryGetValue(CFBundleGetInfoDictionary(bundle), key);
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
    const __CFBundle* b = AsBundle(bundle);
    return b ? static_cast<CFURLRef>(CFRetain(b->url)) : nullptr;
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle) {
    const __CFBundle* b = AsBundle(bundle);
    return b ? URLForPath(b->path + "/Contents/Resources", true) : nullptr;
}

CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName,
                                 CFStringRef resourceType, CFStringRef subDirName) {
    const __CFBundle* b = AsBundle(bundle);
    std::string name = fv::cf::StringUTF8(resourceName);
    if (!b || name.empty())
        return nullptr;
    std::string type = fv::cf::StringUTF8(resourceType);
    // The dot is added when the type lacks one: \"icon\" with \"png\" or \".png\" becomes
    // \"icon.png\". The type is now part of the name and goes through the path checks below with
    // it.
    if (!type.empty())
        name += (type[0] == '.' ? "" : ".") + type;
    std::string folder = b->path + "/Contents/Resources";
    std::string sub = fv::cf::StringUTF8(subDirName);
    if (!sub.empty())
        folder += "/" + sub;
    std::string path = folder + "/" + name;
    // Names climbing out of the bundle's resources are not resources.
    for (const std::string& part : {name, sub})
        if (part == ".." || part.find("../") != std::string::npos || EndsWith(part, "/..") ||
            (!part.empty() && part[0] == '/'))
            return nullptr;
    // The file system decides between a null result, a file URL and a folder URL.
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return nullptr;
    return URLForPath(path, S_ISDIR(st.st_mode));
}

CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle) {
    const __CFBundle* b = AsBundle(bundle);
    if (!b)
        return nullptr;
    std::string executable = b->ExecutablePath();
    return executable.empty() ? nullptr : URLForPath(executable, false);
}

Boolean CFBundleLoadExecutable(CFBundleRef bundle) {
    __CFBundle* b = AsBundle(bundle);
    return b && b->Load();
}

Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle) {
    __CFBundle* b = AsBundle(bundle);
    if (!b)
        return false;
    // Load would take this lock again, and it is not recursive, so the path is looked up with
    // ExecutablePath, which takes none.
    std::lock_guard<std::mutex> hold(b->lock);
    if (b->handle)
        return true;
    std::string executable = b->ExecutablePath();
    if (executable.empty())
        return false;
    // RTLD_NOLOAD finds the library only if something else in the process has loaded it. A
    // successful probe adds a reference to the library, which dlclose gives back.
    void* probe = dlopen(executable.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (probe)
        dlclose(probe);
    return probe != nullptr;
}

void CFBundleUnloadExecutable(CFBundleRef bundle) {
    __CFBundle* b = AsBundle(bundle);
    if (!b)
        return;
    std::lock_guard<std::mutex> hold(b->lock);
    // Pointers obtained through this bundle must not be used after this, since the library may be
    // unmapped. A later Load opens it again.
    if (b->handle)
        dlclose(b->handle);
    b->handle = nullptr;
}

void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName) {
    __CFBundle* b = AsBundle(bundle);
    const std::string& name = fv::cf::StringUTF8(functionName);
    // Asking for a symbol loads the executable when needed; a null bundle or an empty name loads
    // nothing.
    void* handle = b && !name.empty() ? b->Load() : nullptr;
    return handle ? dlsym(handle, name.c_str()) : nullptr;
}

void* CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef symbolName) {
    // dlsym looks up functions and data alike.
    return CFBundleGetFunctionPointerForName(bundle, symbolName);
}

CFBundleRefNum CFBundleOpenBundleResourceMap(CFBundleRef bundle) {
    const __CFBundle* b = AsBundle(bundle);
    if (!b)
        return kResFileNotOpened;
    // Derives the resource file's name from the executable: libFVKT101.so gives FVKT101.rsrc.
    // Without an executable the name stays empty and the bundle folder's base name is used.
    std::string name = LastComponent(b->ExecutablePath());
    if (name.compare(0, 3, "lib") == 0)
        name.erase(0, 3);
    if (EndsWith(name, ".so"))
        name.erase(name.size() - 3);
    if (name.empty())
        name = BaseName(b->path);
    std::string path = b->path + "/Contents/Resources/" + name + ".rsrc";
    if (!IsFile(path))
        return kResFileNotOpened;
    FSRef ref;
    ResFileRefNum refNum = kResFileNotOpened;
    // Opened for reading only; the caller closes the returned number with
    // CFBundleCloseBundleResourceMap.
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) != noErr ||
        FSOpenResourceFile(&ref, 0, nullptr, fsRdPerm, &refNum) != noErr)
        return kResFileNotOpened;
    return refNum;
}

void CFBundleCloseBundleResourceMap(CFBundleRef bundle, CFBundleRefNum refNum) {
    // The system file (0) and "none" (-1) are never closed here.
    if (AsBundle(bundle) && refNum > kSystemResFile)
        CloseResFile(refNum);
}
