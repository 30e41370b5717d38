#include "toolbox/PrivateFiles.h"

#include "toolbox/AppleDouble.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fv::files {
namespace {

constexpr size_t kCopyChunk = 65536;

std::string Parent(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= size_t(n);
    }
    return 0;
}

// Creates a unique file beside `path`, lets `fill` write it, flushes it, lets `finish` complete
// it and renames it (and a sidecar `finish` made) into place; a file left half written is
// removed with its sidecar.
// Puts the finished file at `path`: over what is there, or only where nothing is (EEXIST).
int PutInPlace(const std::string& temp, const std::string& path, bool replace) {
    if (replace)
        return ::rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the exclusive rename: a hard link is made only where no name is.
    if (::link(temp.c_str(), path.c_str()) != 0)
        return errno;
    ::unlink(temp.c_str());
    return 0;
}

template <class Fill>
int WriteBeside(const std::string& path, Fill&& fill, const FinishNewFile& finish, bool replace) {
    // A short name of its own in the same folder: the rename stays on one file system, and the
    // name fits a file specification, which is how `finish` reaches the file.
    std::string temp = Parent(path) + "/~FVSave.XXXXXX";
    // mkostemp creates the file exclusively (O_CREAT | O_EXCL) with mode 0600.
    StFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    const std::string tempSidecar = SidecarPath(temp);
    int err = fill(fd.get());
    if (err == 0 && ::fsync(fd.get()) != 0)
        err = errno;
    const int closed = fd.Close();
    if (err == 0)
        err = closed;
    if (err == 0 && finish)
        err = finish(temp);
    const bool hasSidecar = err == 0 && ::access(tempSidecar.c_str(), F_OK) == 0;
    if (err == 0)
        err = PutInPlace(temp, path, replace);
    if (err != 0) {
        ::unlink(temp.c_str());
        ::unlink(tempSidecar.c_str());
        return err;
    }
    if (hasSidecar && ::rename(tempSidecar.c_str(), SidecarPath(path).c_str()) != 0) {
        // The contents are in place; only the Finder information and resources stay old.
        ::unlink(tempSidecar.c_str());
    }
    // The rename itself reaches the disk with the folder.
    StFd dir(::open(Parent(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return 0;
}

} // namespace

StFd::~StFd() {
    if (fd_ >= 0)
        ::close(fd_);
}

int StFd::Close() {
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0 ? 0 : errno;
}

std::string OwnFolderProblem(const std::string& path, mode_t forbidden) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return ErrnoReason(errno);
    if (S_ISLNK(st.st_mode))
        return "it is a symbolic link";
    if (!S_ISDIR(st.st_mode))
        return "it is not a folder";
    if (st.st_uid != ::geteuid())
        return "it belongs to another user";
    if ((st.st_mode & forbidden & kWritableByOthers) != 0)
        return "other users can write to it";
    if ((st.st_mode & forbidden) != 0)
        return "other users can open it";
    return {};
}

std::string MakeOwnFolder(const std::string& path, mode_t forbidden) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return "it cannot be made: " + ErrnoReason(errno);
    return OwnFolderProblem(path, forbidden);
}

int ReplaceFileWhole(const std::string& path, std::span<const uint8_t> bytes,
                     const FinishNewFile& finish) {
    return WriteBeside(
        path, [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); }, finish, true);
}

int CreateFileWhole(const std::string& path, std::span<const uint8_t> bytes,
                    const FinishNewFile& finish) {
    return WriteBeside(
        path, [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); }, finish, false);
}

// Opens a regular file for reading into `fd`, without following a link, and without waiting
// on a pipe put in its place; 0, EINVAL for something that is not a regular file, or errno.
static int OpenRegular(const std::string& path, StFd& fd, struct stat& st) {
    StFd opened(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (opened.get() < 0)
        return errno;
    if (::fstat(opened.get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    fd.Adopt(opened.Release());
    return 0;
}

int ReadFileWhole(const std::string& path, uint64_t limit, std::vector<uint8_t>& out) {
    struct stat st {};
    StFd in(-1);
    if (const int error = OpenRegular(path, in, st))
        return error;
    if (uint64_t(st.st_size) > limit)
        return EFBIG;
    std::vector<uint8_t> bytes(size_t(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(in.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        got += size_t(n);
    }
    // A file that shrank while it was read is taken as it was found.
    bytes.resize(got);
    out = std::move(bytes);
    return 0;
}

int SetAsideDamaged(const std::string& path) {
    const std::string aside = path + kDamagedSuffix;
    return ::rename(path.c_str(), aside.c_str()) == 0 ? 0 : errno;
}

int CopyFileWhole(const std::string& from, const std::string& to) {
    struct stat st {};
    StFd in(-1);
    if (const int error = OpenRegular(from, in, st))
        return error;
    return WriteBeside(to, [&](int out) {
        std::array<uint8_t, kCopyChunk> chunk;
        for (;;) {
            const ssize_t n = ::read(in.get(), chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            if (n == 0)
                return 0;
            if (const int err = WriteAll(out, chunk.data(), size_t(n)))
                return err;
        }
    }, {}, true);
}

void ReportRefused(const std::string& path, const std::string& reason) {
    static std::mutex mutex;
    static std::set<std::pair<std::string, std::string>> reported;
    std::lock_guard<std::mutex> lock(mutex);
    if (!reported.emplace(path, reason).second)
        return;
    std::fprintf(stderr, "%s: \"%s\" cannot be used: %s.\n", program_invocation_short_name,
                 path.c_str(), reason.c_str());
}

std::string ErrnoReason(int error) {
    switch (error) {
    case ELOOP:
        return "it is a symbolic link";
    case EINVAL:
        return "it is not a regular file";
    case EISDIR:
        return "it is a folder";
    default:
        return std::strerror(error);
    }
}

} // namespace fv::files
