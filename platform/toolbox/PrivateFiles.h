// The folders and files the system keeps for the user (settings, calibrations, runtime entries):
// a folder is trusted only when it is a real folder of the user's own that no one else may write
// to, and a file is never written through a name someone could have planted: it is written
// whole beside its place under a unique name (created exclusively, mode 0600), flushed, and
// renamed into place, so that a link or a file at that name is replaced, never followed. A
// failure on the way (a full disk, a folder that cannot be written) leaves the old file as it
// was and no partial file behind.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace fv::files {

// A file descriptor, closed at the end of the scope.
class StFd {
public:
    explicit StFd(int fd) : fd_(fd) {}
    ~StFd();
    StFd(const StFd&) = delete;
    StFd& operator=(const StFd&) = delete;
    int get() const { return fd_; }
    // Gives the descriptor up to the caller, or takes one over (closing the one held).
    int Release() { return std::exchange(fd_, -1); }
    void Adopt(int fd) {
        StFd old(fd_);
        fd_ = fd;
    }
    // Closes now: 0, or the errno value of a close that lost data.
    int Close();

private:
    int fd_;
};

// Mode bits a folder must not carry: writable by the group or others (a folder the user keeps
// files in), or open to them at all (a folder of private runtime entries).
inline constexpr mode_t kWritableByOthers = 0022;
inline constexpr mode_t kOpenToOthers = 0077;

// Why `path` cannot serve as a folder of the user's own: a link, not a folder, another user's,
// or carrying one of the `forbidden` mode bits; empty when it can.
std::string OwnFolderProblem(const std::string& path, mode_t forbidden);
// Makes the folder (mode 0700) when it is missing, then checks it as above.
std::string MakeOwnFolder(const std::string& path, mode_t forbidden);

// Finishes the new file under its temporary path before the rename (its Finder information,
// its resource fork): 0, or a non-zero value that stops the replacement and is answered as
// the error.
using FinishNewFile = std::function<int(const std::string& tempPath)>;

// Writes `bytes` as the whole file at `path` (see above); 0, or the errno value of the step
// that failed, with the file at `path` as it was. `finish`, when given, runs on the complete
// new file; a sidecar it made replaces the old file's, while without one the old file's
// sidecar stays.
int ReplaceFileWhole(const std::string& path, std::span<const uint8_t> bytes,
                     const FinishNewFile& finish = {});
// The same where no file is at `path` yet: EEXIST, and nothing written, when one is. A new
// file is thus private from its first byte.
int CreateFileWhole(const std::string& path, std::span<const uint8_t> bytes,
                    const FinishNewFile& finish = {});
// ReplaceFileWhole with the contents of the regular file `from` (a link there is not followed).
int CopyFileWhole(const std::string& from, const std::string& to);

// Reads the whole regular file at `path` (a link is not followed, a pipe is not waited on)
// into `out`: 0, EFBIG when it holds more than `limit` bytes, EINVAL when it is not a regular
// file, or the errno value of the step that failed.
int ReadFileWhole(const std::string& path, uint64_t limit, std::vector<uint8_t>& out);
// Moves a file that cannot be used out of the way as `path` + ".damaged" (replacing an older
// one), so that the user keeps it and the system goes on without it; 0 or the errno value.
inline constexpr const char* kDamagedSuffix = ".damaged";
int SetAsideDamaged(const std::string& path);

// Tells the user, on standard error and once per process for each name and reason, that a
// folder or file was refused and why.
void ReportRefused(const std::string& path, const std::string& reason);
// The reason for an errno value of ReplaceFileWhole or CopyFileWhole.
std::string ErrnoReason(int error);

} // namespace fv::files
