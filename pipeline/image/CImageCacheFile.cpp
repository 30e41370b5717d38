#include "pipeline/image/CImageCacheFile.h"

#include "pipeline/processing/CBandFile.h"
#include "toolbox/FileNodes.h"
#include "toolbox/MacErrors.h"

#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

OSErr LastError() {
    const int err = errno;
    if (err == EFBIG || err == ENOSPC || err == EDQUOT)
        return dskFulErr;
    return fv::files::ErrnoToOSErr(err);
}

bool FitsOffset(uint64_t offset, uint64_t size) {
    constexpr uint64_t kMax = uint64_t(std::numeric_limits<off_t>::max());
    return offset <= kMax && size <= kMax - offset;
}

} // namespace

CImageCacheFile::~CImageCacheFile() {
    Remove();
}

void CImageCacheFile::SetPath(const std::string& folder, const std::string& name) {
    Remove();
    mPath = folder.empty() ? std::string() : folder + "/" + name;
}

OSErr CImageCacheFile::Create() {
    if (mPath.empty())
        return fnfErr;
    // A leftover regular file of ours under the name is cleared once; anything else stays.
    for (int attempt = 0; attempt < 2; ++attempt) {
        mFd = ::open(mPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (mFd >= 0)
            return noErr;
        if (errno != EEXIST)
            return LastError();
        if (OSErr err = CheckReplaceable(mPath))
            return err;
        if (::unlink(mPath.c_str()) != 0 && errno != ENOENT)
            return LastError();
    }
    return dupFNErr;
}

OSErr CImageCacheFile::WriteAt(uint64_t offset, const void* data, uint64_t size, uint64_t minSize) {
    if (!FitsOffset(offset, size) || !FitsOffset(minSize, 0))
        return posErr;
    if (mFd < 0) {
        if (OSErr err = Create())
            return err;
    }
    struct stat st {};
    if (::fstat(mFd, &st) != 0)
        return LastError();
    if (uint64_t(st.st_size) < minSize && ::ftruncate(mFd, off_t(minSize)) != 0)
        return LastError();
    const auto* p = static_cast<const unsigned char*>(data);
    uint64_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(mFd, p + done, size - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return LastError();
        }
        if (n == 0)
            return dskFulErr;
        done += uint64_t(n);
    }
    return noErr;
}

OSErr CImageCacheFile::ReadAt(uint64_t offset, void* data, uint64_t size) const {
    if (mFd < 0)
        return fnfErr;
    if (!FitsOffset(offset, size))
        return posErr;
    auto* p = static_cast<unsigned char*>(data);
    uint64_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(mFd, p + done, size - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return LastError();
        }
        if (n == 0)
            return eofErr;
        done += uint64_t(n);
    }
    return noErr;
}

void CImageCacheFile::Remove() {
    if (mFd < 0)
        return;
    struct stat mine {};
    struct stat named {};
    if (::fstat(mFd, &mine) == 0 && ::lstat(mPath.c_str(), &named) == 0 &&
        named.st_dev == mine.st_dev && named.st_ino == mine.st_ino)
        ::unlink(mPath.c_str());
    ::close(mFd);
    mFd = -1;
}
