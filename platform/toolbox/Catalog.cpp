// Catalogue queries: the parameter-block call (by index, by name, by directory id) and the
// catalogue information of an FSRef.
#include "toolbox/AppleDouble.h"
#include "toolbox/FileNodes.h"
#include "toolbox/Files.h"
#include "toolbox/Forks.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <limits>
#include <sys/stat.h>
#include <vector>

using namespace fv::files;

namespace {

// Names handed out through ioNamePtr: callers pass Str63 buffers as often as Str255 ones.
constexpr size_t kCatalogNameCapacity = sizeof(Str63);

// One listed item under both its names: the name on disk, used for paths and for sorting, and its
// Pascal form.
struct FolderEntry {
    std::string posix;
    Str63 macName;
};

// The items of a folder that the Mac world can see and name, in name order. Sidecars are
// left out, and so are names that have no form in the system script or are longer than 63
// bytes there (no specification could address them).
OSErr ListFolder(const std::string& path, std::vector<FolderEntry>& entries) {
    // Cleared before the folder is opened, so a failed call leaves an empty list and not a former
    // one; FillCatInfo relies on this when it ignores the result and counts no items.
    entries.clear();
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return errno == ENOENT || errno == ENOTDIR ? OSErr(dirNFErr) : ErrnoToOSErr(errno);
    while (dirent* entry = ::readdir(dir)) {
        FolderEntry e;
        e.posix = entry->d_name;
        if (IsHiddenFromCatalog(e.posix))
            continue;
        // An item whose name cannot be converted is skipped rather than failing the listing, so
        // indexes count the addressable items alone.
        if (PosixNameToMac(e.posix, e.macName, sizeof e.macName) != noErr)
            continue;
        entries.push_back(std::move(e));
    }
    ::closedir(dir);
    // readdir promises no order, and GetCatInfo lists the folder again for each index, so the
    // order must be the same every time. Names compare by byte: "Zoo" comes before "apple".
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.posix < b.posix; });
    return noErr;
}

// Sizes in the parameter block are signed 32-bit. A length of 3221225472 bytes is reported as
// 2147483647 and not as a negative number.
SInt32 Clamp32(uint64_t v) {
    return v > uint64_t(std::numeric_limits<SInt32>::max()) ? std::numeric_limits<SInt32>::max()
                                                            : SInt32(v);
}

// The root has no parent path to look up, so it gets the fixed id fsRtParID.
SInt32 ParentIdOf(const std::string& path) {
    return path == "/" ? fsRtParID : NodeIdForPath(ParentPath(path));
}

// Finder information of an item; a damaged sidecar reads as none, so that one bad sidecar
// does not stop a walk through its folder.
void FinderBytesOf(const std::string& path, uint8_t bytes[kFinderInfoSize]) {
    // Without a sidecar the callback succeeds and leaves `bytes` untouched, so the caller must
    // pass a zeroed buffer.
    OSErr err = WithSidecar(path, false, false, [&](Sidecar* sidecar) {
        return sidecar ? sidecar->ReadFinderInfo(bytes) : OSErr(noErr);
    });
    if (err != noErr)
        std::memset(bytes, 0, kFinderInfoSize);
}

// An error from WithSidecar is dropped: the length then stays 0, as for a file without a resource
// fork.
uint64_t ResourceLengthOf(const std::string& path) {
    uint64_t length = 0;
    WithSidecar(path, false, false, [&](Sidecar* sidecar) -> OSErr {
        length = sidecar ? sidecar->ResourceForkLength() : 0;
        return noErr;
    });
    return length;
}

// The root has no leaf name, so it goes by the volume's name.
OSErr NameOf(const std::string& path, unsigned char* name, size_t capacity) {
    if (path == "/") {
        fv::pstr::FromC(kFVVolumeName, name, capacity);
        return noErr;
    }
    return PosixNameToMac(LeafName(path), name, capacity);
}

// Fills the block for the item at `path`, as a folder or as a file. `writeName` is false when the
// name buffer held the caller's input or should be left alone.
OSErr FillCatInfo(CInfoPBRec& pb, const std::string& path, bool writeName) {
    // lstat describes a link itself, so a link to a folder takes the file branch below and is not
    // counted as a folder.
    struct stat lst;
    if (::lstat(path.c_str(), &lst) != 0)
        return errno == ENOENT ? OSErr(fnfErr) : ErrnoToOSErr(errno);
    if (writeName && pb.hFileInfo.ioNamePtr) {
        if (OSErr err = NameOf(path, pb.hFileInfo.ioNamePtr, kCatalogNameCapacity); err != noErr)
            return err;
    }
    pb.hFileInfo.ioVRefNum = kFVVolumeRefNum;
    pb.hFileInfo.ioFRefNum = 0;
    pb.hFileInfo.ioACUser = 0;
    uint8_t finder[kFinderInfoSize] = {};
    // Held until the function returns: the sidecar reads and the flags of open forks below all
    // happen under this one lock.
    auto lock = LockForks();
    FinderBytesOf(path, finder);

    if (S_ISDIR(lst.st_mode)) {
        DirInfo& d = pb.dirInfo;
        d.ioFlAttrib = kioFlAttribDirMask;
        DecodeDirFinderInfo(finder, d.ioDrUsrWds, d.ioDrFndrInfo);
        d.ioDrDirID = NodeIdForPath(path);
        d.ioDrParID = ParentIdOf(path);
        std::vector<FolderEntry> entries;
        // The result is ignored on purpose: a folder that cannot be opened still has its other
        // information, with a count of 0.
        ListFolder(path, entries);
        // The count field has 16 bits, so larger folders report 65535 instead of wrapping round.
        d.ioDrNmFls = UInt16(std::min<size_t>(entries.size(), 0xFFFF));
        d.ioDrCrDat = MacSecondsFromUnix(lst.st_mtime);
        d.ioDrMdDat = MacSecondsFromUnix(lst.st_mtime);
        d.ioDrBkDat = 0;
        return noErr;
    }

    HFileInfo& f = pb.hFileInfo;
    struct stat st = lst;
    // A link reads as an alias file; its sizes are those of what it points to.
    const bool isLink = S_ISLNK(lst.st_mode);
    // A link whose target is gone falls back to the link's own data, since a failed stat leaves
    // nothing usable in `st`.
    if (isLink && ::stat(path.c_str(), &st) != 0)
        st = lst;
    FileKey key{lst.st_dev, lst.st_ino};
    SInt8 attributes = OpenForkAttributes(key);
    // Locked means that nobody has a write bit: mode 0444 gives 0 and locks, 0644 leaves 0200 and
    // does not. Links are left out because `st` holds the target's mode.
    if (!isLink && (st.st_mode & 0222) == 0)
        attributes = SInt8(attributes | kioFlAttribLockedMask);
    f.ioFlAttrib = attributes;
    DecodeFileFinderInfo(finder, f.ioFlFndrInfo, f.ioFlXFndrInfo);
    if (isLink)
        f.ioFlFndrInfo.fdFlags |= kIsAlias;
    f.ioDirID = NodeIdForPath(path);
    f.ioFlParID = ParentIdOf(path);
    f.ioFlStBlk = 0;
    f.ioFlLgLen = Clamp32(uint64_t(st.st_size));
    // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are 4096
    // bytes.
    f.ioFlPyLen = Clamp32(uint64_t(st.st_blocks) * 512);
    f.ioFlRStBlk = 0;
    f.ioFlRLgLen = Clamp32(ResourceLengthOf(path));
    f.ioFlRPyLen = f.ioFlRLgLen;
    f.ioFlCrDat = MacSecondsFromUnix(st.st_mtime);
    f.ioFlMdDat = MacSecondsFromUnix(st.st_mtime);
    f.ioFlBkDat = 0;
    f.ioFlClpSiz = 0;
    return noErr;
}

// The index chooses the query: above 0 the item at that place in the folder, 0 with a non-empty
// name the named item, anything else the directory of the given id.
OSErr GetCatInfo(CInfoPBRec& pb) {
    HFileInfo& f = pb.hFileInfo;
    if (f.ioVRefNum != 0 && f.ioVRefNum != kFVVolumeRefNum)
        return nsvErr;
    if (f.ioFDirIndex > 0) {
        std::string folder;
        if (OSErr err = PathForDirID(f.ioDirID, folder); err != noErr)
            return err;
        std::vector<FolderEntry> entries;
        if (OSErr err = ListFolder(folder, entries); err != noErr)
            return err;
        // This is how a walk by rising index ends: in a folder of 3 items, index 4 gives fnfErr.
        if (size_t(f.ioFDirIndex) > entries.size())
            return fnfErr;
        const FolderEntry& entry = entries[size_t(f.ioFDirIndex) - 1];
        return FillCatInfo(pb, JoinPath(folder, entry.posix), true);
    }
    if (f.ioFDirIndex == 0 && f.ioNamePtr && f.ioNamePtr[0] > 0) {
        ResolvedItem item;
        if (OSErr err =
                ResolveMacPath(f.ioVRefNum, f.ioDirID, f.ioNamePtr + 1, f.ioNamePtr[0], item);
            err != noErr)
            return err;
        // Resolving can succeed for an item that does not exist, so existence is checked
        // separately.
        if (!item.exists)
            return fnfErr;
        return FillCatInfo(pb, item.path, false);
    }
    std::string folder;
    if (OSErr err = PathForDirID(pb.dirInfo.ioDrDirID, folder); err != noErr)
        return err;
    // An id can still have a path after its folder was removed or replaced by a file, so the disk
    // is asked again.
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return dirNFErr;
    // A negative index asks for the folder's name too; with index 0 the buffer is left as it was.
    return FillCatInfo(pb, folder, f.ioFDirIndex < 0);
}

// UTF-16 of UTF-8 text (names we made ourselves, so valid UTF-8); false when too long.
bool ToUtf16(const std::string& utf8, HFSUniStr255& out) {
    out.length = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp = c;
        size_t extra = 0;
        if (c >= 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        }
        // `i + extra` is the sequence's last byte; a sequence cut off by the end of the text must
        // not be read.
        if (extra > 0 && i + extra >= utf8.size())
            return false;
        for (size_t k = 1; k <= extra; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += extra + 1;
        if (cp == ':')
            cp = '/';
        // Beyond 16 bits a surrogate pair is needed: 0x1F600 less 0x10000 is 0xF600, giving D83D
        // and DE00. Both units must fit in the 255, so half a pair is not written.
        if (cp >= 0x10000) {
            if (out.length + 2 > 255)
                return false;
            cp -= 0x10000;
            out.unicode[out.length++] = UniChar(0xD800 | (cp >> 10));
            out.unicode[out.length++] = UniChar(0xDC00 | (cp & 0x3FF));
        } else {
            if (out.length + 1 > 255)
                return false;
            out.unicode[out.length++] = UniChar(cp);
        }
    }
    return true;
}

} // namespace

// The result goes both into ioResult and back to the caller.
OSErr PBGetCatInfoSync(CInfoPBPtr paramBlock) {
    if (!paramBlock)
        return paramErr;
    OSErr err = GetCatInfo(*paramBlock);
    paramBlock->hFileInfo.ioResult = err;
    return err;
}

// The asynchronous flag is ignored: the work is done by the time the call returns.
OSErr PBGetCatInfo(CInfoPBPtr paramBlock, Boolean) {
    return PBGetCatInfoSync(paramBlock);
}

// The bitmap is ignored and the same fields are filled whatever was asked for. Every output is
// optional, and they are written in turn, so a late error can leave earlier ones already filled.
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef) {
    std::string path;
    if (OSErr err = PathOfRef(ref, path); err != noErr)
        return err;
    CInfoPBRec pb{};
    if (OSErr err = FillCatInfo(pb, path, false); err != noErr)
        return err;
    const bool isDir = (pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask) != 0;
    if (catalogInfo) {
        FSCatalogInfo info{};
        info.nodeFlags = isDir ? kFSNodeIsDirectoryMask : 0;
        if (pb.hFileInfo.ioFlAttrib & kioFlAttribLockedMask)
            info.nodeFlags |= kFSNodeLockedMask;
        info.volume = kFVVolumeRefNum;
        info.parentDirID = UInt32(ParentIdOf(path));
        info.nodeID = UInt32(NodeIdForPath(path));
        if (isDir) {
            std::memcpy(info.finderInfo, &pb.dirInfo.ioDrUsrWds, sizeof info.finderInfo);
            std::memcpy(info.extFinderInfo, &pb.dirInfo.ioDrFndrInfo, sizeof info.extFinderInfo);
        } else {
            std::memcpy(info.finderInfo, &pb.hFileInfo.ioFlFndrInfo, sizeof info.finderInfo);
            std::memcpy(info.extFinderInfo, &pb.hFileInfo.ioFlXFndrInfo, sizeof info.extFinderInfo);
            // The block's sizes were clamped to 32 bits, so the full 64-bit lengths are fetched
            // again here.
            struct stat st;
            if (::stat(path.c_str(), &st) == 0)
                info.dataLogicalSize = UInt64(st.st_size);
            // FillCatInfo gave up its own lock on return, so the sidecar is read under a new one.
            auto lock = LockForks();
            info.rsrcLogicalSize = ResourceLengthOf(path);
        }
        *catalogInfo = info;
    }
    if (outName) {
        const std::string name = path == "/" ? std::string(kFVVolumeName) : LeafName(path);
        if (!ToUtf16(name, *outName))
            return errFSNameTooLong;
    }
    if (fsSpec) {
        if (OSErr err = SpecForPath(path, *fsSpec); err != noErr)
            return err;
    }
    if (parentRef) {
        // Nothing lies above the root, so its parent is an all-zero reference.
        if (path == "/")
            std::memset(parentRef, 0, sizeof *parentRef);
        else
            MakeRefForPath(ParentPath(path), *parentRef);
    }
    return noErr;
}
