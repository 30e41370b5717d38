#include "OutputFile.h"

#include "ExitStatus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fv::scan {

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a file that is not a regular one is, for the message that refuses it.
const char* KindOf(mode_t mode) {
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// Throws when `target` exists as something the image must not replace: a device, a named
// pipe or a socket. Renaming over one would put an image file in its place (for root, in
// place of /dev/null); writing into it is no image file either. A link is replaced as a link,
// never followed.
void RefuseSpecialFile(const std::string& target) {
    struct stat info {};
    if (lstat(target.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISLNK(info.st_mode) ||
        S_ISDIR(info.st_mode))
        return;
    throw ScanError(ExitCode::kWriteError,
                    target + " is " + KindOf(info.st_mode) +
                        ": the image goes only into a regular file (or to standard output "
                        "with -o -)");
}

// The folder standard output's image is put together in before it is copied out.
std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

bool IsDiskFull(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// The mode a new file gets under the process's umask (read without changing it for long).
mode_t CreationMode() {
    const mode_t mask = umask(0077);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool IsStandardOutput(const std::string& target) {
    return target == kStandardOutputName;
}

void CheckOutputTarget(const std::string& target) {
    struct stat info {};
    if (IsStandardOutput(target)) {
        if (fstat(STDOUT_FILENO, &info) != 0)
            throw ScanError(ExitCode::kWriteError, "standard output is closed");
        return;
    }
    RefuseSpecialFile(target);
    if (stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw ScanError(ExitCode::kWriteError, target + " is a directory: give a file name");
    const std::string folder = FolderOf(target);
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw ScanError(ExitCode::kWriteError, "no folder " + folder + " for " + target);
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        throw ScanError(ExitCode::kWriteError,
                        "cannot write in " + folder + ": " + std::strerror(errno));
}

OutputFile::OutputFile(std::string target, uint64_t sizeLimit)
    : mTarget(std::move(target)), mLimit(sizeLimit) {
    const bool toStandardOutput = IsStandardOutput(mTarget);
    const std::string folder = toStandardOutput ? TemporaryFolder() : FolderOf(mTarget);
    std::string pattern =
        folder + "/." + (toStandardOutput ? std::string("fvscan") : NameOf(mTarget)) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkostemp creates the file exclusively (O_CREAT | O_EXCL) with mode 0600.
    mFd = mkostemp(name.data(), O_CLOEXEC);
    if (mFd < 0) {
        const int error = errno;
        throw ScanError(ExitCode::kWriteError,
                        "cannot create a file in " + folder + ": " +
                            (IsDiskFull(error) ? std::string("disk full") : std::strerror(error)));
    }
    mTemporary = name.data();
    // The image for standard output has no name of its own: it goes with the process.
    if (toStandardOutput) {
        unlink(mTemporary.c_str());
        mTemporary.clear();
    }
}

OutputFile::~OutputFile() {
    if (mFd >= 0)
        close(mFd);
    if (!mCommitted && !mTemporary.empty())
        unlink(mTemporary.c_str());
}

bool OutputFile::WriteAt(uint64_t offset, const void* data, size_t size) {
    if (mErrno != 0)
        return false;
    if (offset > mLimit || size > mLimit - offset) {
        mErrno = ENOSPC;
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(mFd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            mErrno = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (offset + size > mSize)
        mSize = offset + size;
    return true;
}

long OutputFile::ReadAt(uint64_t offset, void* data, size_t size) {
    const ssize_t n = pread(mFd, data, size, static_cast<off_t>(offset));
    return n < 0 ? -1 : static_cast<long>(n);
}

std::string OutputFile::ErrorText() const {
    if (mErrno == 0)
        return "no error";
    return IsDiskFull(mErrno) ? "disk full" : std::strerror(mErrno);
}

void OutputFile::Fail(int error, const std::string& what) {
    if (mErrno == 0)
        mErrno = error;
    throw ScanError(ExitCode::kWriteError,
                    what + " " + (IsStandardOutput(mTarget) ? "standard output" : mTarget) +
                        ": " + ErrorText());
}

void OutputFile::CopyToStandardOutput() {
    std::vector<uint8_t> block(1u << 20);
    for (uint64_t offset = 0; offset < mSize;) {
        const long n = ReadAt(offset, block.data(), block.size());
        if (n <= 0)
            Fail(n < 0 ? errno : EIO, "cannot read back the image for");
        for (long done = 0; done < n;) {
            const ssize_t written = write(STDOUT_FILENO, block.data() + done, size_t(n - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                Fail(written < 0 ? errno : EIO, "cannot write the image to");
            done += written;
        }
        offset += uint64_t(n);
    }
    mCommitted = true;
}

void OutputFile::Commit() {
    if (mErrno != 0)
        Fail(mErrno, "cannot write");
    if (IsStandardOutput(mTarget)) {
        CopyToStandardOutput();
        return;
    }
    // The name may have become a device or a pipe while the scan ran.
    RefuseSpecialFile(mTarget);
    if (fsync(mFd) != 0)
        Fail(errno, "cannot write");
    // A file replaced keeps the mode its owner gave it; a new one gets the umask's.
    struct stat existing {};
    const mode_t mode = stat(mTarget.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
                            ? existing.st_mode & 07777
                            : CreationMode();
    if (fchmod(mFd, mode) != 0)
        Fail(errno, "cannot set the mode of");
    if (close(mFd) != 0) {
        mFd = -1;
        Fail(errno, "cannot write");
    }
    mFd = -1;
    if (rename(mTemporary.c_str(), mTarget.c_str()) != 0)
        Fail(errno, "cannot name the file");
    mCommitted = true;
}

} // namespace fv::scan
