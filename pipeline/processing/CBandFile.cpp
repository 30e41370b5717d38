/*
 * Keeps one file of a folder open and reports every failure as an OSErr. Create or Open has to
 * succeed first; without a descriptor the transfer and size methods return fnOpnErr. The four read
 * and write methods all go through TransferExactly, so noErr means that the full size was moved.
 * Create and Rename ask CheckReplaceable before displacing an existing file, and Delete removes
 * the name only while it still refers to the open file. Destruction closes the file but leaves it
 * on disk.
 */
#include "pipeline/processing/CBandFile.h"

#include "toolbox/FileNodes.h"
#include "toolbox/MacErrors.h"

#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Must directly follow the failed call, before another one can change errno.
OSErr LastError() {
    return fv::files::ErrnoToOSErr(errno);
}

// Moves exactly `size` bytes by repeated calls of `step(done, left, refused)`, each one read or
// write of at most `left` bytes starting `done` bytes in, returning the bytes moved or -1 with
// errno set (or with `refused` set, which ends the transfer with that error). Interrupted calls
// are repeated; a call that moves nothing ends the transfer with `atEnd`.
template <typename Step>
OSErr TransferExactly(uint64_t size, OSErr atEnd, Step step) {
    // A size of 0 succeeds without calling step. If 60 of 100 bytes move, the next step starts at
    // 60 with 40 left. After an error, the earlier part has already been transferred.
    uint64_t done = 0;
    while (done != size) {
        OSErr refused = noErr;
        const ssize_t n = step(done, size - done, refused);
        // Tested before n, because a refusal also returns -1 but leaves errno unset.
        if (refused != noErr)
            return refused;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return LastError();
        }
        if (n == 0)
            return atEnd;
        done += uint64_t(n);
    }
    return noErr;
}

} // namespace

// A free name counts as replaceable. lstat examines a symbolic link itself, so links fail the
// regular-file test, as do files of another owner or with a second hard link.
OSErr CheckReplaceable(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? OSErr(noErr) : LastError();
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1)
        return permErr;
    return noErr;
}

CBandFile::~CBandFile() {
    Close();
}

// Resetting the descriptor makes repeated calls harmless. The path is kept, but a later Delete
// then has no open file to compare and removes nothing.
void CBandFile::Close() {
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
}

OSErr CBandFile::Create(const std::string& folder, const std::string& name) {
    Close();
    mFolder = folder;
    mName = name;
    mPath = folder + "/" + name;
    // One leftover of ours is cleared; anything else under the name stays and is refused.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // O_EXCL makes checking for the name and creating the file a single step, so an existing
        // file is never opened here. Mode 0600 limits access to the owner.
        mFd = ::open(mPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (mFd >= 0)
            return noErr;
        if (errno != EEXIST)
            return LastError();
        if (OSErr err = CheckReplaceable(mPath))
            return err;
        // If the name has vanished in the meantime, the goal is reached and the next attempt can
        // go ahead.
        if (::unlink(mPath.c_str()) != 0 && errno != ENOENT)
            return LastError();
    }
    return dupFNErr;
}

OSErr CBandFile::Open(const std::string& folder, const std::string& name) {
    Close();
    mFolder = folder;
    mName = name;
    mPath = folder + "/" + name;
    // With O_NOFOLLOW a symbolic link as the last path component fails with ELOOP, reported as
    // permErr.
    mFd = ::open(mPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (mFd < 0)
        return errno == ELOOP ? OSErr(permErr) : LastError();
    struct stat st {};
    // The descriptor is examined rather than the path, so the answer concerns the file actually
    // opened.
    if (::fstat(mFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        Close();
        return permErr;
    }
    return noErr;
}

// Write and Read share one file position and advance it; Rewind is needed to read back from the
// start.
OSErr CBandFile::Write(const void* data, uint64_t size) {
    if (mFd < 0)
        return fnOpnErr;
    const auto* p = static_cast<const unsigned char*>(data);
    return TransferExactly(size, dskFulErr, [&](uint64_t done, uint64_t left, OSErr&) {
        return ::write(mFd, p + done, left);
    });
}

OSErr CBandFile::Read(void* data, uint64_t size) {
    if (mFd < 0)
        return fnOpnErr;
    auto* p = static_cast<unsigned char*>(data);
    return TransferExactly(size, eofErr, [&](uint64_t done, uint64_t left, OSErr&) {
        return ::read(mFd, p + done, left);
    });
}

// pread leaves the shared position alone, so this can be mixed with sequential Read calls.
OSErr CBandFile::ReadAt(uint64_t offset, void* data, uint64_t size) {
    if (mFd < 0)
        return fnOpnErr;
    auto* p = static_cast<unsigned char*>(data);
    return TransferExactly(size, eofErr,
                           [&](uint64_t done, uint64_t left, OSErr& refused) -> ssize_t {
                               const uint64_t at = offset + done;
                               // The offset is checked before the cast because off_t is signed and
                               // can't hold the upper half of uint64_t.
                               if (at > uint64_t(std::numeric_limits<off_t>::max())) {
                                   refused = posErr;
                                   return -1;
                               }
                               return ::pread(mFd, p + done, left, off_t(at));
                           });
}

OSErr CBandFile::WriteAt(uint64_t offset, const void* data, uint64_t size) {
    if (mFd < 0)
        return fnOpnErr;
    const auto* p = static_cast<const unsigned char*>(data);
    return TransferExactly(size, dskFulErr,
                           [&](uint64_t done, uint64_t left, OSErr& refused) -> ssize_t {
                               const uint64_t at = offset + done;
                               if (at > uint64_t(std::numeric_limits<off_t>::max())) {
                                   refused = posErr;
                                   return -1;
                               }
                               return ::pwrite(mFd, p + done, left, off_t(at));
                           });
}

OSErr CBandFile::GrowTo(uint64_t size) {
    if (mFd < 0)
        return fnOpnErr;
    if (size > uint64_t(std::numeric_limits<off_t>::max()))
        return posErr;
    struct stat st {};
    if (::fstat(mFd, &st) != 0)
        return LastError();
    // The file is never shortened: asking for 100 bytes when it has 500 changes nothing. Added
    // bytes read as zero.
    if (uint64_t(st.st_size) >= size)
        return noErr;
    return ::ftruncate(mFd, off_t(size)) == 0 ? OSErr(noErr) : LastError();
}

OSErr CBandFile::GetSize(uint64_t& size) const {
    // Set first, so size is 0 on every error.
    size = 0;
    if (mFd < 0)
        return fnOpnErr;
    struct stat st {};
    if (::fstat(mFd, &st) != 0)
        return LastError();
    size = uint64_t(st.st_size);
    return noErr;
}

OSErr CBandFile::Rewind() {
    if (mFd < 0)
        return fnOpnErr;
    return ::lseek(mFd, 0, SEEK_SET) == 0 ? OSErr(noErr) : LastError();
}

OSErr CBandFile::Rename(const std::string& newName) {
    if (mFd < 0)
        return fnOpnErr;
    const std::string newPath = mFolder + "/" + newName;
    // An existing file under the new name is replaced by rename, so it has to pass the same test
    // as in Create.
    if (OSErr err = CheckReplaceable(newPath))
        return err;
    if (::rename(mPath.c_str(), newPath.c_str()) != 0)
        return LastError();
    // The names change only after success, so a failed call still leaves mPath on the old file.
    // The descriptor stays valid throughout.
    mName = newName;
    mPath = newPath;
    return noErr;
}

void CBandFile::Delete() {
    if (mPath.empty())
        return;
    struct stat mine {};
    struct stat named {};
    // Device and inode together identify a file. If another file has taken the name, they differ
    // and it is left in place.
    const bool haveMine = mFd >= 0 && ::fstat(mFd, &mine) == 0;
    if (haveMine && ::lstat(mPath.c_str(), &named) == 0 && named.st_dev == mine.st_dev &&
        named.st_ino == mine.st_ino)
        ::unlink(mPath.c_str());
    // Closing waits until here because the comparison needs the descriptor. Clearing the path
    // makes a second call return at once.
    Close();
    mPath.clear();
}
