#include "OutputFile.h"

#include "ExitStatus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

void CheckOutputTarget(const std::string& target) {
    struct stat info {};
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
    const std::string folder = FolderOf(mTarget);
    std::string pattern = folder + "/." + NameOf(mTarget) + ".XXXXXX";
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
    throw ScanError(ExitCode::kWriteError, what + " " + mTarget + ": " + ErrorText());
}

void OutputFile::Commit() {
    if (mErrno != 0)
        Fail(mErrno, "cannot write");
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
