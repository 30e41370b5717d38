/*
 * Maps absolute POSIX paths to numeric ids and back, and translates between Mac names, FSSpecs,
 * FSRefs and those paths. ResolveMacPath turns a directory id into a starting path, then climbs or
 * descends one component at a time, converting each name with MacNameToPosix. In the other
 * direction SpecForPath stores the parent's id with the leaf's Mac name, while MakeRefForPath
 * stores the id of the whole path. Both directions share one process-wide table behind a mutex. It
 * compares paths as plain strings and never looks at the disk, so callers must pass normalised
 * paths and call MoveNodePaths after a rename.
 */
#include "toolbox/FileNodes.h"

#include "toolbox/TextEncoding.h"

#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace fv::files {

namespace {

// Ids below this are reserved, as on HFS.
constexpr int32_t kFirstNodeId = 16;

class NodeTable {
public:
    // Hands out ids in order of first request, 16, then 17. Lookup and insert share one lock, so
    // two threads asking for the same new path get the same id.
    int32_t IdFor(const std::string& path) {
        if (path == "/")
            return fsRtDirID;
        std::lock_guard lock(mutex_);
        auto it = ids_.find(path);
        if (it != ids_.end())
            return it->second;
        int32_t id = next_++;
        ids_.emplace(path, id);
        paths_.emplace(id, path);
        return id;
    }

    bool PathFor(int32_t id, std::string& path) {
        if (id == fsRtDirID) {
            path.assign(1, '/');
            return true;
        }
        std::lock_guard lock(mutex_);
        auto it = paths_.find(id);
        if (it == paths_.end())
            return false;
        path = it->second;
        return true;
    }

    // Rewrites the path of each stored node at or below from and keeps its id. With from "/a" and
    // to "/b", "/a/x" becomes "/b/x", while "/ab" stays because the prefix tested is "/a/".
    void Move(const std::string& from, const std::string& to) {
        std::lock_guard lock(mutex_);
        // Collected first, because the second loop erases from paths_ and could remove the entry a
        // running iteration stands on.
        std::vector<std::pair<int32_t, std::string>> moved;
        const std::string prefix = from + "/";
        for (const auto& [id, path] : paths_) {
            if (path == from)
                moved.emplace_back(id, to);
            else if (path.compare(0, prefix.size(), prefix) == 0)
                moved.emplace_back(id, to + path.substr(from.size()));
        }
        for (const auto& [id, path] : moved) {
            ids_.erase(paths_[id]);
            // A node that took the new path's place before keeps its id but loses the path.
            auto old = ids_.find(path);
            if (old != ids_.end())
                paths_.erase(old->second);
            ids_[path] = id;
            paths_[id] = path;
        }
    }

private:
    std::mutex mutex_;
    int32_t next_ = kFirstNodeId;
    std::unordered_map<std::string, int32_t> ids_;
    std::unordered_map<int32_t, std::string> paths_;
};

NodeTable& Nodes() {
    static NodeTable table;
    return table;
}

// Follows links, so a link to a folder counts as a folder.
bool IsDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool VolumeNameMatches(const unsigned char* bytes, size_t n) {
    const size_t len = std::strlen(kFVVolumeName);
    if (n != len)
        return false;
    for (size_t i = 0; i < n; ++i) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(bytes[i]) != lower(static_cast<unsigned char>(kFVVolumeName[i])))
            return false;
    }
    return true;
}

} // namespace

int32_t NodeIdForPath(const std::string& path) {
    return Nodes().IdFor(path);
}

bool PathForNodeId(int32_t id, std::string& path) {
    return Nodes().PathFor(id, path);
}

void MoveNodePaths(const std::string& from, const std::string& to) {
    Nodes().Move(from, to);
}

// Stacks the components and pops one for each "..", so "/a/./b//../c" gives "/a/c" and a ".." at
// the root is dropped.
std::string NormalizePath(std::string_view path) {
    std::string base;
    if (path.empty() || path[0] != '/') {
        std::vector<char> buffer(4096);
        while (!::getcwd(buffer.data(), buffer.size())) {
            if (errno != ERANGE)
                return "/";
            buffer.resize(buffer.size() * 2);
        }
        base = buffer.data();
    }
    // These views point into base and path, so both must stay unchanged until out is built.
    std::vector<std::string_view> parts;
    auto split = [&parts](std::string_view s) {
        size_t i = 0;
        while (i <= s.size()) {
            size_t j = s.find('/', i);
            if (j == std::string_view::npos)
                j = s.size();
            std::string_view part = s.substr(i, j - i);
            if (part == "..") {
                if (!parts.empty())
                    parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            i = j + 1;
        }
    };
    split(base);
    split(path);
    std::string out;
    for (std::string_view part : parts) {
        out += '/';
        out += part;
    }
    return out.empty() ? "/" : out;
}

std::string ParentPath(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string LeafName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string& dir, const std::string& leaf) {
    if (dir == "/")
        return "/" + leaf;
    return dir + "/" + leaf;
}

bool IsHiddenFromCatalog(std::string_view posix) {
    return posix == "." || posix == ".." || posix.starts_with("._");
}

OSErr MacNameToPosix(const unsigned char* bytes, size_t n, std::string& posix) {
    if (n == 0 || n > 255)
        return bdNamErr;
    // A NUL inside would cut the name short once it reaches a system call as a C string.
    if (std::memchr(bytes, 0, n))
        return bdNamErr;
    const ScriptCode script = text::SystemScript();
    std::string utf8 = text::MacToUtf8(bytes, n, script);
    // Only names that convert both ways without loss address a file.
    std::optional<std::string> back = text::Utf8ToMac(utf8, script);
    if (!back || back->size() != n || std::memcmp(back->data(), bytes, n) != 0)
        return bdNamErr;
    // Swapped only now, since the round trip above compares with the original bytes. Left alone,
    // the '/' in "a/b" would split one name into two path components.
    for (char& c : utf8) {
        if (c == '/')
            c = ':';
    }
    // Measured again after conversion, as UTF-8 can be longer: 200 two-byte characters take 400
    // bytes.
    if (utf8.size() > 255 || IsHiddenFromCatalog(utf8))
        return bdNamErr;
    posix = std::move(utf8);
    return noErr;
}

OSErr PosixNameToMac(const std::string& posix, unsigned char* pstr, size_t capacity) {
    std::string swapped = posix;
    for (char& c : swapped) {
        if (c == ':')
            c = '/';
    }
    return text::Utf8ToPString(swapped, pstr, capacity, text::SystemScript()) ? noErr : bdNamErr;
}

// Picks a start folder, then walks the components, of which only the last may be missing.
// "Linux:usr:lib" ignores dirID and ends at "/usr/lib".
OSErr ResolveMacPath(int16_t vRefNum, int32_t dirID, const unsigned char* name, size_t n,
                     ResolvedItem& item) {
    if (vRefNum != 0 && vRefNum != kFVVolumeRefNum)
        return nsvErr;
    std::string current;
    size_t pos = 0;
    const unsigned char* colon =
        n ? static_cast<const unsigned char*>(std::memchr(name, ':', n)) : nullptr;
    if (colon && colon != name) {
        // A full path: the volume's name, then the path from the root.
        if (!VolumeNameMatches(name, size_t(colon - name)))
            return nsvErr;
        current = "/";
        pos = size_t(colon - name) + 1;
    } else if (dirID == fsRtParID) {
        // The only item in the root's parent is the volume itself.
        if (n == 0 || !VolumeNameMatches(name, n))
            return n == 0 ? dirNFErr : fnfErr;
        item.path.assign(1, '/');
        item.exists = true;
        return noErr;
    } else {
        // An id can belong to a file, or to a folder that is gone by now, so a known id is still
        // checked on disk.
        if (dirID == 0)
            current = "/";
        else if (!PathForNodeId(dirID, current) || !IsDirectory(current))
            return dirNFErr;
        // The leading colon only marks a relative path. In "::b" the walk starts at the second
        // colon, finds an empty component, climbs once and then takes b.
        if (colon == name)
            pos = 1;
    }

    while (pos < n) {
        size_t end = pos;
        while (end < n && name[end] != ':')
            ++end;
        if (end == pos) {
            // An empty component between two colons climbs one folder.
            if (current == "/")
                return dirNFErr;
            current = ParentPath(current);
            pos = end + 1;
            continue;
        }
        std::string component;
        if (OSErr err = MacNameToPosix(name + pos, end - pos, component); err != noErr)
            return err;
        std::string next = JoinPath(current, component);
        if (end == n) {
            struct stat st;
            item.path = std::move(next);
            item.exists = ::lstat(item.path.c_str(), &st) == 0;
            return noErr;
        }
        if (!IsDirectory(next))
            return dirNFErr;
        current = std::move(next);
        pos = end + 1;
    }
    // Reached when the name is empty, ends in a colon or ends by climbing; the result is the
    // folder the walk stands on.
    item.path = current;
    item.exists = true;
    return noErr;
}

// name[0] is the length byte, capped at 63 so that a larger value cannot lead past the 64-byte
// field.
OSErr ResolveSpec(const FSSpec& spec, ResolvedItem& item) {
    return ResolveMacPath(spec.vRefNum, spec.parID, spec.name + 1,
                          std::min<size_t>(spec.name[0], 63), item);
}

// Combines the parent's id with the leaf's name. The root has no leaf, so it becomes the volume's
// name under fsRtParID.
OSErr SpecForPath(const std::string& path, FSSpec& spec) {
    std::memset(&spec, 0, sizeof spec);
    spec.vRefNum = kFVVolumeRefNum;
    if (path == "/") {
        spec.parID = fsRtParID;
        fv::pstr::FromC(kFVVolumeName, spec.name, sizeof spec.name);
        return noErr;
    }
    spec.parID = NodeIdForPath(ParentPath(path));
    return PosixNameToMac(LeafName(path), spec.name, sizeof spec.name);
}

namespace {
constexpr uint32_t kRefMagic = 'fvRf';
}

// Bytes 0 to 3 hold the marker and 4 to 7 the id, high byte first, so id 16 is stored as 0, 0, 0,
// 16.
void MakeRefForPath(const std::string& path, FSRef& ref) {
    std::memset(&ref, 0, sizeof ref);
    const uint32_t id = uint32_t(NodeIdForPath(path));
    for (int i = 0; i < 4; ++i) {
        ref.hidden[i] = uint8_t(kRefMagic >> (24 - 8 * i));
        ref.hidden[4 + i] = uint8_t(id >> (24 - 8 * i));
    }
}

OSErr PathOfRef(const FSRef* ref, std::string& path) {
    if (!ref)
        return paramErr;
    uint32_t magic = 0;
    uint32_t id = 0;
    for (int i = 0; i < 4; ++i) {
        magic = (magic << 8) | ref->hidden[i];
        id = (id << 8) | ref->hidden[4 + i];
    }
    if (magic != kRefMagic || !PathForNodeId(int32_t(id), path))
        return errFSBadFSRef;
    return noErr;
}

OSErr ErrnoToOSErr(int err) {
    switch (err) {
    case 0:
        return noErr;
    case ENOENT:
        return fnfErr;
    case ENOTDIR:
        return dirNFErr;
    case EACCES:
    case EPERM:
        return permErr;
    case EROFS:
        return wPrErr;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return dskFulErr;
    case EEXIST:
        return dupFNErr;
    case ENAMETOOLONG:
        return bdNamErr;
    case EMFILE:
    case ENFILE:
        return tmfoErr;
    case EISDIR:
        return notAFileErr;
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
        return fBsyErr;
    case ENOMEM:
        return memFullErr;
    default:
        return ioErr;
    }
}

// Shifts and clamps to 32 bits: 0 becomes 2082844800, and anything above 2212122495 becomes
// UINT32_MAX.
uint32_t MacSecondsFromUnix(int64_t unixSeconds) {
    constexpr int64_t kMacEpochOffset = 2082844800;
    int64_t mac = unixSeconds + kMacEpochOffset;
    if (mac < 0)
        return 0;
    if (mac > int64_t(UINT32_MAX))
        return UINT32_MAX;
    return static_cast<uint32_t>(mac);
}

} // namespace fv::files
