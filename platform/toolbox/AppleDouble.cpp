/*
 * Keeps an item's Finder information and resource fork in an AppleDouble sidecar beside it, a
 * header of entries followed by their data. Opening or creating one ends in Load, which parses the
 * header into layout_; reads then find their entry there and go straight to the descriptor. Writes
 * into an existing layout first go through MakeCanonical, which rebuilds the file unless the fork
 * is already last and free to grow. The descriptor, layout_ and size_ must describe the same file,
 * so whatever swaps the descriptor calls Load again.
 */
#include "toolbox/AppleDouble.h"

#include "toolbox/FileNodes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fv::files {

namespace {

// The filler the Mac writes into its sidecars; readers ignore it.
constexpr char kMacFiller[] = "Mac OS X        ";
// Sixteen characters and the closing NUL; the characters fill header bytes 8 to 23, just before
// the entry count at 24.
static_assert(sizeof kMacFiller == 17);

// AppleDouble numbers are big-endian, so they are put together byte by byte: 0x12 0x34 gives
// 0x1234 on any host, at any alignment.
uint16_t Get16(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}
uint32_t Get32(const uint8_t* p) {
    // Widened before the shift, since a first byte of 0x80 or more would otherwise be shifted into
    // the sign bit of an int.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Loops because pread may return less than asked. Reaching the end of the file is not an error:
// the call returns noErr with got below n, and the caller decides whether that matters.
OSErr PReadAll(int fd, void* buffer, size_t n, uint64_t offset, size_t& got) {
    got = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    while (got < n) {
        ssize_t r = ::pread(fd, p + got, n - got, off_t(offset + got));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return ErrnoToOSErr(errno);
        }
        if (r == 0)
            break;
        got += size_t(r);
    }
    return noErr;
}

// Loops over partial writes until all n bytes are down. On an error the bytes already written
// stay, so callers order their writes with that in mind.
OSErr PWriteAll(int fd, const void* buffer, size_t n, uint64_t offset) {
    auto* p = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::pwrite(fd, p + done, n - done, off_t(offset + done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return ErrnoToOSErr(errno);
        }
        done += size_t(r);
    }
    return noErr;
}

// Writes a whole sidecar under a temporary name and moves it into place, so that a failure
// on the way leaves the old sidecar as it was.
OSErr ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes, mode_t mode) {
    // The temporary file sits in the sidecar's own folder because rename replaces a file in one
    // step only within one file system.
    std::string temp = JoinPath(ParentPath(path), "._fvtmp-XXXXXX");
    // mkstemp fills in the X's in place and creates the file for its owner alone, which is why the
    // wanted mode is set on it separately.
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return ErrnoToOSErr(errno);
    ::fchmod(fd, mode & 07777);
    OSErr err = PWriteAll(fd, bytes.data(), bytes.size(), 0);
    // The data must reach the disk before the rename, or a crash could leave the sidecar's name on
    // an incomplete file.
    if (err == noErr && ::fsync(fd) != 0)
        err = ErrnoToOSErr(errno);
    ::close(fd);
    if (err == noErr && ::rename(temp.c_str(), path.c_str()) != 0)
        err = ErrnoToOSErr(errno);
    if (err != noErr)
        ::unlink(temp.c_str());
    return err;
}

// Opens an existing sidecar without ever waiting: a FIFO or a device put in a sidecar's place
// would block the open itself, so the type is checked on a non-blocking descriptor first.
OSErr OpenExistingSidecar(const std::string& path, bool writable, int& fd) {
    fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        // A sidecar that is a link is not one of ours to follow.
        return errno == ELOOP ? OSErr(mapReadErr) : ErrnoToOSErr(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const OSErr err = S_ISREG(st.st_mode) ? ErrnoToOSErr(errno) : OSErr(mapReadErr);
        ::close(fd);
        fd = -1;
        return err;
    }
    // Once the file is known to be a regular one the non-blocking flag has done its work; failing
    // to clear it is not treated as an error.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return noErr;
}

// The smallest sidecar: a header with two entries, 32 zero bytes of Finder information and an
// empty fork. With a 26-byte header and 12 bytes per entry, the information starts at 50 and the
// fork at 82, which is also the file's length. That already meets MakeCanonical's test, so the
// first write needs no rebuild.
std::vector<uint8_t> EmptySidecar() {
    AppleDoubleLayout layout;
    std::memcpy(layout.filler, kMacFiller, sizeof layout.filler);
    layout.entries.push_back({kEntryFinderInfo, 0, kFinderInfoSize});
    layout.entries.push_back({kEntryResourceFork, 0, 0});
    const uint32_t header = uint32_t(layout.HeaderSize());
    layout.entries[0].offset = header;
    layout.entries[1].offset = header + uint32_t(kFinderInfoSize);
    std::vector<uint8_t> bytes = SerializeAppleDoubleHeader(layout);
    bytes.resize(header + kFinderInfoSize, 0);
    return bytes;
}

} // namespace

// Returns null when the entry is absent. The pointer goes into entries, so it must be looked up
// again after anything that may reload the layout.
const AppleDoubleEntry* AppleDoubleLayout::Find(uint32_t id) const {
    for (const AppleDoubleEntry& e : entries) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}

// Checks a header completely before anything relies on its offsets. The span needs to hold only
// the header, while fileSize is the length of the whole file, against which the entries are
// measured. On failure the layout may be partly filled, so Load passes a local one.
OSErr ParseAppleDouble(std::span<const uint8_t> bytes, uint64_t fileSize,
                       AppleDoubleLayout& layout) {
    if (bytes.size() < kAppleDoubleHeaderSize || fileSize < kAppleDoubleHeaderSize)
        return mapReadErr;
    const uint8_t* p = bytes.data();
    if (Get32(p) != kAppleDoubleMagic)
        return mapReadErr;
    layout.version = Get32(p + 4);
    if (layout.version != kAppleDoubleVersion1 && layout.version != kAppleDoubleVersion2)
        return mapReadErr;
    std::memcpy(layout.filler, p + 8, sizeof layout.filler);
    const size_t count = Get16(p + 24);
    // With the largest count, 65535, the header ends at 26 + 65535 * 12 = 786446.
    const uint64_t headerEnd = kAppleDoubleHeaderSize + uint64_t(count) * kAppleDoubleEntrySize;
    if (headerEnd > fileSize || headerEnd > bytes.size())
        return mapReadErr;
    layout.entries.clear();
    std::vector<uint32_t> ids;
    ids.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = p + kAppleDoubleHeaderSize + i * kAppleDoubleEntrySize;
        AppleDoubleEntry entry{Get32(e), Get32(e + 4), Get32(e + 8)};
        if (entry.id == 0)
            return mapReadErr;
        ids.push_back(entry.id);
        // Added in 64 bits: offset 0xFFFFFFFF with length 2 would wrap to 1 in 32 bits and pass.
        if (uint64_t(entry.offset) + entry.length > fileSize)
            return mapReadErr;
        // An empty entry occupies no bytes, so its offset may point into the header.
        if (entry.length > 0 && entry.offset < headerEnd)
            return mapReadErr;
        layout.entries.push_back(entry);
    }
    // Sorted, so that a header of 65535 entries costs no more than reading it.
    std::sort(ids.begin(), ids.end());
    // Find returns the first match, so a second entry with the same id would be unreachable.
    if (std::adjacent_find(ids.begin(), ids.end()) != ids.end())
        return mapReadErr;
    // Overlaps are sought among the entries that hold bytes. Once these are sorted by offset,
    // comparing neighbours is enough. Touching is allowed: 50 + 32 = 82 followed by an entry at 82
    // passes.
    std::vector<AppleDoubleEntry> sorted;
    for (const AppleDoubleEntry& e : layout.entries) {
        if (e.length > 0)
            sorted.push_back(e);
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.offset < b.offset; });
    for (size_t i = 1; i < sorted.size(); ++i) {
        if (uint64_t(sorted[i - 1].offset) + sorted[i - 1].length > sorted[i].offset)
            return mapReadErr;
    }
    return noErr;
}

// Writes the header alone; the offsets must already be set, and the caller appends the data they
// point to.
std::vector<uint8_t> SerializeAppleDoubleHeader(const AppleDoubleLayout& layout) {
    std::vector<uint8_t> out(layout.HeaderSize(), 0);
    Put32(out.data(), kAppleDoubleMagic);
    Put32(out.data() + 4, layout.version);
    std::memcpy(out.data() + 8, layout.filler, sizeof layout.filler);
    Put16(out.data() + 24, uint16_t(layout.entries.size()));
    for (size_t i = 0; i < layout.entries.size(); ++i) {
        uint8_t* e = out.data() + kAppleDoubleHeaderSize + i * kAppleDoubleEntrySize;
        Put32(e, layout.entries[i].id);
        Put32(e + 4, layout.entries[i].offset);
        Put32(e + 8, layout.entries[i].length);
    }
    return out;
}

// The sidecar of an item named Photo is ._Photo in the same folder.
std::string SidecarPath(const std::string& itemPath) {
    return JoinPath(ParentPath(itemPath), "._" + LeafName(itemPath));
}

// Bytes 0 to 15 hold FInfo and 16 to 31 FXInfo, at fixed big-endian offsets. Points are stored
// with v before h, and the signed casts restore negative values.
void DecodeFileFinderInfo(const uint8_t b[kFinderInfoSize], FInfo& info, FXInfo& ext) {
    info.fdType = Get32(b);
    info.fdCreator = Get32(b + 4);
    info.fdFlags = Get16(b + 8);
    info.fdLocation.v = int16_t(Get16(b + 10));
    info.fdLocation.h = int16_t(Get16(b + 12));
    info.fdFldr = int16_t(Get16(b + 14));
    ext.fdIconID = int16_t(Get16(b + 16));
    for (int i = 0; i < 3; ++i)
        ext.fdReserved[i] = int16_t(Get16(b + 18 + 2 * i));
    ext.fdScript = int8_t(b[24]);
    ext.fdXFlags = int8_t(b[25]);
    ext.fdComment = int16_t(Get16(b + 26));
    ext.fdPutAway = int32_t(Get32(b + 28));
}

// The exact inverse of DecodeFileFinderInfo; both must change together. Signed fields go through
// unsigned types with their bits kept, so an fdPutAway of -1 is stored as four 0xFF bytes and
// reads back as -1.
void EncodeFileFinderInfo(const FInfo& info, const FXInfo& ext, uint8_t b[kFinderInfoSize]) {
    Put32(b, info.fdType);
    Put32(b + 4, info.fdCreator);
    Put16(b + 8, info.fdFlags);
    Put16(b + 10, uint16_t(info.fdLocation.v));
    Put16(b + 12, uint16_t(info.fdLocation.h));
    Put16(b + 14, uint16_t(info.fdFldr));
    Put16(b + 16, uint16_t(ext.fdIconID));
    for (int i = 0; i < 3; ++i)
        Put16(b + 18 + 2 * i, uint16_t(ext.fdReserved[i]));
    b[24] = uint8_t(ext.fdScript);
    b[25] = uint8_t(ext.fdXFlags);
    Put16(b + 26, uint16_t(ext.fdComment));
    Put32(b + 28, uint32_t(ext.fdPutAway));
}

// Folders use the same 32 bytes differently: the first eight hold the window rectangle instead of
// type and creator, and bytes 16 to 23 the scroll position and open chain.
void DecodeDirFinderInfo(const uint8_t b[kFinderInfoSize], DInfo& info, DXInfo& ext) {
    info.frRect.top = int16_t(Get16(b));
    info.frRect.left = int16_t(Get16(b + 2));
    info.frRect.bottom = int16_t(Get16(b + 4));
    info.frRect.right = int16_t(Get16(b + 6));
    info.frFlags = Get16(b + 8);
    info.frLocation.v = int16_t(Get16(b + 10));
    info.frLocation.h = int16_t(Get16(b + 12));
    info.frView = int16_t(Get16(b + 14));
    ext.frScroll.v = int16_t(Get16(b + 16));
    ext.frScroll.h = int16_t(Get16(b + 18));
    ext.frOpenChain = int32_t(Get32(b + 20));
    ext.frScript = int8_t(b[24]);
    ext.frXFlags = int8_t(b[25]);
    ext.frComment = int16_t(Get16(b + 26));
    ext.frPutAway = int32_t(Get32(b + 28));
}

// Takes over the descriptor, which the destructor closes. The object is of no use until Load has
// filled layout_ and size_.
Sidecar::Sidecar(std::string itemPath, int fd, bool writable)
    : itemPath_(std::move(itemPath)), fd_(fd), writable_(writable) {}

// Closing does not force data to disk; a caller that needs that calls Flush first.
Sidecar::~Sidecar() {
    if (fd_ >= 0)
        ::close(fd_);
}

// A missing sidecar is no error: the call returns noErr and leaves out null, so callers must test
// out as well as the result.
OSErr Sidecar::Open(const std::string& itemPath, bool writable, std::unique_ptr<Sidecar>& out) {
    out.reset();
    const std::string path = SidecarPath(itemPath);
    int fd = -1;
    if (OSErr err = OpenExistingSidecar(path, writable, fd); err != noErr)
        return err == fnfErr ? OSErr(noErr) : err;
    // The object owns the descriptor before Load runs, so a header that fails to parse still gets
    // its descriptor closed.
    std::unique_ptr<Sidecar> sidecar(new Sidecar(itemPath, fd, writable));
    if (OSErr err = sidecar->Load(); err != noErr)
        return err;
    out = std::move(sidecar);
    return noErr;
}

OSErr Sidecar::Create(const std::string& itemPath, std::unique_ptr<Sidecar>& out) {
    out.reset();
    const std::string path = SidecarPath(itemPath);
    // O_EXCL makes the call fail if the name already exists, so the unlink below can only follow a
    // file this call created.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return ErrnoToOSErr(errno);
    const std::vector<uint8_t> bytes = EmptySidecar();
    OSErr err = PWriteAll(fd, bytes.data(), bytes.size(), 0);
    // Made even after a failed write, so that the descriptor has an owner on every path.
    std::unique_ptr<Sidecar> sidecar(new Sidecar(itemPath, fd, true));
    if (err == noErr)
        err = sidecar->Load();
    if (err != noErr) {
        sidecar.reset();
        ::unlink(path.c_str());
        return err;
    }
    out = std::move(sidecar);
    return noErr;
}

// Reads size_ and layout_ afresh from the current descriptor. The layout is replaced only once it
// has parsed; from then on, pointers from an earlier Find are stale.
OSErr Sidecar::Load() {
    struct stat st;
    if (::fstat(fd_, &st) != 0)
        return ErrnoToOSErr(errno);
    if (!S_ISREG(st.st_mode))
        return mapReadErr;
    size_ = uint64_t(st.st_size);
    // The header: the fixed part, then as many entries as the count says (at most 65535).
    uint8_t fixed[kAppleDoubleHeaderSize];
    size_t got = 0;
    if (OSErr err = PReadAll(fd_, fixed, sizeof fixed, 0, got); err != noErr)
        return err;
    if (got < sizeof fixed)
        return mapReadErr;
    const size_t headerSize =
        kAppleDoubleHeaderSize + size_t(Get16(fixed + 24)) * kAppleDoubleEntrySize;
    // Limited to the file's size, so a count that promises more entries than the file can hold
    // costs no large buffer; ParseAppleDouble then rejects it.
    std::vector<uint8_t> header(std::min<uint64_t>(headerSize, size_));
    if (OSErr err = PReadAll(fd_, header.data(), header.size(), 0, got); err != noErr)
        return err;
    header.resize(got);
    AppleDoubleLayout layout;
    if (OSErr err = ParseAppleDouble(header, size_, layout); err != noErr)
        return err;
    layout_ = std::move(layout);
    return noErr;
}

OSErr Sidecar::MakeWritable() {
    if (writable_)
        return noErr;
    int fd = -1;
    // The old descriptor is closed only after the new one is open, so a failure here leaves the
    // sidecar readable as before.
    if (OSErr err = OpenExistingSidecar(SidecarPath(itemPath_), true, fd); err != noErr)
        return err;
    ::close(fd_);
    fd_ = fd;
    writable_ = true;
    // The path may by now name a different file from the one first opened, so the layout is read
    // again.
    return Load();
}

OSErr Sidecar::ReadFinderInfo(uint8_t info[kFinderInfoSize]) const {
    // Cleared first, so a missing entry reads as zeros and a short one is padded with them.
    std::memset(info, 0, kFinderInfoSize);
    const AppleDoubleEntry* e = layout_.Find(kEntryFinderInfo);
    if (!e)
        return noErr;
    size_t got = 0;
    return PReadAll(fd_, info, std::min<size_t>(e->length, kFinderInfoSize), e->offset, got);
}

OSErr Sidecar::WriteFinderInfo(const uint8_t info[kFinderInfoSize]) {
    if (!writable_)
        return wrPermErr;
    if (OSErr err = MakeCanonical(); err != noErr)
        return err;
    // Looked up after MakeCanonical, which may have reloaded the layout. It also guarantees the
    // entry exists with at least 32 bytes, so no null or length test is needed.
    const AppleDoubleEntry* e = layout_.Find(kEntryFinderInfo);
    return PWriteAll(fd_, info, kFinderInfoSize, e->offset);
}

uint64_t Sidecar::ResourceForkLength() const {
    const AppleDoubleEntry* e = layout_.Find(kEntryResourceFork);
    return e ? e->length : 0;
}

// Reading at or past the end gives noErr with got at 0. Otherwise the request is cut to the fork:
// with a length of 100, 20 bytes asked for at 90 become 10.
OSErr Sidecar::ReadResourceFork(uint64_t pos, void* buffer, size_t n, size_t& got) const {
    got = 0;
    const AppleDoubleEntry* e = layout_.Find(kEntryResourceFork);
    if (!e || pos >= e->length)
        return noErr;
    const size_t wanted = size_t(std::min<uint64_t>(n, e->length - pos));
    return PReadAll(fd_, buffer, wanted, e->offset + pos, got);
}

OSErr Sidecar::WriteResourceFork(uint64_t pos, const void* buffer, size_t n) {
    if (!writable_)
        return wrPermErr;
    // Puts the fork last, so that writing past its end cannot run into another entry.
    if (OSErr err = MakeCanonical(); err != noErr)
        return err;
    const AppleDoubleEntry* e = layout_.Find(kEntryResourceFork);
    const uint64_t end = pos + n;
    // The first test catches a wrapped 64-bit sum; the second keeps the fork's end within the
    // format's 32-bit fields.
    if (end < pos || uint64_t(e->offset) + end > UINT32_MAX)
        return dskFulErr;
    // Data first, length second: if the call is cut short between them, the entry still states the
    // old length and does not claim bytes that were never written.
    if (OSErr err = PWriteAll(fd_, buffer, n, e->offset + pos); err != noErr)
        return err;
    if (end > e->length)
        return UpdateResourceForkLength(end);
    return noErr;
}

OSErr Sidecar::SetResourceForkLength(uint64_t length) {
    if (!writable_)
        return wrPermErr;
    if (OSErr err = MakeCanonical(); err != noErr)
        return err;
    const AppleDoubleEntry* e = layout_.Find(kEntryResourceFork);
    if (uint64_t(e->offset) + length > UINT32_MAX)
        return dskFulErr;
    // Shrinking: the entry first, so that an interrupted call never claims bytes past the end.
    if (length < e->length) {
        if (OSErr err = UpdateResourceForkLength(length); err != noErr)
            return err;
    }
    // When growing, the file is extended with zeros before the entry claims the new length.
    if (::ftruncate(fd_, off_t(e->offset + length)) != 0)
        return ErrnoToOSErr(errno);
    // Set here because UpdateResourceForkLength only ever raises size_, which would be wrong after
    // shrinking.
    size_ = e->offset + length;
    return UpdateResourceForkLength(length);
}

OSErr Sidecar::Flush() {
    if (fd_ >= 0 && writable_ && ::fsync(fd_) != 0)
        return ErrnoToOSErr(errno);
    return noErr;
}

// Patches just the four length bytes of the fork's entry on disk. For the second entry that is 26
// + 12 + 8 = byte 46. The copy in memory changes only after the write succeeded, so the two stay
// in step.
OSErr Sidecar::UpdateResourceForkLength(uint64_t length) {
    for (size_t i = 0; i < layout_.entries.size(); ++i) {
        AppleDoubleEntry& e = layout_.entries[i];
        if (e.id != kEntryResourceFork)
            continue;
        uint8_t field[4];
        Put32(field, uint32_t(length));
        const uint64_t at = kAppleDoubleHeaderSize + i * kAppleDoubleEntrySize + 8;
        if (OSErr err = PWriteAll(fd_, field, sizeof field, at); err != noErr)
            return err;
        e.length = uint32_t(length);
        size_ = std::max<uint64_t>(size_, uint64_t(e.offset) + length);
        return noErr;
    }
    return mapReadErr;
}

// The writers' precondition: full-size Finder information and a fork that ends exactly at the end
// of the file. A fork at 82 of length 100 in a 182-byte file passes; trailing padding after it
// forces a rebuild.
OSErr Sidecar::MakeCanonical() {
    const AppleDoubleEntry* info = layout_.Find(kEntryFinderInfo);
    const AppleDoubleEntry* fork = layout_.Find(kEntryResourceFork);
    if (info && info->length >= kFinderInfoSize && fork &&
        uint64_t(fork->offset) + fork->length == size_) {
        bool forkLast = true;
        for (const AppleDoubleEntry& e : layout_.entries) {
            if (&e != fork && e.length > 0 && e.offset >= fork->offset)
                forkLast = false;
        }
        if (forkLast)
            return noErr;
    }

    return Rebuild(nullptr, 0, false);
}

// Skips MakeCanonical, since Rebuild writes a canonical file anyway. Until the final rename the
// old fork stays intact on disk.
OSErr Sidecar::ReplaceResourceFork(const void* buffer, size_t n) {
    if (!writable_)
        return wrPermErr;
    if (n > UINT32_MAX)
        return dskFulErr;
    return Rebuild(static_cast<const uint8_t*>(buffer), n, true);
}

// Assembles the complete new sidecar in memory, swaps it in through ReplaceFile and reopens it.
// newFork is used only when replaceFork is set, and may be null if its length is 0.
OSErr Sidecar::Rebuild(const uint8_t* newFork, size_t newForkLength, bool replaceFork) {
    const AppleDoubleEntry* info = layout_.Find(kEntryFinderInfo);
    const AppleDoubleEntry* fork = layout_.Find(kEntryResourceFork);
    // Rebuild: every other entry as it is, the Finder information (at least 32 bytes), then
    // the resource fork.
    AppleDoubleLayout rebuilt;
    rebuilt.version = kAppleDoubleVersion2;
    std::memcpy(rebuilt.filler, layout_.filler, sizeof rebuilt.filler);
    // Holds the source entries in their new order, parallel to rebuilt.entries by index. The
    // pointers into layout_ stay good until the Load at the end.
    std::vector<const AppleDoubleEntry*> order;
    for (const AppleDoubleEntry& e : layout_.entries) {
        if (e.id != kEntryFinderInfo && e.id != kEntryResourceFork)
            order.push_back(&e);
    }
    const AppleDoubleEntry emptyInfo{kEntryFinderInfo, 0, 0};
    const AppleDoubleEntry emptyFork{kEntryResourceFork, 0, 0};
    order.push_back(info ? info : &emptyInfo);
    order.push_back(fork ? fork : &emptyFork);
    const AppleDoubleEntry replacedFork{kEntryResourceFork, 0, uint32_t(newForkLength)};
    if (replaceFork)
        order.back() = &replacedFork;
    for (const AppleDoubleEntry* e : order)
        rebuilt.entries.push_back({e->id, 0, e->length});
    // The second to last entry is the Finder information. A shorter one, say 16 bytes, becomes 32,
    // and the zero-filled buffer supplies the rest.
    rebuilt.entries[rebuilt.entries.size() - 2].length =
        std::max<uint32_t>(rebuilt.entries[rebuilt.entries.size() - 2].length, kFinderInfoSize);

    // Entries are packed one after another from the header's end, so the fork ends where the file
    // does, as MakeCanonical requires.
    uint64_t offset = rebuilt.HeaderSize();
    for (AppleDoubleEntry& e : rebuilt.entries) {
        if (offset + e.length > UINT32_MAX)
            return dskFulErr;
        e.offset = uint32_t(offset);
        offset += e.length;
    }
    std::vector<uint8_t> bytes = SerializeAppleDoubleHeader(rebuilt);
    bytes.resize(size_t(offset), 0);
    for (size_t i = 0; i < order.size(); ++i) {
        // Compared by address, as the id alone would not tell the replacement from the old fork.
        if (order[i] == &replacedFork) {
            if (newForkLength > 0)
                std::memcpy(bytes.data() + rebuilt.entries[i].offset, newFork, newForkLength);
            continue;
        }
        size_t got = 0;
        if (OSErr err = PReadAll(fd_, bytes.data() + rebuilt.entries[i].offset, order[i]->length,
                                 order[i]->offset, got);
            err != noErr)
            return err;
    }

    // The old file's mode is carried over to its replacement.
    struct stat st;
    if (::fstat(fd_, &st) != 0)
        return ErrnoToOSErr(errno);
    const std::string path = SidecarPath(itemPath_);
    if (OSErr err = ReplaceFile(path, bytes, st.st_mode); err != noErr)
        return err;
    // After the rename, the old descriptor still refers to the replaced file, and writes through
    // it would never show up under the sidecar's name.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return ErrnoToOSErr(errno);
    ::close(fd_);
    fd_ = fd;
    return Load();
}

} // namespace fv::files
