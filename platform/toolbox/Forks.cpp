// Open forks: reference numbers, marks, reads and writes of data forks (the files
// themselves) and resource forks (in the sidecars).
#include "toolbox/Forks.h"

#include "toolbox/FileNodes.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace fv::files {

namespace {

// Only the starting point: after a wrap-around AllocateRefNum goes on from 1, so live numbers can
// be lower than this.
constexpr SInt16 kFirstRefNum = 100;
// Spelled out as UniChar units without a terminator, so sizeof covers exactly the 13 characters
// that are compared and copied below.
constexpr UniChar kResourceForkName[] = {'R', 'E', 'S', 'O', 'U', 'R', 'C',
                                         'E', '_', 'F', 'O', 'R', 'K'};
constexpr size_t kResourceForkNameLength = sizeof kResourceForkName / sizeof kResourceForkName[0];

// The sidecar that every open path to one file's resource fork shares, so that they and the
// Finder-information calls see one layout.
struct SharedResourceFork {
    // Device and inode rather than a path, so hard links and different spellings of one path meet
    // in the same shared fork.
    FileKey key;
    std::string itemPath;
    // Null while the item has no sidecar. The fork then reads as empty, and EnsureSidecar fills
    // this in when a change needs it.
    std::unique_ptr<Sidecar> sidecar;
};

// Write is the sole writer of a fork; SharedWrite is one of possibly several that asked for
// fsRdWrShPerm. Readers go with either.
enum class Access { Read, Write, SharedWrite };

// One open path to a fork. A data fork owns fd and has no rf; a resource fork has rf and leaves fd
// at -1. The mark belongs to the path, so two paths to one file move independently. Copying is
// disabled because the destructor closes fd, and a copy would close it twice.
struct OpenFork {
    FileKey key;
    std::string itemPath;
    bool resource = false;
    int fd = -1;
    std::shared_ptr<SharedResourceFork> rf;
    Access access = Access::Read;
    uint64_t mark = 0;
    bool dirty = false; // written since the last flush

    OpenFork() = default;
    OpenFork(const OpenFork&) = delete;
    OpenFork& operator=(const OpenFork&) = delete;
    ~OpenFork() {
        if (fd >= 0)
            ::close(fd);
    }
};

// The mutex guards the map, the counter and the state of the forks. Helpers such as Find, ReadAt
// and SetLength do not take it; functions such as ReadFork and CloseFork lock once at the top.
// std::mutex is not recursive, so a function that holds the lock must call the helpers and not
// another locking function.
struct ForkTable {
    std::mutex mutex;
    std::map<SInt16, std::unique_ptr<OpenFork>> forks;
    SInt16 next = kFirstRefNum;
};

ForkTable& Table() {
    static ForkTable table;
    return table;
}

// The pointer is good only while the lock is held, because CloseFork on another thread destroys
// the object.
OpenFork* Find(SInt16 refNum) {
    auto it = Table().forks.find(refNum);
    return it == Table().forks.end() ? nullptr : it->second.get();
}

// There is no separate registry of shared forks: one is found through any resource path still open
// to the file, and it goes away with the last of them.
std::shared_ptr<SharedResourceFork> FindShared(const FileKey& key) {
    for (auto& [ref, fork] : Table().forks) {
        if (fork->resource && fork->key == key)
            return fork->rf;
    }
    return nullptr;
}

// The counter keeps running rather than reusing the lowest free number, so a number just closed is
// not handed out again at once. After 32767 it wraps to 1, which keeps numbers positive and clear
// of 0. The loop makes 32767 tries, one for each positive SInt16, before it reports that all are
// taken.
bool AllocateRefNum(SInt16& refNum) {
    ForkTable& table = Table();
    for (int tries = 0; tries < std::numeric_limits<SInt16>::max(); ++tries) {
        SInt16 candidate = table.next;
        table.next = candidate == std::numeric_limits<SInt16>::max() ? 1 : SInt16(candidate + 1);
        if (!table.forks.count(candidate)) {
            refNum = candidate;
            return true;
        }
    }
    return false;
}

OSErr ForkLength(const OpenFork& fork, uint64_t& length) {
    if (fork.resource) {
        length = fork.rf->sidecar ? fork.rf->sidecar->ResourceForkLength() : 0;
        return noErr;
    }
    struct stat st;
    if (::fstat(fork.fd, &st) != 0)
        return ErrnoToOSErr(errno);
    length = uint64_t(st.st_size);
    return noErr;
}

// The position a mode and offset name; posErr before the start.
OSErr ResolvePosition(const OpenFork& fork, UInt16 mode, SInt64 offset, uint64_t& position) {
    int64_t base = 0;
    // Only the low two bits choose the base, and the four cases cover their values; higher bits in
    // mode have no effect. fsAtMark ignores the offset.
    switch (mode & 3) {
    case fsAtMark:
        position = fork.mark;
        return noErr;
    case fsFromStart:
        base = 0;
        break;
    case fsFromLEOF: {
        uint64_t length = 0;
        if (OSErr err = ForkLength(fork, length); err != noErr)
            return err;
        base = int64_t(length);
        break;
    }
    case fsFromMark:
        base = int64_t(fork.mark);
        break;
    }
    int64_t result = 0;
    // In a fork of 100 bytes, fsFromLEOF with -30 gives 70 and with -101 gives posErr. The
    // built-in also catches a sum outside int64_t, which plain signed addition would leave
    // undefined. A position past the end is accepted here; each caller decides what that means.
    if (__builtin_add_overflow(base, offset, &result) || result < 0)
        return posErr;
    position = uint64_t(result);
    return noErr;
}

// Called just before a change to the fork and not on opening, so opening a resource fork for
// writing does not by itself create a sidecar.
OSErr EnsureSidecar(OpenFork& fork) {
    if (fork.rf->sidecar)
        return noErr;
    return Sidecar::Create(fork.rf->itemPath, fork.rf->sidecar);
}

OSErr ReadAt(OpenFork& fork, uint64_t position, void* buffer, size_t count, size_t& actual) {
    actual = 0;
    if (fork.resource) {
        // No sidecar reads as an empty fork: zero bytes and no error here, which ReadFork turns
        // into eofErr when bytes were asked for.
        if (!fork.rf->sidecar)
            return noErr;
        return fork.rf->sidecar->ReadResourceFork(position, buffer, count, actual);
    }
    auto* p = static_cast<uint8_t*>(buffer);
    while (actual < count) {
        // off_t is signed, so a larger position would not survive the cast below. No file reaches
        // that far, so it counts as the end of the file.
        if (position + actual > uint64_t(std::numeric_limits<off_t>::max()))
            break;
        // pread takes its position as an argument and leaves the descriptor's own offset alone;
        // the mark is the only position kept. It may return fewer bytes than asked, hence the
        // loop, and 0 means end of file.
        ssize_t r = ::pread(fork.fd, p + actual, count - actual, off_t(position + actual));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return ErrnoToOSErr(errno);
        }
        if (r == 0)
            break;
        actual += size_t(r);
    }
    return noErr;
}

OSErr WriteAt(OpenFork& fork, uint64_t position, const void* buffer, size_t count, size_t& actual) {
    actual = 0;
    if (fork.resource) {
        if (OSErr err = EnsureSidecar(fork); err != noErr)
            return err;
        // A sidecar write reports no partial count, so on failure actual stays 0.
        if (OSErr err = fork.rf->sidecar->WriteResourceFork(position, buffer, count); err != noErr)
            return err;
        actual = count;
        return noErr;
    }
    // The first test catches a sum that wraps around in 64 bits, the second one that off_t cannot
    // hold. Both come before the first write, so a refused request changes nothing.
    if (position + count < position ||
        position + count > uint64_t(std::numeric_limits<off_t>::max()))
        return dskFulErr;
    auto* p = static_cast<const uint8_t*>(buffer);
    while (actual < count) {
        ssize_t r = ::pwrite(fork.fd, p + actual, count - actual, off_t(position + actual));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            // actual keeps the bytes written before the error, and WriteFork moves the mark by
            // that amount.
            return ErrnoToOSErr(errno);
        }
        actual += size_t(r);
    }
    return noErr;
}

OSErr SetLength(OpenFork& fork, uint64_t length) {
    if (fork.access == Access::Read)
        return wrPermErr;
    if (fork.resource) {
        // A resource fork without a sidecar is already empty, so no sidecar is made just to hold
        // nothing.
        if (!fork.rf->sidecar && length == 0)
            return noErr;
        if (OSErr err = EnsureSidecar(fork); err != noErr)
            return err;
        if (OSErr err = fork.rf->sidecar->SetResourceForkLength(length); err != noErr)
            return err;
    } else {
        if (length > uint64_t(std::numeric_limits<off_t>::max()))
            return dskFulErr;
        if (::ftruncate(fork.fd, off_t(length)) != 0)
            return ErrnoToOSErr(errno);
    }
    // Cutting a fork to 40 bytes with the mark at 70 moves the mark to 40; growing it leaves the
    // mark where it was.
    if (fork.mark > length)
        fork.mark = length;
    fork.dirty = true;
    return noErr;
}

// Opens in steps: stat the item, weigh the request against paths already open, open the descriptor
// or share the sidecar, then take a number. The table gains an entry only after all of these
// succeed; on an earlier return the unique_ptr cleans up.
OSErr OpenForkAtPath(const std::string& path, bool resource, SInt8 permission, SInt16* refNum) {
    if (!refNum)
        return paramErr;
    // This range test leaves the switch below only the permissions it lists.
    if (permission < fsCurPerm || permission > fsRdWrShPerm)
        return paramErr;
    // Held from the check for other writers to the insertion in the table, so two threads cannot
    // both become the sole writer.
    auto lock = LockForks();
    struct stat st;
    // A data fork is opened through a link (as a file), a resource fork is the item's own.
    const int statResult = resource ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
    if (statResult != 0)
        return errno == ENOENT ? OSErr(fnfErr) : ErrnoToOSErr(errno);
    if (S_ISDIR(st.st_mode))
        return notAFileErr;
    // A link can arrive here only for a resource fork, since stat has followed it for a data fork.
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return notAFileErr;
    const FileKey key{st.st_dev, st.st_ino};

    // Access among the paths already open to the same fork.
    const OpenFork* writer = nullptr;
    const OpenFork* exclusiveWriter = nullptr;
    for (auto& [ref, fork] : Table().forks) {
        // Readers conflict with nobody, and the data and resource forks of one file are separate,
        // so only writers of the same fork count.
        if (fork->key != key || fork->resource != resource || fork->access == Access::Read)
            continue;
        writer = fork.get();
        if (fork->access == Access::Write)
            exclusiveWriter = fork.get();
    }
    // An OpenFork does not know its own number, so it is looked up by address.
    auto refOf = [](const OpenFork* f) {
        for (auto& [ref, fork] : Table().forks) {
            if (fork.get() == f)
                return ref;
        }
        return SInt16(0);
    };
    Access access = Access::Read;
    switch (permission) {
    case fsCurPerm:
        // fsCurPerm takes what it can get: writing when nobody else writes, otherwise reading.
        access = writer ? Access::Read : Access::Write;
        break;
    case fsRdPerm:
        access = Access::Read;
        break;
    case fsWrPerm:
    case fsRdWrPerm:
        // An exclusive request fails against either kind of writer. Along with opWrErr the caller
        // gets the number of the path already open for writing.
        if (writer) {
            *refNum = refOf(writer);
            return opWrErr;
        }
        access = Access::Write;
        break;
    case fsRdWrShPerm:
        // Other shared writers are welcome here; only an exclusive one stands in the way.
        if (exclusiveWriter) {
            *refNum = refOf(exclusiveWriter);
            return opWrErr;
        }
        access = Access::SharedWrite;
        break;
    }

    auto fork = std::make_unique<OpenFork>();
    fork->key = key;
    fork->itemPath = path;
    fork->resource = resource;
    if (!resource) {
        // fsWrPerm also opens for reading and writing. O_CLOEXEC keeps the descriptor from passing
        // to programs started with exec.
        int fd = ::open(path.c_str(), (access == Access::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        // Only fsCurPerm settles for reading when the file or its file system refuses writing; an
        // explicit request to write gets the error.
        if (fd < 0 && permission == fsCurPerm && (errno == EACCES || errno == EROFS)) {
            access = Access::Read;
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        }
        if (fd < 0)
            return ErrnoToOSErr(errno);
        fork->fd = fd;
    } else {
        // A file that cannot be written has a resource fork that cannot be written either.
        if (access != Access::Read && ::access(path.c_str(), W_OK) != 0) {
            if (permission != fsCurPerm)
                return ErrnoToOSErr(errno);
            access = Access::Read;
        }
        std::shared_ptr<SharedResourceFork> shared = FindShared(key);
        if (!shared) {
            shared = std::make_shared<SharedResourceFork>();
            shared->key = key;
            shared->itemPath = path;
            if (OSErr err = Sidecar::Open(path, access != Access::Read, shared->sidecar);
                err != noErr)
                return err;
        } else if (access != Access::Read && shared->sidecar && !shared->sidecar->writable()) {
            // A sidecar first opened by a reader is upgraded in place, so the paths that share it
            // go on using the same object.
            if (OSErr err = shared->sidecar->MakeWritable(); err != noErr)
                return err;
        }
        fork->rf = std::move(shared);
    }
    fork->access = access;
    SInt16 ref = 0;
    // Taken last, so when the numbers run out nothing has entered the table and the fork's
    // destructor closes the descriptor.
    if (!AllocateRefNum(ref))
        return tmfoErr;
    Table().forks.emplace(ref, std::move(fork));
    *refNum = ref;
    return noErr;
}

OSErr ReadFork(SInt16 refNum, UInt16 mode, SInt64 offset, uint64_t count, void* buffer,
               uint64_t& actual) {
    actual = 0;
    auto lock = LockForks();
    OpenFork* fork = Find(refNum);
    if (!fork)
        return rfNumErr;
    if (count > 0 && !buffer)
        return paramErr;
    uint64_t position = 0;
    if (OSErr err = ResolvePosition(*fork, mode, offset, position); err != noErr)
        return err;
    size_t got = 0;
    OSErr err = ReadAt(*fork, position, buffer, size_t(count), got);
    // Count and mark are set before the error is looked at, so a caller learns of bytes read ahead
    // of a failure. With the mark at 90 in a fork of 100 bytes, a request for 20 gives 10 bytes, a
    // mark of 100 and eofErr.
    actual = got;
    fork->mark = position + got;
    if (err != noErr)
        return err;
    return got < count ? eofErr : noErr;
}

// The open fork `refNum` when `count` bytes at `buffer` may be written to it.
OSErr FindWritable(SInt16 refNum, uint64_t count, const void* buffer, OpenFork*& fork) {
    fork = Find(refNum);
    if (!fork)
        return rfNumErr;
    if (fork->access == Access::Read)
        return wrPermErr;
    if (count > 0 && !buffer)
        return paramErr;
    return noErr;
}

OSErr WriteFork(SInt16 refNum, UInt16 mode, SInt64 offset, uint64_t count, const void* buffer,
                uint64_t& actual) {
    actual = 0;
    auto lock = LockForks();
    OpenFork* fork = nullptr;
    if (OSErr err = FindWritable(refNum, count, buffer, fork); err != noErr)
        return err;
    uint64_t position = 0;
    if (OSErr err = ResolvePosition(*fork, mode, offset, position); err != noErr)
        return err;
    size_t put = 0;
    OSErr err = WriteAt(*fork, position, buffer, size_t(count), put);
    actual = put;
    fork->mark = position + put;
    // A write that stored nothing leaves the flag alone, so FlushVol does no needless work.
    fork->dirty = fork->dirty || put > 0;
    return err;
}

// Makes the buffer the fork's entire content. It uses the unlocked helpers, because WriteFork and
// SetLengthByMode would try to take the lock again.
OSErr ReplaceWhole(SInt16 refNum, const void* buffer, size_t count) {
    auto lock = LockForks();
    OpenFork* fork = nullptr;
    if (OSErr err = FindWritable(refNum, count, buffer, fork); err != noErr)
        return err;
    if (fork->resource) {
        if (OSErr err = EnsureSidecar(*fork); err != noErr)
            return err;
        if (OSErr err = fork->rf->sidecar->ReplaceResourceFork(buffer, count); err != noErr)
            return err;
    } else {
        size_t put = 0;
        // Writes first and sets the length second: 40 bytes over an old 100 fill 0 to 39, then the
        // tail is cut off. If the write fails, the length is not cut.
        if (OSErr err = WriteAt(*fork, 0, buffer, count, put); err != noErr)
            return err;
        if (OSErr err = SetLength(*fork, count); err != noErr)
            return err;
    }
    fork->mark = count;
    return noErr;
}

OSErr SetPosition(SInt16 refNum, UInt16 mode, SInt64 offset) {
    auto lock = LockForks();
    OpenFork* fork = Find(refNum);
    if (!fork)
        return rfNumErr;
    uint64_t position = 0;
    if (OSErr err = ResolvePosition(*fork, mode, offset, position); err != noErr)
        return err;
    uint64_t length = 0;
    if (OSErr err = ForkLength(*fork, length); err != noErr)
        return err;
    // Moving the mark does not grow a fork: position 150 in a fork of 100 bytes leaves the mark at
    // 100 and returns eofErr.
    if (position > length) {
        fork->mark = length;
        return eofErr;
    }
    fork->mark = position;
    return noErr;
}

OSErr GetPosition(SInt16 refNum, uint64_t& position) {
    auto lock = LockForks();
    OpenFork* fork = Find(refNum);
    if (!fork)
        return rfNumErr;
    position = fork->mark;
    return noErr;
}

OSErr GetLength(SInt16 refNum, uint64_t& length) {
    auto lock = LockForks();
    OpenFork* fork = Find(refNum);
    if (!fork)
        return rfNumErr;
    return ForkLength(*fork, length);
}

// The new length is named the way a position is: fsAtMark cuts or extends to the mark, and
// fsFromLEOF with -10 takes ten bytes off the end.
OSErr SetLengthByMode(SInt16 refNum, UInt16 mode, SInt64 offset) {
    auto lock = LockForks();
    OpenFork* fork = Find(refNum);
    if (!fork)
        return rfNumErr;
    uint64_t length = 0;
    if (OSErr err = ResolvePosition(*fork, mode, offset, length); err != noErr)
        return err;
    return SetLength(*fork, length);
}

OSErr CloseFork(SInt16 refNum) {
    auto lock = LockForks();
    auto it = Table().forks.find(refNum);
    if (it == Table().forks.end())
        return rfNumErr;
    // Taken out of the table before the close, so the number is no longer valid even when close
    // reports an error.
    std::unique_ptr<OpenFork> fork = std::move(it->second);
    Table().forks.erase(it);
    if (fork->fd >= 0) {
        const int fd = fork->fd;
        // Keeps the destructor from closing the same descriptor again, when its number may already
        // belong to another file.
        fork->fd = -1;
        // Linux releases the descriptor even when close is interrupted, so EINTR counts as closed
        // and there is no retry.
        if (::close(fd) != 0 && errno != EINTR)
            return ioErr;
    }
    return noErr;
}

// A 32-bit or long count from the classic calls, checked and widened.
template <typename Count>
OSErr ClassicRead(SInt16 refNum, Count* count, void* buffer) {
    // The sign must be tested before the cast, which would turn -1 into a huge unsigned count.
    if (!count || *count < 0)
        return paramErr;
    uint64_t actual = 0;
    // The count goes in as the request and comes back as what was transferred, also when an error
    // is returned.
    OSErr err = ReadFork(refNum, fsAtMark, 0, uint64_t(*count), buffer, actual);
    *count = Count(actual);
    return err;
}

template <typename Count>
OSErr ClassicWrite(SInt16 refNum, Count* count, const void* buffer) {
    if (!count || *count < 0)
        return paramErr;
    uint64_t actual = 0;
    OSErr err = WriteFork(refNum, fsAtMark, 0, uint64_t(*count), buffer, actual);
    *count = Count(actual);
    return err;
}

// Stores a 64-bit value in a classic out-parameter; a value that does not fit is an error
// rather than a wrong number.
template <typename Out>
OSErr StoreClassic(uint64_t value, Out* out) {
    // A length of 3,000,000,000 gives posErr for an SInt32, whose limit is 2,147,483,647, but fits
    // a 64-bit long. On error the out-parameter is left alone.
    if (value > uint64_t(std::numeric_limits<Out>::max()))
        return posErr;
    *out = Out(value);
    return noErr;
}

// A position or length of an open fork, answered in a classic 32-bit (or long) out-parameter.
template <class Out>
OSErr ClassicQuery(OSErr (*query)(SInt16, uint64_t&), SInt16 refNum, Out* out) {
    // The query comes in as a function pointer, so that the GetFPos and GetEOF overloads share
    // this null test and the range check.
    if (!out)
        return paramErr;
    uint64_t value = 0;
    if (OSErr err = query(refNum, value); err != noErr)
        return err;
    return StoreClassic(value, out);
}

} // namespace

bool KeyOfPath(const std::string& path, FileKey& key) {
    struct stat st;
    // lstat gives a link's own key and not its target's, which matches how OpenForkAtPath keys
    // resource forks.
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    key = {st.st_dev, st.st_ino};
    return true;
}

// The caller must keep the result in a variable: the lock lasts as long as that object, and a
// discarded temporary unlocks at once.
std::unique_lock<std::mutex> LockForks() {
    return std::unique_lock(Table().mutex);
}

// Takes no lock itself. Paths open for reading count as well as those open for writing.
SInt8 OpenForkAttributes(const FileKey& key) {
    SInt8 bits = 0;
    for (auto& [ref, fork] : Table().forks) {
        if (fork->key != key)
            continue;
        bits = SInt8(bits | (fork->resource ? kioFlAttribResOpenMask : kioFlAttribDataOpenMask) |
                     kioFlAttribFileOpenMask);
    }
    return bits;
}

// Carries a rename of an item, or of a folder above it, into the open forks. A descriptor survives
// a rename, but a sidecar is created and reached by path, so the stored paths have to follow.
void RenameOpenForks(const std::string& from, const std::string& to) {
    // The slash limits the match to whole names: renaming /a/doc to /b/doc moves /a/doc/x to
    // /b/doc/x but leaves /a/document alone.
    const std::string prefix = from + "/";
    auto moved = [&](std::string& path) {
        if (path == from)
            path = to;
        else if (path.compare(0, prefix.size(), prefix) == 0)
            path = to + path.substr(from.size());
    };
    for (auto& [ref, fork] : Table().forks) {
        moved(fork->itemPath);
        if (fork->rf) {
            moved(fork->rf->itemPath);
            if (fork->rf->sidecar)
                fork->rf->sidecar->SetItemPath(fork->rf->itemPath);
        }
    }
}

// Runs use on the sidecar that open paths share, so both see the same changes; without an open
// path it opens one for this call alone and drops it afterwards. use must therefore not keep the
// pointer, and must accept null when there is no sidecar and create is false.
OSErr WithSidecar(const std::string& itemPath, bool writable, bool create,
                  const std::function<OSErr(Sidecar*)>& use) {
    FileKey key;
    std::shared_ptr<SharedResourceFork> shared;
    if (KeyOfPath(itemPath, key))
        shared = FindShared(key);
    if (shared) {
        if (writable && shared->sidecar && !shared->sidecar->writable()) {
            if (OSErr err = shared->sidecar->MakeWritable(); err != noErr)
                return err;
        }
        if (!shared->sidecar && create) {
            if (OSErr err = Sidecar::Create(shared->itemPath, shared->sidecar); err != noErr)
                return err;
        }
        return use(shared->sidecar.get());
    }
    std::unique_ptr<Sidecar> sidecar;
    if (OSErr err = Sidecar::Open(itemPath, writable, sidecar); err != noErr)
        return err;
    if (!sidecar && create) {
        if (OSErr err = Sidecar::Create(itemPath, sidecar); err != noErr)
            return err;
    }
    return use(sidecar.get());
}

OSErr ReplaceForkWhole(SInt16 refNum, const void* buffer, size_t count) {
    return ReplaceWhole(refNum, buffer, count);
}

} // namespace fv::files

using namespace fv::files;

OSErr FSpOpenDF(const FSSpec* spec, SInt8 permission, SInt16* refNum) {
    if (!spec)
        return paramErr;
    ResolvedItem item;
    if (OSErr err = ResolveSpec(*spec, item); err != noErr)
        return err;
    return OpenForkAtPath(item.path, false, permission, refNum);
}

OSErr FSpOpenRF(const FSSpec* spec, SInt8 permission, SInt16* refNum) {
    if (!spec)
        return paramErr;
    ResolvedItem item;
    if (OSErr err = ResolveSpec(*spec, item); err != noErr)
        return err;
    return OpenForkAtPath(item.path, true, permission, refNum);
}

// long and SInt32 are distinct types, so a pointer to one does not convert to the other; each
// classic call has an overload for both, over one template.
OSErr FSRead(SInt16 refNum, long* count, void* buffPtr) {
    return ClassicRead(refNum, count, buffPtr);
}
OSErr FSRead(SInt16 refNum, SInt32* count, void* buffPtr) {
    return ClassicRead(refNum, count, buffPtr);
}
OSErr FSWrite(SInt16 refNum, long* count, const void* buffPtr) {
    return ClassicWrite(refNum, count, buffPtr);
}
OSErr FSWrite(SInt16 refNum, SInt32* count, const void* buffPtr) {
    return ClassicWrite(refNum, count, buffPtr);
}

OSErr SetFPos(SInt16 refNum, SInt16 posMode, long posOff) {
    return SetPosition(refNum, UInt16(posMode), posOff);
}

OSErr GetFPos(SInt16 refNum, long* filePos) {
    return ClassicQuery(GetPosition, refNum, filePos);
}
OSErr GetFPos(SInt16 refNum, SInt32* filePos) {
    return ClassicQuery(GetPosition, refNum, filePos);
}

OSErr GetEOF(SInt16 refNum, long* logEOF) {
    return ClassicQuery(GetLength, refNum, logEOF);
}
OSErr GetEOF(SInt16 refNum, SInt32* logEOF) {
    return ClassicQuery(GetLength, refNum, logEOF);
}

OSErr SetEOF(SInt16 refNum, long logEOF) {
    if (logEOF < 0)
        return posErr;
    return SetLengthByMode(refNum, fsFromStart, logEOF);
}

OSErr FSClose(SInt16 refNum) {
    return CloseFork(refNum);
}

OSErr FlushVol(ConstStr63Param, SInt16 vRefNum) {
    if (vRefNum != 0 && vRefNum != kFVVolumeRefNum)
        return nsvErr;
    auto lock = LockForks();
    OSErr result = noErr;
    // Goes on after a failure, so one bad fork does not keep the others from being flushed. The
    // first error is returned, and a fork that failed stays dirty for the next call.
    for (auto& [ref, fork] : Table().forks) {
        if (!fork->dirty)
            continue;
        OSErr err = noErr;
        // A resource fork has fd at -1 and goes to the second branch. A data fork has no rf, so
        // after a successful fdatasync it passes both with noErr.
        if (fork->fd >= 0 && ::fdatasync(fork->fd) != 0)
            err = ErrnoToOSErr(errno);
        else if (fork->rf && fork->rf->sidecar)
            err = fork->rf->sidecar->Flush();
        if (err == noErr)
            fork->dirty = false;
        else if (result == noErr)
            result = err;
    }
    return result;
}

OSErr FSGetDataForkName(HFSUniStr255* dataForkName) {
    if (!dataForkName)
        return paramErr;
    // FSOpenFork takes a name of length 0 as the data fork, so this result can be handed straight
    // back to it.
    dataForkName->length = 0;
    return noErr;
}

OSErr FSGetResourceForkName(HFSUniStr255* resourceForkName) {
    if (!resourceForkName)
        return paramErr;
    resourceForkName->length = UInt16(kResourceForkNameLength);
    // Copies the characters alone; the rest of the array is left as it was, and length says where
    // the name ends.
    std::memcpy(resourceForkName->unicode, kResourceForkName, sizeof kResourceForkName);
    return noErr;
}

OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName,
                 SInt8 permissions, FSIORefNum* forkRefNum) {
    std::string path;
    if (OSErr err = PathOfRef(ref, path); err != noErr)
        return err;
    bool resource = false;
    if (forkNameLength > 0) {
        if (!forkName)
            return errFSBadForkName;
        // The length is compared first, so memcmp does not read past a shorter name. The match is
        // exact, including case.
        if (forkNameLength != kResourceForkNameLength ||
            std::memcmp(forkName, kResourceForkName, sizeof kResourceForkName) != 0)
            return errFSForkNotFound;
        resource = true;
    }
    return OpenForkAtPath(path, resource, permissions, forkRefNum);
}

OSErr FSReadFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset,
                 ByteCount requestCount, void* buffer, ByteCount* actualCount) {
    uint64_t actual = 0;
    OSErr err = ReadFork(forkRefNum, positionMode, positionOffset, requestCount, buffer, actual);
    // The count is optional, and is stored on errors too, so a read that ends in eofErr still
    // tells how much arrived.
    if (actualCount)
        *actualCount = ByteCount(actual);
    return err;
}

OSErr FSWriteFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset,
                  ByteCount requestCount, const void* buffer, ByteCount* actualCount) {
    uint64_t actual = 0;
    OSErr err = WriteFork(forkRefNum, positionMode, positionOffset, requestCount, buffer, actual);
    if (actualCount)
        *actualCount = ByteCount(actual);
    return err;
}

OSErr FSSetForkPosition(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset) {
    return SetPosition(forkRefNum, positionMode, positionOffset);
}

OSErr FSGetForkPosition(FSIORefNum forkRefNum, SInt64* position) {
    if (!position)
        return paramErr;
    uint64_t mark = 0;
    OSErr err = GetPosition(forkRefNum, mark);
    // The out-parameter is written only on success.
    if (err == noErr)
        *position = SInt64(mark);
    return err;
}

OSErr FSSetForkSize(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset) {
    return SetLengthByMode(forkRefNum, positionMode, positionOffset);
}

OSErr FSGetForkSize(FSIORefNum forkRefNum, SInt64* forkSize) {
    if (!forkSize)
        return paramErr;
    uint64_t length = 0;
    OSErr err = GetLength(forkRefNum, length);
    if (err == noErr)
        *forkSize = SInt64(length);
    return err;
}

// Both families of calls use one table of numbers, so this does the same as FSClose.
OSErr FSCloseFork(FSIORefNum forkRefNum) {
    return CloseFork(forkRefNum);
}
