// Inside the File Manager: the process-wide table of node ids (directory ids and the ids
// behind FSRefs), POSIX path handling and the conversion of names between the two worlds.
#pragma once

#include "toolbox/Files.h"

#include <string>
#include <string_view>

namespace fv::files {

// The node id of a normalised absolute path, assigned on first use ("/" is fsRtDirID).
int32_t NodeIdForPath(const std::string& path);
// The path of a node id; false when the id was never handed out.
bool PathForNodeId(int32_t id, std::string& path);
// Rebinds the ids of `from` and everything below it to `to` (a folder was renamed).
void MoveNodePaths(const std::string& from, const std::string& to);

// A lexically normalised absolute path: relative paths start at the current directory,
// "." and ".." and repeated separators are resolved without touching the disk.
std::string NormalizePath(std::string_view path);
std::string ParentPath(const std::string& path);
std::string LeafName(const std::string& path);
std::string JoinPath(const std::string& dir, const std::string& leaf);

// A Mac name (script bytes) as a POSIX name, checked (see Files.h): noErr or bdNamErr.
OSErr MacNameToPosix(const unsigned char* bytes, size_t n, std::string& posix);
// A POSIX name as a Mac Pascal string of at most capacity - 1 bytes: noErr or bdNamErr.
OSErr PosixNameToMac(const std::string& posix, unsigned char* pstr, size_t capacity);
// True for names the Mac world never sees: ".", "..", and sidecars ("._name").
bool IsHiddenFromCatalog(std::string_view posix);

// An item located from a volume, a directory id and a Mac name or path.
struct ResolvedItem {
    std::string path;    // the item's POSIX path
    bool exists = false; // the item itself exists (links are not followed)
};

// Resolves (vRefNum, dirID, Mac name or path) per the rules of FSMakeFSSpec: noErr when the
// item's folder exists (the item itself may be missing), else nsvErr, dirNFErr or bdNamErr.
OSErr ResolveMacPath(int16_t vRefNum, int32_t dirID, const unsigned char* name, size_t n,
                     ResolvedItem& item);
OSErr ResolveSpec(const FSSpec& spec, ResolvedItem& item);
// The FSSpec of an absolute normalised POSIX path (noErr or bdNamErr).
OSErr SpecForPath(const std::string& path, FSSpec& spec);

// FSRefs hold a node id: the reference of a path, and the path of a reference (paramErr for a
// null pointer, errFSBadFSRef for a reference this process never made).
void MakeRefForPath(const std::string& path, FSRef& ref);
OSErr PathOfRef(const FSRef* ref, std::string& path);

// The File Manager's code for an errno value.
OSErr ErrnoToOSErr(int err);

// Seconds since 1904-01-01 (UTC), the Mac's time base, of a POSIX time.
uint32_t MacSecondsFromUnix(int64_t unixSeconds);

} // namespace fv::files
