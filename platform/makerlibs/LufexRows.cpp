/*
 * Supplies and accepts image rows one at a time, either straight from memory or through a buffer
 * holding a fixed number of file rows. The open functions create a source or sink and hand it out
 * only once its buffer exists. A file sink collects rows, writes them out in chunks to a temporary
 * file and renames that file over the destination in Finish. Rows given to a file sink must
 * therefore come in order, and the destination changes only if Finish succeeds.
 */
#include "makerlibs/LufexRows.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace lufex {
namespace {

class MemorySource final : public RowSource {
public:
    MemorySource(const uint8_t* data, uint32_t rowBytes) : data_(data), rowBytes_(rowBytes) {}
    // The product is formed in size_t because it can pass 32 bits: 65,000 rows of 70,000 bytes
    // make 4,550,000,000.
    const uint8_t* Row(uint32_t y) override { return data_ + size_t(y) * rowBytes_; }

private:
    const uint8_t* data_;
    uint32_t rowBytes_;
};

class MemorySink final : public RowSink {
public:
    MemorySink(uint8_t* data, uint32_t rowBytes) : data_(data), rowBytes_(rowBytes) {}
    uint8_t* Row(uint32_t y) override { return data_ + size_t(y) * rowBytes_; }
    bool Finish() override { return true; }

private:
    uint8_t* data_;
    uint32_t rowBytes_;
};

// Closes the descriptor it holds.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor number a second time.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now and reports whether the close succeeded (a late write error shows here).
    bool Close() {
        // The descriptor is given up before the close, so the destructor does not close it again
        // even when the close fails.
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// Takes an explicit offset, so chunks can be read in any order without a shared file position. A
// short read continues where it stopped; end of file before `size` bytes counts as failure.
bool ReadFully(int fd, uint8_t* to, size_t size, off_t at) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, to, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        to += n;
        at += n;
        size -= size_t(n);
    }
    return true;
}

bool WriteFully(int fd, const uint8_t* from, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, from, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        from += n;
        size -= size_t(n);
    }
    return true;
}

// Turns an allocation failure into false, which the open functions report as noMemory.
bool Allocate(std::vector<uint8_t>& buffer, size_t size) {
    try {
        buffer.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

class FileSource final : public RowSource {
public:
    FileSource(int fd, uint32_t rowBytes, uint32_t rows, uint32_t chunkRows)
        : fd_(fd), rowBytes_(rowBytes), rows_(rows), chunkRows_(chunkRows) {}
    bool Allocate() { return lufex::Allocate(buffer_, size_t(rowBytes_) * chunkRows_); }

    const uint8_t* Row(uint32_t y) override {
        if (y >= rows_)
            return nullptr;
        // A row outside the buffered range starts a new chunk at that row. With chunks of 4 in a
        // 10-row image, row 8 loads only rows 8 and 9. Stepping backwards reads the file again for
        // each row below the chunk.
        if (!loaded_ || y < first_ || y >= first_ + count_) {
            // A failed read may have overwritten part of the buffer, so the old range must no
            // longer count as loaded.
            loaded_ = false;
            const uint32_t count = std::min(chunkRows_, rows_ - y);
            if (!ReadFully(fd_.get(), buffer_.data(), size_t(count) * rowBytes_,
                           off_t(uint64_t(y) * rowBytes_)))
                return nullptr;
            loaded_ = true;
            first_ = y;
            count_ = count;
        }
        return buffer_.data() + size_t(y - first_) * rowBytes_;
    }

private:
    FileDescriptor fd_;
    uint32_t rowBytes_, rows_, chunkRows_;
    std::vector<uint8_t> buffer_;
    bool loaded_ = false;
    uint32_t first_ = 0, count_ = 0;
};

class FileSink final : public RowSink {
public:
    FileSink(int fd, std::string temp, std::string path, uint32_t rowBytes, uint32_t chunkRows)
        : fd_(fd), temp_(std::move(temp)), path_(std::move(path)), rowBytes_(rowBytes),
          chunkRows_(chunkRows) {}
    ~FileSink() override {
        // Until the rename has succeeded, the temporary file is still there and has to be removed.
        if (!finished_)
            ::unlink(temp_.c_str());
    }
    bool Allocate() { return lufex::Allocate(buffer_, size_t(rowBytes_) * chunkRows_); }

    // The row number is ignored: slots are handed out in call order. A slot counts as pending
    // before the caller fills it, so it must be filled before the next Row or Finish. With chunks
    // of 4, the fifth call writes four rows and returns the first slot again.
    uint8_t* Row(uint32_t) override {
        if (failed_)
            return nullptr;
        if (pending_ == chunkRows_ && !Flush())
            return nullptr;
        return buffer_.data() + size_t(pending_++) * rowBytes_;
    }

    bool Finish() override {
        // The order matters: the last partial chunk is written and the close checked before the
        // rename, so a late write error leaves the destination untouched.
        if (failed_ || !Flush() || !fd_.Close() || ::rename(temp_.c_str(), path_.c_str()) != 0) {
            failed_ = true;
            return false;
        }
        finished_ = true;
        return true;
    }

private:
    bool Flush() {
        if (!WriteFully(fd_.get(), buffer_.data(), size_t(pending_) * rowBytes_)) {
            failed_ = true;
            return false;
        }
        pending_ = 0;
        return true;
    }

    FileDescriptor fd_;
    std::string temp_, path_;
    uint32_t rowBytes_, chunkRows_;
    std::vector<uint8_t> buffer_;
    uint32_t pending_ = 0;
    bool failed_ = false;
    bool finished_ = false;
};

} // namespace

std::unique_ptr<RowSource> MakeMemorySource(const uint8_t* data, uint32_t rowBytes) {
    return std::make_unique<MemorySource>(data, rowBytes);
}

std::unique_ptr<RowSink> MakeMemorySink(uint8_t* data, uint32_t rowBytes) {
    return std::make_unique<MemorySink>(data, rowBytes);
}

OpenResult OpenFileSource(const std::string& path, uint32_t rowBytes, uint32_t rows,
                          uint32_t chunkRows, std::unique_ptr<RowSource>& source) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the fstat check then
    // refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return OpenResult::failed;
    FileDescriptor guard(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return OpenResult::failed;
    // Compared in 64 bits; a longer file is accepted and its surplus never read.
    if (uint64_t(info.st_size) < uint64_t(rowBytes) * rows)
        return OpenResult::tooShort;
    auto made = std::make_unique<FileSource>(guard.Release(), rowBytes, rows, chunkRows);
    if (!made->Allocate())
        return OpenResult::noMemory;
    source = std::move(made);
    return OpenResult::ok;
}

OpenResult OpenFileSink(const std::string& path, uint32_t rowBytes, uint32_t chunkRows,
                        std::unique_ptr<RowSink>& sink) {
    const size_t slash = path.rfind('/');
    // The same folder keeps the rename within one file system. "/a/b.raw" gives "/a/", a bare
    // "b.raw" gives "./".
    const std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    std::string temp = folder + ".lufex-XXXXXX";
    // mkostemp replaces the X's in `temp` itself, so the string passed on to the sink is the real
    // file name.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return OpenResult::failed;
    auto made = std::make_unique<FileSink>(fd, temp, path, rowBytes, chunkRows);
    if (!made->Allocate())
        return OpenResult::noMemory;
    sink = std::move(made);
    return OpenResult::ok;
}

} // namespace lufex
