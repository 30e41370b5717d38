/*
 * Provides the Resource Manager calls on top of one shared ResourceChain of open files. Opening
 * reads a whole fork into memory, where each resource keeps its bytes in `stored`; the Get calls
 * search the chain and Deliver gives the resource found a handle, by which later calls find its
 * owner again. Edits change only memory and set the changed flags, and UpdateResFile,
 * WriteResource or CloseResFile pass the file to the chain's Write. Calls that use the chain hold
 * its lock throughout, and results are left for ResError in a variable of the calling thread.
 */
#include "toolbox/Resources.h"

#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/ResourceChain.h"
#include "toolbox/ResourceMap.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>

using fv::resources::Resource;
using fv::resources::ResourceChain;
using fv::resources::ResourceFile;

namespace {

// One value per thread, so a call on another thread cannot overwrite the result before ResError
// reads it.
thread_local OSErr tResError = noErr;

void SetError(OSErr err) {
    tResError = err;
}

// Holds the chain's lock for a call.
struct Locked {
    // Declared before `guard`, whose initializer uses it; members are initialized in order of
    // declaration. The mutex is not recursive, so code holding a Locked must not call a function
    // here that makes another.
    ResourceChain& chain = ResourceChain::Instance();
    std::lock_guard<std::mutex> guard{chain.mutex()};
};

// The identity of a fork: its file's canonical path and the fork's name.
std::string ForkIdentity(const std::string& path, const std::string& fork) {
    // weakly_canonical also accepts paths whose last parts do not exist. If it fails, the path is
    // used as given, and the newline keeps path and fork name apart.
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(path, ec);
    return (ec ? path : canonical.string()) + '\n' + fork;
}

// Every value except fsRdPerm counts as a request to write, fsCurPerm included.
bool AsksWrite(SInt8 permission) {
    return permission != fsRdPerm;
}

// Permissions to try in order when opening the fork: the current permission is write access
// when it can be had and read access otherwise.
std::vector<SInt8> ForkPermissions(SInt8 permission) {
    switch (permission) {
    case fsRdPerm:
        return {fsRdPerm};
    case fsCurPerm:
        return {fsRdWrPerm, fsRdPerm};
    case fsWrPerm:
    case fsRdWrPerm:
        return {fsRdWrPerm};
    case fsRdWrShPerm:
        return {fsRdWrShPerm};
    // An empty list marks an unknown permission, which OpenResourceFile reports as paramErr.
    default:
        return {};
    }
}

OSErr ReadFork(FSIORefNum fork, fv::resources::ResourceMap& map) {
    SInt64 size = 0;
    if (OSErr err = FSGetForkSize(fork, &size))
        return err;
    // A fork without bytes has no map to decode, which is why FSpCreateResFile writes an empty map
    // into a new one.
    if (size == 0)
        return eofErr;
    if (size < 0 || uint64_t(size) > fv::resources::kMaxResourceForkSize)
        return mapReadErr;
    // Allocated only after the size check, so the reported size cannot ask for more than
    // kMaxResourceForkSize.
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    ByteCount actual = 0;
    OSErr err = FSReadFork(fork, fsFromStart, 0, bytes.size(), bytes.data(), &actual);
    // A short read without an error still counts as a failure, since the rest of the buffer would
    // be zeros and not fork data.
    if (err == noErr && actual != bytes.size())
        err = eofErr;
    if (err != noErr)
        return err;
    return fv::resources::ReadResourceFork(bytes, map);
}

using ForkOpener = std::function<OSErr(SInt8 permission, FSIORefNum* fork)>;

// Opens a resource file whose fork `open` opens; the caller holds the chain's lock.
OSErr OpenResourceFile(ResourceChain& chain, const std::string& identity, SInt8 permission,
                       const ForkOpener& open, ResFileRefNum* refNum) {
    *refNum = kResFileNotOpened;
    // A fork that is already open is made current and its existing number returned. No second fork
    // is opened and no opens are counted here, so a single CloseResFile closes it for everyone
    // using that number.
    if (ResourceFile* already = chain.FileWithIdentity(identity)) {
        if (AsksWrite(permission) && !already->writable)
            return opWrErr;
        chain.SetCurrent(already->refNum);
        *refNum = already->refNum;
        return noErr;
    }
    const std::vector<SInt8> tries = ForkPermissions(permission);
    if (tries.empty())
        return paramErr;
    FSIORefNum fork = 0;
    // Records which permission succeeded. For fsCurPerm this is fsRdWrPerm or, after a failed
    // first try, fsRdPerm, and it decides `writable` below. If every try fails, the last error is
    // returned.
    SInt8 granted = fsRdPerm;
    OSErr err = noErr;
    for (SInt8 p : tries) {
        err = open(p, &fork);
        if (err == noErr) {
            granted = p;
            break;
        }
    }
    if (err != noErr)
        return err;

    fv::resources::ResourceMap map;
    if ((err = ReadFork(fork, map)) != noErr) {
        // The file has not joined the chain yet, so nothing else would close the fork.
        FSCloseFork(fork);
        return err;
    }
    auto file = std::make_unique<ResourceFile>();
    // The fork's own reference number doubles as the resource file number, which lets CloseResFile
    // pass it straight to FSCloseFork.
    file->refNum = fork;
    file->identity = identity;
    file->writable = granted != fsRdPerm;
    // In memory this flag stands for edits not yet written, and a file just read has none.
    file->attributes = uint16_t(map.attributes & ~mapChanged);
    for (auto& entry : map.entries) {
        auto r = std::make_unique<Resource>();
        r->type = entry.type;
        r->id = entry.id;
        // A changed bit stored in the fork would otherwise make ReleaseResource and DetachResource
        // refuse an untouched resource.
        r->attributes = uint8_t(entry.attributes & ~resChanged);
        r->name = std::move(entry.name);
        r->stored = std::move(entry.data);
        file->resources.push_back(std::move(r));
    }
    *refNum = chain.Open(std::move(file)).refNum;
    return noErr;
}

// Hands out a found resource's handle, reading its data unless SetResLoad is off.
Handle Deliver(ResourceChain& chain, Resource* r) {
    // Callers pass a failed search straight in as null, so resNotFound is set in one place.
    if (!r) {
        SetError(resNotFound);
        return nullptr;
    }
    if (chain.resLoad()) {
        if (OSErr err = chain.Load(*r)) {
            SetError(err);
            return nullptr;
        }
    } else if (!r->handle) {
        // With loading off, the caller gets an empty handle that identifies the resource and can
        // later be passed to LoadResource. An existing handle is returned as it is, whether loaded
        // or not.
        r->handle = NewHandle(0);
        if (!r->handle) {
            SetError(memFullErr);
            return nullptr;
        }
        // An empty resource is already complete with a handle of size 0; one with bytes remains
        // marked as not loaded.
        r->loaded = r->stored.empty();
    }
    SetError(noErr);
    return r->handle;
}

// The bytes of a resource without giving it a handle.
std::vector<uint8_t> BytesOf(const Resource& r) {
    // A loaded handle may hold edits that `stored` lacks, so it takes precedence. A handle that is
    // not loaded is only a placeholder, and its size says nothing about the resource.
    if (r.handle && r.loaded) {
        const Size size = GetHandleSize(r.handle);
        const auto* p = reinterpret_cast<const uint8_t*>(*r.handle);
        return size > 0 ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>{};
    }
    return r.stored;
}

} // namespace

// Reading the result does not clear it, so repeated calls give the same value until another call
// on this thread sets a new one.
OSErr ResError() {
    return tResError;
}

// Sets noErr, so an earlier error must be fetched with ResError before this is called.
ResFileRefNum CurResFile() {
    Locked l;
    SetError(noErr);
    return l.chain.current();
}

// An unknown number leaves the current file unchanged.
void UseResFile(ResFileRefNum refNum) {
    Locked l;
    if (!l.chain.File(refNum)) {
        SetError(resFNotFound);
        return;
    }
    l.chain.SetCurrent(refNum);
    SetError(noErr);
}

// Creates the file if needed and writes an empty map into its resource fork. It works on the fork
// directly, without the chain, and leaves the file closed.
void FSpCreateResFile(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode scriptTag) {
    if (!spec) {
        SetError(paramErr);
        return;
    }
    OSErr err = FSpCreate(spec, creator, fileType, scriptTag);
    // An existing file is acceptable at this point, because it may still lack a resource fork.
    if (err != noErr && err != dupFNErr) {
        SetError(err);
        return;
    }
    SInt16 fork = 0;
    if ((err = FSpOpenRF(spec, fsRdWrPerm, &fork)) != noErr) {
        SetError(err);
        return;
    }
    SInt64 size = 0;
    err = FSGetForkSize(fork, &size);
    // A fork that already has bytes is left alone and reported as a duplicate, so existing
    // resources are not overwritten.
    if (err == noErr && size > 0)
        err = dupFNErr;
    if (err == noErr) {
        std::vector<uint8_t> empty;
        err = fv::resources::WriteResourceFork({}, empty);
        ByteCount actual = 0;
        if (err == noErr)
            err = FSWriteFork(fork, fsFromStart, 0, empty.size(), empty.data(), &actual);
        if (err == noErr && actual != empty.size())
            err = ioErr;
    }
    // The fork is closed whatever happened above, and an earlier error takes precedence over one
    // from closing.
    const OSErr closeErr = FSCloseFork(fork);
    SetError(err != noErr ? err : closeErr);
}

ResFileRefNum FSpOpenResFile(const FSSpec* spec, SInt8 permission) {
    if (!spec) {
        SetError(paramErr);
        return kResFileNotOpened;
    }
    std::string path;
    if (OSErr err = fv::files::SpecToPath(*spec, path)) {
        SetError(err);
        return kResFileNotOpened;
    }
    Locked l;
    ResFileRefNum refNum = kResFileNotOpened;
    const auto open = [spec](SInt8 p, FSIORefNum* fork) { return FSpOpenRF(spec, p, fork); };
    SetError(
        OpenResourceFile(l.chain, ForkIdentity(path, "RESOURCE_FORK"), permission, open, &refNum));
    return refNum;
}

OSErr FSOpenResourceFile(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName,
                         SInt8 permissions, ResFileRefNum* refNum) {
    if (!ref || !refNum || (forkNameLength > 0 && !forkName)) {
        SetError(paramErr);
        return paramErr;
    }
    *refNum = kResFileNotOpened;
    UInt8 path[PATH_MAX];
    if (OSErr err = FSRefMakePath(ref, path, sizeof path)) {
        SetError(err);
        return err;
    }
    std::string fork;
    // Spells each UTF-16 unit as a decimal number and a comma, so 'A', 'B' becomes "65,66,". The
    // commas keep different names from running together into the same digits.
    for (UniCharCount i = 0; i < forkNameLength; ++i)
        fork += std::to_string(forkName[i]) + ',';
    Locked l;
    // Capturing by reference is sound because OpenResourceFile runs the opener before it returns
    // and does not keep it.
    const auto open = [&](SInt8 p, FSIORefNum* forkRef) {
        return FSOpenFork(ref, forkNameLength, forkName, p, forkRef);
    };
    const OSErr err =
        OpenResourceFile(l.chain, ForkIdentity(reinterpret_cast<const char*>(path), fork),
                         permissions, open, refNum);
    SetError(err);
    return err;
}

void CloseResFile(ResFileRefNum refNum) {
    Locked l;
    // Closing the system file does nothing and counts as success.
    if (refNum == kSystemResFile) {
        SetError(noErr);
        return;
    }
    ResourceFile* file = l.chain.File(refNum);
    if (!file) {
        SetError(resFNotFound);
        return;
    }
    // Writing must come first, while the file is still in the chain and its handles still hold the
    // edited bytes. A write error does not stop the close, but is reported ahead of an error from
    // closing.
    OSErr err = file->CanChange() ? l.chain.Write(*file) : OSErr(noErr);
    auto closed = l.chain.Close(refNum);
    // `closed` keeps the resources alive after they leave the chain. Their handles are disposed
    // here, so callers must not use them after the close; detached handles are no longer listed
    // and survive.
    for (const auto& r : closed->resources) {
        if (r->handle)
            DisposeHandle(r->handle);
    }
    const OSErr closeErr = FSCloseFork(refNum);
    SetError(err != noErr ? err : closeErr);
}

void UpdateResFile(ResFileRefNum refNum) {
    Locked l;
    ResourceFile* file = l.chain.File(refNum);
    if (!file) {
        SetError(resFNotFound);
        return;
    }
    // A file that may not be changed is skipped and reported as success.
    SetError(file->CanChange() ? l.chain.Write(*file) : OSErr(noErr));
}

OSErr InsertResourceFile(ResFileRefNum refNum, RsrcChainLocation where) {
    Locked l;
    const OSErr err = l.chain.Move(refNum, where);
    SetError(err);
    return err;
}

// The setting belongs to the shared chain, so unlike the error value it affects every thread.
void SetResLoad(Boolean load) {
    Locked l;
    l.chain.SetResLoad(load != 0);
    SetError(noErr);
}

// The first file in search order that has the resource wins, so it hides one with the same type
// and ID in later files.
Handle GetResource(ResType type, ResID id) {
    Locked l;
    for (ResourceFile* file : l.chain.SearchOrder()) {
        if (Resource* r = file->Find(type, id))
            return Deliver(l.chain, r);
    }
    return Deliver(l.chain, nullptr);
}

Handle Get1Resource(ResType type, ResID id) {
    Locked l;
    ResourceFile* file = l.chain.Current();
    return Deliver(l.chain, file ? file->Find(type, id) : nullptr);
}

Handle GetNamedResource(ResType type, ConstStr255Param name) {
    Locked l;
    if (name) {
        for (ResourceFile* file : l.chain.SearchOrder()) {
            if (Resource* r = file->FindNamed(type, name))
                return Deliver(l.chain, r);
        }
    }
    return Deliver(l.chain, nullptr);
}

// A missing name or the lack of a current file ends as resNotFound, the same as a failed search.
Handle Get1NamedResource(ResType type, ConstStr255Param name) {
    Locked l;
    ResourceFile* file = l.chain.Current();
    return Deliver(l.chain, file && name ? file->FindNamed(type, name) : nullptr);
}

SInt16 Count1Resources(ResType type) {
    Locked l;
    ResourceFile* file = l.chain.Current();
    SetError(noErr);
    // Capped at 32767, the largest SInt16, so a larger count cannot turn negative. Without a
    // current file the count is 0 and the result still noErr.
    return file ? SInt16(std::min<size_t>(file->OfType(type).size(), SHRT_MAX)) : 0;
}

Handle Get1IndResource(ResType type, SInt16 index) {
    Locked l;
    ResourceFile* file = l.chain.Current();
    // Indexes start at 1: index 1 selects found[0], while 0 and negative values give resNotFound.
    if (!file || index < 1)
        return Deliver(l.chain, nullptr);
    const auto found = file->OfType(type);
    return Deliver(l.chain, size_t(index) <= found.size() ? found[size_t(index) - 1] : nullptr);
}

SInt16 Count1Types() {
    Locked l;
    ResourceFile* file = l.chain.Current();
    SetError(noErr);
    return file ? SInt16(std::min<size_t>(file->Types().size(), SHRT_MAX)) : 0;
}

void Get1IndType(ResType* type, SInt16 index) {
    if (!type) {
        SetError(paramErr);
        return;
    }
    Locked l;
    ResourceFile* file = l.chain.Current();
    const auto types = file ? file->Types() : std::vector<ResType>{};
    // Without a current file the list is empty, so every index takes this branch and the caller
    // receives type 0.
    if (index < 1 || size_t(index) > types.size()) {
        *type = 0;
        SetError(resNotFound);
        return;
    }
    *type = types[size_t(index) - 1];
    SetError(noErr);
}

void LoadResource(Handle resource) {
    Locked l;
    Resource* r = l.chain.Owner(resource).second;
    // Loads without asking resLoad(), which lets a caller fill a handle obtained while loading was
    // off.
    SetError(r ? l.chain.Load(*r) : OSErr(resNotFound));
}

void GetIndString(Str255 theString, SInt16 strListID, SInt16 index) {
    if (!theString)
        return;
    // Set first, so every early return below leaves an empty string and not the caller's old
    // bytes.
    theString[0] = 0;
    Locked l;
    Resource* list = nullptr;
    for (ResourceFile* file : l.chain.SearchOrder()) {
        if ((list = file->Find('STR#', strListID)) != nullptr)
            break;
    }
    if (!list) {
        SetError(resNotFound);
        return;
    }
    // Set before the list is decoded, so an index out of range or a truncated list gives an empty
    // string with noErr. Only a missing list is an error.
    SetError(noErr);
    // Takes a copy of the bytes, so the lookup neither creates nor loads a handle for the list.
    const std::vector<uint8_t> bytes = BytesOf(*list);
    if (bytes.size() < 2 || index < 1)
        return;
    const size_t count = (size_t(bytes[0]) << 8) | bytes[1];
    if (size_t(index) > count)
        return;
    // The strings follow the 2-byte count, each with a length byte. For 00 02 02 'H' 'i' 03 'Y'
    // 'e' 's' and index 2, one step moves from 2 to 2 + 1 + 2 = 5, where the 3-character string
    // starts.
    size_t at = 2;
    for (SInt16 i = 1; i < index; ++i) {
        if (at >= bytes.size())
            return;
        at += 1 + size_t(bytes[at]);
    }
    // The length byte and all the characters it promises must be present, since the copy below
    // takes both.
    if (at >= bytes.size() || bytes.size() - at - 1 < bytes[at])
        return;
    std::memcpy(theString, bytes.data() + at, size_t(bytes[at]) + 1);
}

void ReleaseResource(Handle resource) {
    Locked l;
    Resource* r = l.chain.Owner(resource).second;
    if (!r) {
        SetError(resNotFound);
        return;
    }
    // Unsaved edits live in the handle, so disposing of it now would lose them.
    if (r->attributes & resChanged) {
        SetError(resAttrErr);
        return;
    }
    DisposeHandle(r->handle);
    // Cleared along with `loaded`, so the entry keeps no pointer to the disposed handle and a
    // later Get call can deliver a new one.
    r->handle = nullptr;
    r->loaded = false;
    SetError(noErr);
}

void DetachResource(Handle resource) {
    Locked l;
    Resource* r = l.chain.Owner(resource).second;
    if (!r) {
        SetError(resNotFound);
        return;
    }
    if (r->attributes & resChanged) {
        SetError(resAttrErr);
        return;
    }
    // The handle is dropped without being disposed, so from here on it belongs to the caller and
    // closing the file will not free it. The resource itself stays in the file.
    r->handle = nullptr;
    r->loaded = false;
    SetError(noErr);
}

ResFileRefNum HomeResFile(Handle resource) {
    Locked l;
    ResourceFile* file = l.chain.Owner(resource).first;
    SetError(file ? noErr : resNotFound);
    return file ? file->refNum : kResFileNotOpened;
}

// Each output is optional; a null pointer skips that value.
void GetResInfo(Handle resource, ResID* id, ResType* type, Str255 name) {
    Locked l;
    Resource* r = l.chain.Owner(resource).second;
    if (!r) {
        SetError(resNotFound);
        return;
    }
    if (id)
        *id = r->id;
    if (type)
        *type = r->type;
    if (name) {
        // An unnamed resource gives a string of length 0, just like one whose name is empty.
        const std::string text = r->name.value_or(std::string());
        name[0] = uint8_t(text.size());
        std::memcpy(name + 1, text.data(), text.size());
    }
    SetError(noErr);
}

void SetResInfo(Handle resource, ResID id, ConstStr255Param name) {
    Locked l;
    auto [file, r] = l.chain.Owner(resource);
    if (!r) {
        SetError(resNotFound);
        return;
    }
    if (!file->CanChange()) {
        SetError(wrPermErr);
        return;
    }
    if (r->attributes & resProtected) {
        SetError(resAttrErr);
        return;
    }
    r->id = id;
    // A null name keeps the present one, while an empty string removes it.
    if (name) {
        if (name[0] == 0)
            r->name.reset();
        else
            r->name.emplace(reinterpret_cast<const char*>(name) + 1, name[0]);
    }
    // Changing the ID or name marks only the map; the resource's own resChanged bit stays as it
    // was.
    file->attributes |= mapChanged;
    SetError(noErr);
}

ResAttributes GetResAttrs(Handle resource) {
    Locked l;
    Resource* r = l.chain.Owner(resource).second;
    SetError(r ? noErr : resNotFound);
    // 0 is also a valid attribute value, so only ResError tells an unknown handle from a resource
    // without attributes.
    return r ? ResAttributes(r->attributes) : 0;
}

void SetResAttrs(Handle resource, ResAttributes attrs) {
    Locked l;
    auto [file, r] = l.chain.Owner(resource);
    if (!r) {
        SetError(resNotFound);
        return;
    }
    if (!file->CanChange()) {
        SetError(wrPermErr);
        return;
    }
    // Replaces the whole byte, including resChanged and resProtected, so a caller who wants to
    // change one bit must start from GetResAttrs.
    r->attributes = uint8_t(attrs);
    file->attributes |= mapChanged;
    SetError(noErr);
}

void AddResource(Handle data, ResType type, ResID id, ConstStr255Param name) {
    Locked l;
    ResourceFile* file = l.chain.Current();
    // A handle that already belongs to a resource is refused, since two entries would then share
    // it and closing would dispose of it twice.
    if (!data || l.chain.Owner(data).second || !file || !file->CanChange()) {
        SetError(addResFailed);
        return;
    }
    auto r = std::make_unique<Resource>();
    r->type = type;
    r->id = id;
    r->attributes = resChanged;
    if (name && name[0] > 0)
        r->name.emplace(reinterpret_cast<const char*>(name) + 1, name[0]);
    // The handle itself is adopted, not copied. From now on the file's close disposes of it unless
    // it is detached first.
    r->handle = data;
    r->loaded = true;
    auto& list = file->resources;
    const auto older = std::find_if(list.begin(), list.end(), [&](const auto& other) {
        return other->type == type && other->id == id;
    });
    // Goes directly before a resource with the same type and ID, so a scan from the front meets
    // the new one first. Without such a resource find_if returns the end, and the entry is
    // appended.
    list.insert(older, std::move(r));
    file->attributes |= mapChanged;
    SetError(noErr);
}

void RemoveResource(Handle resource) {
    Locked l;
    auto [file, r] = l.chain.Owner(resource);
    if (!r || !file->CanChange() || (r->attributes & resProtected)) {
        SetError(rmvResFailed);
        return;
    }
    auto& list = file->resources;
    // Erasing destroys the Resource, so `r` must not be used after this line. The file is still
    // valid and is marked below.
    list.erase(std::find_if(list.begin(), list.end(),
                            [r = r](const auto& other) { return other.get() == r; }));
    file->attributes |= mapChanged;
    SetError(noErr);
}

void ChangedResource(Handle resource) {
    Locked l;
    auto [file, r] = l.chain.Owner(resource);
    if (!r) {
        SetError(resNotFound);
        return;
    }
    if (!file->CanChange()) {
        SetError(wrPermErr);
        return;
    }
    // Only sets the flag; the bytes reach the fork with a later write. Until then ReleaseResource
    // and DetachResource refuse this handle.
    r->attributes |= resChanged;
    SetError(noErr);
}

void WriteResource(Handle resource) {
    Locked l;
    auto [file, r] = l.chain.Owner(resource);
    if (!r) {
        SetError(resNotFound);
        return;
    }
    // An unchanged resource needs no write and counts as success.
    if (!(r->attributes & resChanged)) {
        SetError(noErr);
        return;
    }
    // The chain is given the whole file, not just this resource.
    SetError(l.chain.Write(*file));
}

namespace fv::resources {

// The number is passed on without a lookup here, and the result is noErr in every case.
void SetApplicationResFile(ResFileRefNum refNum) {
    Locked l;
    l.chain.SetApplication(refNum);
    SetError(noErr);
}

} // namespace fv::resources
