/*
 * Reads just enough of an ELF object to tell whether this process could load it and which library
 * search paths it carries. The parser works on Bytes, which hides whether the image lies in memory
 * or in a file, so ParseRunPaths and ReadRunPaths share RunPathsOf. Both check the header first;
 * RunPathsOf then goes from the program headers to the dynamic section and on to one string in its
 * string table. An image that cannot be followed gives nullopt, while a well-formed one without
 * run paths gives an empty list.
 */
#include "twain/ElfFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace fv::twain {
namespace {

// The type and machine fields follow these bytes directly, at the same place in 32-bit and 64-bit
// files, so the first 20 bytes are enough for ParseElfHeader.
constexpr size_t kIdentSize = 16;
constexpr uint8_t kClass32 = 1;
constexpr uint8_t kClass64 = 2;
constexpr uint8_t kLittleEndian = 1;
constexpr uint8_t kBigEndian = 2;
constexpr uint16_t kTypeShared = 3;

// ELF64 file header: the program headers' table.
constexpr size_t kHeader64Size = 64;
// Byte offsets within the file header of the table's position, the size of one entry and the
// number of entries.
constexpr size_t kPhOffField = 0x20;
constexpr size_t kPhEntSizeField = 0x36;
constexpr size_t kPhNumField = 0x38;
// ELF64 program header.
constexpr size_t kPhdr64Size = 56;
constexpr uint32_t kPtLoad = 1;
constexpr uint32_t kPtDynamic = 2;
// ELF64 dynamic entries: tag, value.
constexpr size_t kDyn64Size = 16;
constexpr uint64_t kDtNull = 0;
constexpr uint64_t kDtStrTab = 5;
constexpr uint64_t kDtStrSz = 10;
// Both tags hold an offset into the string table, not an address; kDtStrTab holds a virtual
// address.
constexpr uint64_t kDtRpath = 15;
constexpr uint64_t kDtRunpath = 29;

// Untrusted bytes, in memory or in a file, whose reads fail rather than run past the end.
// A file is read only where the parser looks (headers, dynamic section, one string), never
// whole: the objects it is asked about may be hundreds of megabytes of debugging data.
class Bytes {
public:
    virtual ~Bytes() = default;

    bool Fits(uint64_t offset, uint64_t length) const {
        // Written as a subtraction because offset + length could wrap for values taken from the
        // file. With 100 bytes, offset 90 and length 20, 20 is compared with the 10 left and
        // refused.
        return offset <= mSize && length <= mSize - offset;
    }
    bool Read(uint64_t offset, size_t length, uint8_t* out) const {
        return Fits(offset, length) && Copy(offset, length, out);
    }
    std::optional<uint64_t> Unsigned(uint64_t offset, size_t width) const {
        uint8_t raw[8];
        if (width > sizeof raw || !Read(offset, width, raw))
            return std::nullopt;
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i) {
            // Bytes are taken from the most significant down, whatever the file's order. The
            // little-endian pair 03 00 is read from index 1, then 0, giving 3.
            const size_t index = mBig ? i : width - 1 - i;
            value = (value << 8) | raw[index];
        }
        return value;
    }
    // The text at `offset` up to its terminator, which must come within `room` bytes (checked
    // to fit); nullopt when none does or the read fails.
    std::optional<std::string> Terminated(uint64_t offset, uint64_t room) const {
        std::string text;
        char chunk[256];
        while (room > 0) {
            // Read in pieces, so a short string in a large table costs one small read.
            const size_t n = room < sizeof chunk ? size_t(room) : sizeof chunk;
            if (!Copy(offset, n, reinterpret_cast<uint8_t*>(chunk)))
                return std::nullopt;
            for (size_t i = 0; i < n; ++i) {
                if (chunk[i] == '\0')
                    return text.append(chunk, i);
            }
            text.append(chunk, n);
            offset += n;
            room -= n;
        }
        return std::nullopt;
    }

protected:
    Bytes(uint64_t size, bool bigEndian) : mSize(size), mBig(bigEndian) {}
    // `length` bytes at `offset` into `out`; the range is known to fit.
    virtual bool Copy(uint64_t offset, size_t length, uint8_t* out) const = 0;

private:
    uint64_t mSize;
    bool mBig;
};

class MemoryBytes final : public Bytes {
public:
    // The data is borrowed and has to outlive this object.
    MemoryBytes(const uint8_t* data, size_t size, bool bigEndian = false)
        : Bytes(size, bigEndian), mData(data) {}

private:
    bool Copy(uint64_t offset, size_t length, uint8_t* out) const override {
        std::memcpy(out, mData + offset, length);
        return true;
    }
    const uint8_t* mData;
};

class FileBytes final : public Bytes {
public:
    // The descriptor stays the caller's. The size is the one measured at opening; if the file
    // shrinks afterwards, Copy fails.
    FileBytes(int fd, uint64_t size) : Bytes(size, false), mFd(fd) {}

private:
    bool Copy(uint64_t offset, size_t length, uint8_t* out) const override {
        while (length > 0) {
            // pread may deliver less than asked, so the loop goes on from where it stopped. An
            // interrupted call is repeated; zero means the end of the file came too early and
            // counts as failure.
            const ssize_t n = ::pread(mFd, out, length, off_t(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            out += n;
            offset += uint64_t(n);
            length -= size_t(n);
        }
        return true;
    }
    int mFd;
};

// An open file descriptor, closed when it goes.
class FileDescriptor {
public:
    // Takes over the result of open as it is, including -1, which the destructor leaves alone.
    explicit FileDescriptor(int fd) : mFd(fd) {}
    ~FileDescriptor() {
        if (mFd >= 0)
            ::close(mFd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return mFd; }

private:
    int mFd;
};

struct Segment {
    uint32_t type;
    uint64_t offset;
    uint64_t address;
    uint64_t fileSize;
};

// Picks four fields out of a 64-bit program header at `at`; the flags, the physical address and
// the fields after the file size are not needed.
std::optional<Segment> ReadSegment(const Bytes& bytes, uint64_t at) {
    const auto type = bytes.Unsigned(at, 4);
    const auto offset = bytes.Unsigned(at + 8, 8);
    const auto address = bytes.Unsigned(at + 16, 8);
    const auto fileSize = bytes.Unsigned(at + 32, 8);
    if (!type || !offset || !address || !fileSize)
        return std::nullopt;
    return Segment{static_cast<uint32_t>(*type), *offset, *address, *fileSize};
}

// The file offset of a virtual address, through the loadable segment that holds it.
std::optional<uint64_t> FileOffset(const std::vector<Segment>& segments, uint64_t address) {
    for (const Segment& s : segments) {
        // The distance is compared with the size in the file, not in memory, as the zero-filled
        // tail of a segment has no bytes to read. For a segment at file offset 0x1000 and address
        // 0x401000 with 0x500 bytes, address 0x401234 gives 0x1234.
        if (s.type == kPtLoad && address >= s.address && address - s.address < s.fileSize)
            return s.offset + (address - s.address);
    }
    return std::nullopt;
}

std::vector<std::string> SplitAtColons(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        // Without a further colon the count is huge and substr stops at the end of the text. Empty
        // parts are kept: "/a::/b" gives "/a", "" and "/b", and an empty text gives one empty
        // part.
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos)
            return parts;
        start = colon + 1;
    }
}

} // namespace

std::optional<ElfHeader> ParseElfHeader(const uint8_t* bytes, size_t size) {
    if (!bytes || size < kIdentSize + 4)
        return std::nullopt;
    if (bytes[0] != 0x7F || bytes[1] != 'E' || bytes[2] != 'L' || bytes[3] != 'F')
        return std::nullopt;
    ElfHeader header;
    header.elfClass = bytes[4];
    header.dataOrder = bytes[5];
    // The byte order has to be known to be valid before the two-byte fields are read, as it
    // decides how they are put together.
    if ((header.elfClass != kClass32 && header.elfClass != kClass64) ||
        (header.dataOrder != kLittleEndian && header.dataOrder != kBigEndian))
        return std::nullopt;
    const MemoryBytes view(bytes, size, header.dataOrder == kBigEndian);
    // These reads have a value to dereference because the size check at the top guarantees the 20
    // bytes they need.
    header.type = static_cast<uint16_t>(*view.Unsigned(kIdentSize, 2));
    header.machine = static_cast<uint16_t>(*view.Unsigned(kIdentSize + 2, 2));
    return header;
}

std::optional<ElfHeader> ProcessElfHeader() {
    // Worked out on the first call and kept, a failure included.
    static const std::optional<ElfHeader> own = [] {
        uint8_t head[kIdentSize + 4] = {};
        std::ifstream in("/proc/self/exe", std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(head), sizeof head))
            return std::optional<ElfHeader>();
        return ParseElfHeader(head, sizeof head);
    }();
    return own;
}

bool IsLoadableObject(const std::string& path) {
    uint8_t head[kIdentSize + 4] = {};
    std::ifstream in(path, std::ios::binary);
    // Also fails for a file shorter than the 20 bytes asked for, not only for one that cannot be
    // opened.
    if (!in.read(reinterpret_cast<char*>(head), sizeof head))
        return false;
    const auto header = ParseElfHeader(head, sizeof head);
    const auto own = ProcessElfHeader();
    // The process's own header is the measure: class, byte order and machine must all match it. If
    // that header could not be read, no object passes.
    return header && own && header->type == kTypeShared && header->elfClass == own->elfClass &&
           header->dataOrder == own->dataOrder && header->machine == own->machine;
}

namespace {

// The run paths of a 64-bit little-endian image whose header was checked.
std::optional<std::vector<std::string>> RunPathsOf(const Bytes& bytes) {
    // A file can still fail a read (cut short while it is read): every read is checked.
    const auto phOff = bytes.Unsigned(kPhOffField, 8);
    const auto phEntSize = bytes.Unsigned(kPhEntSizeField, 2);
    const auto phNum = bytes.Unsigned(kPhNumField, 2);
    // Both factors are 16-bit values, so their product cannot overflow 64 bits. Entries larger
    // than the known layout are accepted, and the loop below steps by the stated size.
    if (!phOff || !phEntSize || !phNum || *phEntSize < kPhdr64Size ||
        !bytes.Fits(*phOff, *phEntSize * *phNum))
        return std::nullopt;

    // Collected in full before the dynamic section is read, because the string table's address may
    // fall in any loadable segment, also one listed later.
    std::vector<Segment> segments;
    for (uint64_t i = 0; i < *phNum; ++i) {
        const auto segment = ReadSegment(bytes, *phOff + i * *phEntSize);
        if (!segment)
            return std::nullopt;
        segments.push_back(*segment);
    }

    std::vector<std::string> none;
    for (const Segment& dynamic : segments) {
        if (dynamic.type != kPtDynamic)
            continue;
        // Checked before the loop, so that the sums in its condition cannot wrap.
        if (!bytes.Fits(dynamic.offset, dynamic.fileSize))
            return std::nullopt;
        std::optional<uint64_t> strTab, strSize, runPath, rPath;
        // An incomplete entry at the end is ignored: 40 bytes hold entries at 0 and 16, and a
        // third would need 48.
        for (uint64_t at = dynamic.offset; at + kDyn64Size <= dynamic.offset + dynamic.fileSize;
             at += kDyn64Size) {
            const auto entryTag = bytes.Unsigned(at, 8);
            const auto entryValue = bytes.Unsigned(at + 8, 8);
            if (!entryTag || !entryValue)
                return std::nullopt;
            const uint64_t tag = *entryTag, value = *entryValue;
            if (tag == kDtNull)
                break;
            // The tags may come in any order, so the values are only gathered here and combined
            // after the loop. Of a repeated tag the last one counts.
            if (tag == kDtStrTab)
                strTab = value;
            else if (tag == kDtStrSz)
                strSize = value;
            else if (tag == kDtRunpath)
                runPath = value;
            else if (tag == kDtRpath)
                rPath = value;
        }
        // When both are present the run path wins and the older rpath is ignored, as the dynamic
        // linker does.
        const std::optional<uint64_t> chosen = runPath ? runPath : rPath;
        if (!chosen)
            return none;
        // An object that names a path but has no usable table for it is malformed, not one without
        // paths.
        if (!strTab || !strSize || *chosen >= *strSize)
            return std::nullopt;
        const auto table = FileOffset(segments, *strTab);
        // The whole table must lie inside the image, which also bounds the string: Terminated
        // reads from the chosen offset to the table's end at most.
        if (!table || !bytes.Fits(*table, *strSize))
            return std::nullopt;
        // Not terminated inside its table, it is refused.
        const auto text = bytes.Terminated(*table + *chosen, *strSize - *chosen);
        if (!text)
            return std::nullopt;
        return SplitAtColons(*text);
    }
    return none;
}

// Whether the first bytes make a 64-bit little-endian ELF image.
bool Is64BitLittleEndian(const uint8_t* head, size_t size) {
    // ParseElfHeader is content with 20 bytes; the full 64 are required here because RunPathsOf
    // reads the program header fields further on.
    const auto header = ParseElfHeader(head, size);
    return header && header->elfClass == kClass64 && header->dataOrder == kLittleEndian &&
           size >= kHeader64Size;
}

} // namespace

std::optional<std::vector<std::string>> ParseRunPaths(const uint8_t* data, size_t size) {
    if (!Is64BitLittleEndian(data, size))
        return std::nullopt;
    return RunPathsOf(MemoryBytes(data, size));
}

std::optional<std::vector<std::string>> ReadRunPaths(const std::string& path) {
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // Type and size come from the open descriptor rather than the path, so they describe the very
    // file that is read.
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const FileBytes bytes(fd.get(), uint64_t(info.st_size));
    uint8_t head[kHeader64Size] = {};
    // A file shorter than the header is read only as far as it goes and then refused by the header
    // check, an empty one included.
    const size_t headSize = size_t(std::min<uint64_t>(sizeof head, uint64_t(info.st_size)));
    if (!bytes.Read(0, headSize, head) || !Is64BitLittleEndian(head, headSize))
        return std::nullopt;
    return RunPathsOf(bytes);
}

} // namespace fv::twain
