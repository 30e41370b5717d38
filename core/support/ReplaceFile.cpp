#include "core/support/ReplaceFile.h"

#include "toolbox/AppleDouble.h"
#include "toolbox/MacErrors.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

class StFd {
public:
    explicit StFd(int fd) : mFd(fd) {}
    ~StFd() {
        if (mFd >= 0)
            close(mFd);
    }
    StFd(const StFd&) = delete;
    StFd& operator=(const StFd&) = delete;
    int get() const { return mFd; }
    // Closes now; false when closing reported an error (data not written).
    bool Close() {
        const int fd = mFd;
        mFd = -1;
        return close(fd) == 0;
    }

private:
    int mFd;
};

// The temporary file and its sidecar, removed at the end of the scope unless renamed.
class StTempFile {
public:
    explicit StTempFile(std::string path) : mPath(std::move(path)) {}
    ~StTempFile() {
        if (!mPath.empty()) {
            unlink(mPath.c_str());
            unlink(fv::files::SidecarPath(mPath).c_str());
        }
    }
    StTempFile(const StTempFile&) = delete;
    StTempFile& operator=(const StTempFile&) = delete;
    void Kept() { mPath.clear(); }

private:
    std::string mPath;
};

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

OSErr ErrnoToOSErr(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return dskFulErr;
    case EACCES:
    case EPERM:
    case EROFS:
        return wrPermErr;
    default:
        return ioErr;
    }
}

OSErr ReplaceFileWhole(const std::string& path, const void* data, size_t size,
                       const std::function<OSErr(const std::string& tempPath)>& prepare) {
    // A short name of its own in the same folder, so that the rename stays on one file system
    // and the temporary file can be named by a file specification.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    std::string pattern = folder + "/~FVSave.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    StFd fd(mkostemp(name.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return ErrnoToOSErr(errno);
    const std::string temp(name.data());
    StTempFile guard(temp);
    if ((size > 0 && !WriteAll(fd.get(), static_cast<const uint8_t*>(data), size)) ||
        fsync(fd.get()) != 0)
        return ErrnoToOSErr(errno);
    if (!fd.Close())
        return ErrnoToOSErr(errno);
    if (prepare) {
        if (const OSErr err = prepare(temp))
            return err;
    }
    const std::string tempSidecar = fv::files::SidecarPath(temp);
    const bool hasSidecar = access(tempSidecar.c_str(), F_OK) == 0;
    if (rename(temp.c_str(), path.c_str()) != 0)
        return ErrnoToOSErr(errno);
    guard.Kept();
    if (hasSidecar && rename(tempSidecar.c_str(), fv::files::SidecarPath(path).c_str()) != 0) {
        // The contents are in place; only the Finder information and resources stay old.
        unlink(tempSidecar.c_str());
    }
    return noErr;
}
