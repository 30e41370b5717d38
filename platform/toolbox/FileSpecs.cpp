// File specifications and references: making them, creating, deleting and renaming the items
// they name, Finder information and aliases.
#include "toolbox/AppleDouble.h"
#include "toolbox/FileNodes.h"
#include "toolbox/Files.h"
#include "toolbox/Forks.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace fv::files;

namespace {

// Links followed at most by ResolveAliasFile before it gives up on a loop.
constexpr int kMaxAliasHops = 32;

// Turns a successful resolution of a missing item into fnfErr. A link whose target is gone still
// counts as existing, because item.exists describes the link itself.
OSErr ResolveExisting(const FSSpec* spec, ResolvedItem& item) {
    if (!spec)
        return paramErr;
    if (OSErr err = ResolveSpec(*spec, item); err != noErr)
        return err;
    return item.exists ? noErr : fnfErr;
}

// Does not follow links, unlike IsDirectory in FileNodes.cpp. A link to a folder is handled as a
// file here, so FSpDelete unlinks the link and leaves the folder alone.
bool IsRealDirectory(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void RemoveSidecarOf(const std::string& path) {
    ::unlink(SidecarPath(path).c_str());
}

// Removes a folder that the Mac world sees as empty: one holding nothing but sidecars left
// behind by items that are gone.
OSErr RemoveFolder(const std::string& path) {
    if (::rmdir(path.c_str()) == 0)
        return noErr;
    if (errno != ENOTEMPTY && errno != EEXIST)
        return ErrnoToOSErr(errno);
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return ErrnoToOSErr(errno);
    std::vector<std::string> leftovers;
    bool onlySidecars = true;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (!name.starts_with("._")) {
            onlySidecars = false;
            break;
        }
        // Copied into a string, since name points into an entry that a later readdir may
        // overwrite.
        leftovers.emplace_back(name);
    }
    ::closedir(dir);
    if (!onlySidecars)
        return fBsyErr;
    // Nothing is unlinked before the whole folder has been scanned, so a folder refused above with
    // fBsyErr keeps its sidecars.
    for (const std::string& name : leftovers)
        ::unlink(JoinPath(path, name).c_str());
    if (::rmdir(path.c_str()) != 0)
        return errno == ENOTEMPTY ? OSErr(fBsyErr) : ErrnoToOSErr(errno);
    return noErr;
}

// Renames without replacing an existing item.
OSErr RenameNoReplace(const std::string& from, const std::string& to) {
    // The kernel itself refuses a taken name here. EINVAL or ENOSYS means the flag or the call is
    // not supported; then the name is looked up before a plain rename, which would replace an
    // existing file.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return noErr;
    if (errno != EINVAL && errno != ENOSYS)
        return errno == EEXIST ? OSErr(dupFNErr) : ErrnoToOSErr(errno);
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0)
        return dupFNErr;
    if (::rename(from.c_str(), to.c_str()) != 0)
        return ErrnoToOSErr(errno);
    return noErr;
}

OSErr ReadFinderBytes(const std::string& path, uint8_t bytes[kFinderInfoSize]) {
    std::memset(bytes, 0, kFinderInfoSize);
    return WithSidecar(path, false, false, [&](Sidecar* sidecar) {
        return sidecar ? sidecar->ReadFinderInfo(bytes) : OSErr(noErr);
    });
}

template <typename DirIdOut>
OSErr DirCreate(const FSSpec* spec, DirIdOut* createdDirID) {
    if (!spec)
        return paramErr;
    ResolvedItem item;
    if (OSErr err = ResolveSpec(*spec, item); err != noErr)
        return err;
    if (item.exists)
        return dupFNErr;
    if (::mkdir(item.path.c_str(), 0777) != 0)
        return ErrnoToOSErr(errno);
    // An old sidecar under this name would otherwise pass for the new folder's.
    RemoveSidecarOf(item.path);
    if (createdDirID)
        *createdDirID = NodeIdForPath(item.path);
    return noErr;
}

} // namespace

// A missing last item still fills *spec and returns fnfErr, so the caller can go on to create it.
// A null or empty fileName names the folder dirID itself.
OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, FSSpec* spec) {
    if (!spec)
        return paramErr;
    ResolvedItem item;
    const size_t n = fileName ? fileName[0] : 0;
    if (OSErr err = ResolveMacPath(vRefNum, dirID, fileName ? fileName + 1 : nullptr, n, item);
        err != noErr)
        return err;
    // Built in a local so that *spec stays as it was when the name has no valid Mac form.
    FSSpec made;
    if (SpecForPath(item.path, made) != noErr)
        return bdNamErr;
    *spec = made;
    return item.exists ? noErr : fnfErr;
}

OSErr FSpCreate(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode scriptTag) {
    if (!spec)
        return paramErr;
    ResolvedItem item;
    if (OSErr err = ResolveSpec(*spec, item); err != noErr)
        return err;
    if (item.exists)
        return dupFNErr;
    auto lock = LockForks();
    // O_EXCL fails with EEXIST if the name was taken since the check above, which ErrnoToOSErr
    // turns into dupFNErr.
    int fd = ::open(item.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return ErrnoToOSErr(errno);
    ::close(fd);
    // A sidecar left behind by an earlier item of this name is not the new file's.
    RemoveSidecarOf(item.path);
    // Absent Finder information reads as zeros anyway, so a file without type and creator gets no
    // sidecar.
    if (creator == 0 && fileType == 0)
        return noErr;
    FInfo info{};
    info.fdType = fileType;
    info.fdCreator = creator;
    FXInfo ext{};
    // Stored with the high bit set: scriptTag 1 becomes 0x81, while a negative tag leaves 0.
    if (scriptTag >= 0)
        ext.fdScript = SInt8(0x80 | (scriptTag & 0x7F));
    uint8_t bytes[kFinderInfoSize];
    EncodeFileFinderInfo(info, ext, bytes);
    OSErr err = WithSidecar(item.path, true, true, [&](Sidecar* sidecar) -> OSErr {
        return sidecar->WriteFinderInfo(bytes);
    });
    // A file without its type and creator must not remain, so a failed sidecar write undoes the
    // creation.
    if (err != noErr) {
        ::unlink(item.path.c_str());
        RemoveSidecarOf(item.path);
    }
    return err;
}

OSErr FSpDirCreate(const FSSpec* spec, ScriptCode, long* createdDirID) {
    return DirCreate(spec, createdDirID);
}

OSErr FSpDirCreate(const FSSpec* spec, ScriptCode, SInt32* createdDirID) {
    return DirCreate(spec, createdDirID);
}

// Refuses the root, then takes one of two ways: a folder goes through RemoveFolder, while a file
// or link is refused as long as OpenForkAttributes reports an open fork. The item's own sidecar
// goes last, so a refused delete keeps it.
OSErr FSpDelete(const FSSpec* spec) {
    ResolvedItem item;
    if (OSErr err = ResolveExisting(spec, item); err != noErr)
        return err;
    if (item.path == "/")
        return fBsyErr;
    auto lock = LockForks();
    if (IsRealDirectory(item.path)) {
        if (OSErr err = RemoveFolder(item.path); err != noErr)
            return err;
        RemoveSidecarOf(item.path);
        return noErr;
    }
    FileKey key;
    if (KeyOfPath(item.path, key) && OpenForkAttributes(key) != 0)
        return fBsyErr;
    if (::unlink(item.path.c_str()) != 0)
        return ErrnoToOSErr(errno);
    RemoveSidecarOf(item.path);
    return noErr;
}

// Moves the item, then its sidecar, and updates the node table and the open forks only after the
// renames on disk succeeded. Existing ids and FSRefs thus follow the item to its new name.
OSErr FSpRename(const FSSpec* spec, ConstStr255Param newName) {
    ResolvedItem item;
    if (OSErr err = ResolveExisting(spec, item); err != noErr)
        return err;
    if (!newName || newName[0] == 0 || newName[0] > 63)
        return bdNamErr;
    std::string leaf;
    if (OSErr err = MacNameToPosix(newName + 1, newName[0], leaf); err != noErr)
        return err;
    if (item.path == "/")
        return bdNamErr;
    const std::string target = JoinPath(ParentPath(item.path), leaf);
    // Renaming to the same name must end here, as RenameNoReplace would find the item itself and
    // report dupFNErr.
    if (target == item.path)
        return noErr;
    auto lock = LockForks();
    if (OSErr err = RenameNoReplace(item.path, target); err != noErr)
        return err;
    const std::string oldSidecar = SidecarPath(item.path);
    const std::string newSidecar = SidecarPath(target);
    struct stat st;
    // If the sidecar cannot follow, the item is renamed back and the error returned. With no
    // sidecar to move, one lying at the new name is removed, since it would pass for this item's.
    if (::lstat(oldSidecar.c_str(), &st) == 0) {
        if (::rename(oldSidecar.c_str(), newSidecar.c_str()) != 0) {
            const OSErr err = ErrnoToOSErr(errno);
            ::rename(target.c_str(), item.path.c_str());
            return err;
        }
    } else {
        ::unlink(newSidecar.c_str());
    }
    MoveNodePaths(item.path, target);
    RenameOpenForks(item.path, target);
    return noErr;
}

// Folders give fnfErr, because FInfo describes files. kIsAlias is worked out from the item on each
// call and added to the flags read from the sidecar.
OSErr FSpGetFInfo(const FSSpec* spec, FInfo* fndrInfo) {
    if (!fndrInfo)
        return paramErr;
    ResolvedItem item;
    if (OSErr err = ResolveExisting(spec, item); err != noErr)
        return err;
    if (IsRealDirectory(item.path))
        return fnfErr;
    auto lock = LockForks();
    uint8_t bytes[kFinderInfoSize];
    if (OSErr err = ReadFinderBytes(item.path, bytes); err != noErr)
        return err;
    FXInfo ext;
    DecodeFileFinderInfo(bytes, *fndrInfo, ext);
    struct stat st;
    if (::lstat(item.path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        fndrInfo->fdFlags |= kIsAlias;
    return noErr;
}

OSErr FSpSetFInfo(const FSSpec* spec, const FInfo* fndrInfo) {
    if (!fndrInfo)
        return paramErr;
    ResolvedItem item;
    if (OSErr err = ResolveExisting(spec, item); err != noErr)
        return err;
    if (IsRealDirectory(item.path))
        return fnfErr;
    uint8_t wanted[16];
    FXInfo noExt{};
    uint8_t encoded[kFinderInfoSize];
    EncodeFileFinderInfo(*fndrInfo, noExt, encoded);
    std::memcpy(wanted, encoded, sizeof wanted);
    const bool allZero =
        std::all_of(wanted, wanted + sizeof wanted, [](uint8_t b) { return b == 0; });
    auto lock = LockForks();
    // Zeroed information needs no sidecar; an existing one is updated in place.
    return WithSidecar(item.path, true, !allZero, [&](Sidecar* sidecar) -> OSErr {
        if (!sidecar)
            return noErr;
        // The stored bytes are read first and only the first 16 replaced, so those after them are
        // written back unchanged.
        uint8_t bytes[kFinderInfoSize];
        if (OSErr err = sidecar->ReadFinderInfo(bytes); err != noErr)
            return err;
        std::memcpy(bytes, wanted, sizeof wanted);
        return sidecar->WriteFinderInfo(bytes);
    });
}

// Reads each link's text, makes it absolute and normalised, and examines the result in turn:
// "/a/link" holding "../b" leads to "/b". The outputs are written only at the end, so a failure
// leaves them untouched.
OSErr ResolveAliasFile(FSSpec* theSpec, Boolean resolveAliasChains, Boolean* targetIsFolder,
                       Boolean* wasAliased) {
    ResolvedItem item;
    if (OSErr err = ResolveExisting(theSpec, item); err != noErr)
        return err;
    std::string path = item.path;
    bool aliased = false;
    for (int hop = 0;; ++hop) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            return fnfErr;
        if (!S_ISLNK(st.st_mode))
            break;
        if (hop == kMaxAliasHops)
            return fnfErr;
        // One byte more than the reported size: if readlink fills it all, the target may have been
        // cut and is refused. A reported size of 0 gets 256 bytes instead.
        std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t len = ::readlink(path.c_str(), target.data(), target.size());
        if (len < 0 || size_t(len) >= target.size())
            return fnfErr;
        std::string link(target.data(), size_t(len));
        path = NormalizePath(link.starts_with("/") ? link : JoinPath(ParentPath(path), link));
        aliased = true;
        if (!resolveAliasChains) {
            // The loop ends after this one link, so the new path is checked now; with chains the
            // next round's lstat does it.
            if (::lstat(path.c_str(), &st) != 0)
                return fnfErr;
            break;
        }
    }
    FSSpec resolved;
    if (OSErr err = SpecForPath(path, resolved); err != noErr)
        return err;
    *theSpec = resolved;
    struct stat st;
    // Follows links, because without chains path may itself still be a link.
    if (targetIsFolder)
        *targetIsFolder = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (wasAliased)
        *wasAliased = aliased;
    return noErr;
}

OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef) {
    if (!newRef)
        return paramErr;
    ResolvedItem item;
    if (OSErr err = ResolveExisting(source, item); err != noErr)
        return err;
    MakeRefForPath(item.path, *newRef);
    return noErr;
}

OSErr FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory) {
    if (!path || !ref)
        return paramErr;
    // Tested before NormalizePath, which would turn an empty path into the current directory.
    if (path[0] == 0)
        return fnfErr;
    const std::string normalized = NormalizePath(reinterpret_cast<const char*>(path));
    struct stat st;
    if (::stat(normalized.c_str(), &st) != 0)
        return errno == ENOENT ? OSErr(fnfErr) : ErrnoToOSErr(errno);
    MakeRefForPath(normalized, *ref);
    if (isDirectory)
        *isDirectory = S_ISDIR(st.st_mode);
    return noErr;
}

OSErr FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
    if (!path)
        return errFSBadBuffer;
    std::string p;
    if (OSErr err = PathOfRef(ref, p); err != noErr)
        return err;
    // Counts the closing NUL: "/a" needs a maxPathSize of at least 3.
    if (p.size() + 1 > maxPathSize)
        return errFSNameTooLong;
    std::memcpy(path, p.c_str(), p.size() + 1);
    return noErr;
}

// Equal paths settle it without the disk. Different paths can still lead to one file, as hard
// links do, so the file keys are compared next; if either key cannot be had, the references count
// as different.
OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2) {
    std::string a;
    std::string b;
    if (OSErr err = PathOfRef(ref1, a); err != noErr)
        return err;
    if (OSErr err = PathOfRef(ref2, b); err != noErr)
        return err;
    if (a == b)
        return noErr;
    FileKey ka;
    FileKey kb;
    if (KeyOfPath(a, ka) && KeyOfPath(b, kb) && ka == kb)
        return noErr;
    return errFSRefsDifferent;
}

namespace fv::files {

OSErr SpecToPath(const FSSpec& spec, std::string& path) {
    ResolvedItem item;
    if (OSErr err = ResolveSpec(spec, item); err != noErr)
        return err;
    path = item.path;
    return noErr;
}

// Requires the parent folder, except for the root, which has none. spec is set before the last
// test, so fnfErr still comes with a usable specification.
OSErr PathToSpec(const std::string& path, FSSpec& spec) {
    const std::string normalized = NormalizePath(path);
    struct stat st;
    if (normalized != "/" &&
        (::stat(ParentPath(normalized).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        return dirNFErr;
    FSSpec made;
    if (OSErr err = SpecForPath(normalized, made); err != noErr)
        return err;
    spec = made;
    return ::lstat(normalized.c_str(), &st) == 0 ? noErr : fnfErr;
}

OSErr DirIDForPath(const std::string& path, int32_t& dirID) {
    const std::string normalized = NormalizePath(path);
    struct stat st;
    if (::stat(normalized.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return dirNFErr;
    dirID = NodeIdForPath(normalized);
    return noErr;
}

// Answers from the node table alone, so a caller that needs the folder to exist must check the
// disk itself.
OSErr PathForDirID(int32_t dirID, std::string& path) {
    if (dirID == 0)
        dirID = fsRtDirID;
    return PathForNodeId(dirID, path) ? noErr : dirNFErr;
}

} // namespace fv::files
