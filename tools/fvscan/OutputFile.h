// The image file being written: a private temporary file beside the asked name, created
// exclusively with mode 0600, that takes the asked name (and its mode) only when the
// whole image is in it. Destroyed uncommitted, it is removed: a failed scan leaves nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace fv::scan {

// The output name that stands for standard output: the image is put together in an unnamed
// temporary file (the formats seek back) and copied out whole once it is complete.
inline constexpr const char* kStandardOutputName = "-";
bool IsStandardOutput(const std::string& target);

// Throws ScanError (kWriteError) when the image could not be written at `target` (a
// directory, a device, a named pipe or a socket, a folder that is missing or not writable):
// checked before the scan, so that the user does not wait for a scan whose file cannot be
// made. Only a regular file (new or replaced) or standard output takes the image.
void CheckOutputTarget(const std::string& target);

class OutputFile {
public:
    // Throws ScanError (kWriteError) when the temporary file cannot be made. `sizeLimit`
    // caps the file's size as a full disk would (ENOSPC beyond it).
    explicit OutputFile(std::string target,
                        uint64_t sizeLimit = std::numeric_limits<uint64_t>::max());
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Positioned reads and writes for the image libraries. Write answers false on any
    // failure, and the first failure is kept for Commit and ErrorText.
    bool WriteAt(uint64_t offset, const void* data, size_t size);
    long ReadAt(uint64_t offset, void* data, size_t size);
    uint64_t Size() const { return mSize; }
    bool Failed() const { return mErrno != 0; }

    // Standard output's image is copied out. Otherwise: refuses a name that has become a
    // device, a pipe or a socket meanwhile, flushes to the disk, gives the file its mode (the replaced file's, else the umask's) and
    // its name. Throws ScanError
    // (kWriteError) naming the first failure; the temporary file is then removed.
    void Commit();

    const std::string& TemporaryPath() const { return mTemporary; }
    // "disk full" or the system's text of the first failure.
    std::string ErrorText() const;

private:
    [[noreturn]] void Fail(int error, const std::string& what);
    void CopyToStandardOutput();

    std::string mTarget;
    std::string mTemporary;
    int mFd = -1;
    uint64_t mSize = 0;
    uint64_t mLimit;
    int mErrno = 0;
    bool mCommitted = false;
};

} // namespace fv::scan
